// wayland_token: what a desktop's launcher does before it starts a program
// on Wayland: asks the compositor for an activation token (xdg_activation_v1)
// and prints it, for the program's XDG_ACTIVATION_TOKEN. The tests start a
// second copy of the game with it, as a launcher would. Exit status 1 with
// one line when the compositor has no xdg_activation_v1 or gives no token.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "xdg_activation.h"

namespace {

namespace xdg = pw::sdl::xdg;

struct State {
    std::uint32_t name = 0;
    std::string token;
    bool done = false;
};

void OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, xdg::kActivation.name) == 0) static_cast<State*>(data)->name = name;
}
void OnGlobalGone(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalGone};

void OnDone(void* data, wl_proxy*, const char* token) {
    auto* s = static_cast<State*>(data);
    s->token = token;
    s->done = true;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "wayland_token: no Wayland display\n");
        return 1;
    }
    State state;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &state);
    wl_display_roundtrip(display);
    if (state.name == 0) {
        std::fprintf(stderr, "wayland_token: the compositor has no xdg_activation_v1\n");
        return 1;
    }
    auto* manager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, state.name, &xdg::kActivation, 1));
    wl_proxy* token = wl_proxy_marshal_flags(manager, xdg::kGetActivationToken,
                                             &xdg::kActivationToken, 1, 0, nullptr);
    static void (*listener[])(void) = {reinterpret_cast<void (*)(void)>(OnDone)};
    wl_proxy_add_listener(token, listener, &state);
    wl_proxy_marshal_flags(token, xdg::kTokenCommit, nullptr, 1, 0);
    while (!state.done && wl_display_roundtrip(display) >= 0) {}
    if (!state.done || state.token.empty()) {
        std::fprintf(stderr, "wayland_token: no token came\n");
        return 1;
    }
    std::printf("%s\n", state.token.c_str());
    wl_display_disconnect(display);
    return 0;
}
