// The command line of the SDL platform: how big a window, and whether to
// start in full screen. Read by main() before the game starts (the game's
// WinMain takes no arguments).
#ifndef PINCHWELL_SDL_OPTIONS_H
#define PINCHWELL_SDL_OPTIONS_H

#include <cstdio>

namespace pw::sdl {

struct Options {
    int scale = 0;  // 1 to 8; 0: as large as the display comfortably takes
    bool fullscreen = false;
};

// Reads argv into *options. Returns -1 when the game should start, else
// the status to exit with at once: 0 after --help (written to out) or
// --version, 2 for an option it does not know or a bad value (one line on
// err naming it).
int ReadOptions(int argc, char** argv, Options* options, std::FILE* out, std::FILE* err);

// Hands the options to the platform; called before the game starts.
void UseOptions(const Options& options);

}  // namespace pw::sdl

#endif
