// xdg_activation.h -- the Wayland protocol by which a program hands the
// compositor a token to bring a window to the front (xdg_activation_v1,
// from wayland-protocols' staging set), described here as its XML
// describes it, for the calls the cabinet makes: the running copy's
// activate (sdl_x11.cpp), and the token a launcher asks for (the tests do,
// as a desktop's launcher would). Only the interfaces: the client library
// that sends the requests is the caller's.
#ifndef PINCHWELL_SDL_XDG_ACTIVATION_H
#define PINCHWELL_SDL_XDG_ACTIVATION_H

#include <wayland-client-core.h>

namespace pw::sdl::xdg {

// The requests' numbers.
constexpr unsigned kGetActivationToken = 1;  // xdg_activation_v1: new_id
constexpr unsigned kActivate = 2;            // xdg_activation_v1: token, surface
constexpr unsigned kTokenSetSurface = 2;     // xdg_activation_token_v1: surface
constexpr unsigned kTokenCommit = 3;         // xdg_activation_token_v1; its one event: done(token)

// An object argument's interface is not needed to send it.
inline const wl_interface* kNoTypes[] = {nullptr, nullptr};
extern const wl_interface kActivationToken;
inline const wl_interface* kTokenTypes[] = {&kActivationToken};
inline const wl_message kActivationRequests[] = {
    {"destroy", "", kNoTypes},
    {"get_activation_token", "n", kTokenTypes},
    {"activate", "so", kNoTypes},
};
inline const wl_interface kActivation = {"xdg_activation_v1", 1, 3,
                                         kActivationRequests, 0, nullptr};
inline const wl_message kTokenRequests[] = {
    {"set_serial", "uo", kNoTypes}, {"set_app_id", "s", kNoTypes}, {"set_surface", "o", kNoTypes},
    {"commit", "", kNoTypes},       {"destroy", "", kNoTypes},
};
inline const wl_message kTokenEvents[] = {{"done", "s", kNoTypes}};
inline const wl_interface kActivationToken = {
    "xdg_activation_token_v1", 1, 5, kTokenRequests, 1, kTokenEvents};

}  // namespace pw::sdl::xdg

#endif
