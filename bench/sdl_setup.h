// Running the game's frames on the SDL platform from a benchmark or a test:
// SDL's offscreen video driver, the software renderer and the dummy sound
// driver (unless the environment already names others), the real Data/ of
// the source tree, and a lock directory of its own.
//
// The platform keeps the picture in the window's own framebuffer
// (SDL_HINT_FRAMEBUFFER_ACCELERATION "0"); SDL_FRAMEBUFFER_ACCELERATION=1 in
// the environment overrides it and shows the picture through an OpenGL
// texture instead, which on a machine without a graphics card is Mesa's
// software rasteriser, emulated on the processor.
#ifndef PINCHWELL_BENCH_SDL_SETUP_H
#define PINCHWELL_BENCH_SDL_SETUP_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pw::bench {

// False (with the reason on stderr) when the source tree's Data/ is missing.
inline bool PrepareSdlRun(const char* sourcedir) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // the one-copy lock lives here, away from a game being played
    static char runtime[] = "/tmp/pinchwell-bench-XXXXXX";
    if (mkdtemp(runtime) == nullptr) {
        std::perror("mkdtemp");
        return false;
    }
    setenv("PINCHWELL_TEST_LOCK_DIR", runtime, 1);
    if (chdir(sourcedir) != 0) {
        std::perror(sourcedir);
        return false;
    }
    struct stat st {};
    if (stat("Data/bg.png", &st) != 0) {
        std::fprintf(stderr, "%s/Data has no pictures\n", sourcedir);
        return false;
    }
    return true;
}

// Removes the lock directory made by PrepareSdlRun (after PlatformEnd).
inline void FinishSdlRun() {
    const char* dir = std::getenv("PINCHWELL_TEST_LOCK_DIR");
    if (dir == nullptr) return;
    std::string lock = std::string(dir) + "/pinchwell.lock";
    unlink(lock.c_str());
    rmdir(dir);
}

}  // namespace pw::bench

#endif
