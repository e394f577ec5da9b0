// The Linux entry: the command line is the platform's (the game's WinMain
// takes no arguments), then the game's own WinMain runs the whole program,
// and its result (0, or -1 when the window could not open) is the exit
// status.
#include "platform.h"
#include "sdl_options.h"

#include <cstdio>

int main(int argc, char** argv) {
    pw::sdl::Options options;
    int status = pw::sdl::ReadOptions(argc, argv, &options, stdout, stderr);
    if (status >= 0) return status;
    pw::sdl::UseOptions(options);
    return WinMain(nullptr, nullptr, nullptr, 1);
}
