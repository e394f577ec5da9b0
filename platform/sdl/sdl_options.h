// The command line of the SDL platform: the core reads it (core.h,
// ReadOptions) in main() before the game starts (the game's WinMain takes
// no arguments), and hands it to the platform here.
#ifndef PINCHWELL_SDL_OPTIONS_H
#define PINCHWELL_SDL_OPTIONS_H

#include "core.h"
#include "system.h"

namespace pw::sdl {

using Options = core::Options;

// Hands the options to the platform; called before the game starts.
inline void UseOptions(const Options& options) { core::UseOptions(options); }

}  // namespace pw::sdl

#endif
