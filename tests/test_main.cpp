// The tests' main: SDL runs headless (no window, no sound device, the
// software renderer) unless the caller chose otherwise.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
