// The frames another platform composes for a demo, to hold the core's
// against: the cabinet's own entry and core in this program, on a pretend
// system with no window whose pictures and glyphs are the SDL build's own
// (platform/sdl/sdl_draw.cpp: SDL_image, and SDL_ttf with the face
// fontconfig finds). Every frame the SDL build would compose, pixel for
// pixel, texts included.
#ifndef PINCHWELL_TESTS_LIBRETRO_REFERENCE_H
#define PINCHWELL_TESTS_LIBRETRO_REFERENCE_H

#include <functional>
#include <string>

#include "core.h"

namespace pw::reference {

// Plays the demo file through the entry (--play), its files read from
// folder/Data; after each frame, onframe(the frame's number, its screen,
// whether anything of it was shown). Returns the program's status.
using OnFrame = std::function<void(long long frame, const core::Screen& screen, bool shown)>;
int PlayDemo(const std::string& demo, const std::string& folder, const OnFrame& onframe);

}  // namespace pw::reference

#endif
