// New game where the window is kept open between games: the SDL platform on
// its offscreen driver and SDL's dummy sound device, with the game's own
// pictures, sounds and font, started through the program's entry as a
// player's start is. Each game loads its pictures, decodes its sounds and
// draws its glyphs again; whatever a game leaves behind would pile up here.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "core.h"
#include "entry.h"
#include "newgame.h"
#include "sdl_platform_testing.h"

namespace {

constexpr int kGames = 101;      // the first, then a hundred restarts
constexpr int kFramesAGame = 8;  // each asked for a New game on its 8th frame

struct Run {
    int games = 0;           // games started so far
    long long heapwarm = 0;  // bytes in use once the second game has begun
    long long heap = 0;      // and as the last one began
    bool font = false;       // the texts are drawn, in every game
    bool sound = false;      // and the sounds played
};
Run run;

long long HeapInUse() { return static_cast<long long>(mallinfo2().uordblks); }

// Between two servicings, as a player at the page's New game button: a New
// game on the 8th frame of every game, then the window closed.
void Servicing() {
    if (pw::core::FrameNow() == 1 && pw::core::ServicingNow() == 0) {
        ++run.games;
        if (run.games == 2) run.heapwarm = HeapInUse();
        if (run.games == kGames) run.heap = HeapInUse();
        run.font = pw::sdl::HasFont() && (run.games == 1 || run.font);
        run.sound = pw::sdl::HasAudio() && (run.games == 1 || run.sound);
    }
    if (pw::core::FrameNow() != kFramesAGame || pw::core::ServicingNow() != 1) return;
    if (run.games < kGames) {
        pw::core::AskNewGame();
    } else {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

TEST(SdlNewGame, AHundredRestartsInTheKeptWindowKeepMemoryFlat) {
    char dir[] = "/tmp/pinchwell-newgame-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    setenv("PINCHWELL_TEST_LOCK_DIR", dir, 1);
    ASSERT_EQ(chdir(PW_SOURCE_DIR), 0) << "the game's Data/";
    pw::sdl::SetServicingHook(Servicing);
    char name[] = "pinchwell";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(pw::entry::RunCabinet(1, argv), 0);
    pw::sdl::SetServicingHook(nullptr);
    ASSERT_EQ(run.games, kGames) << "every New game started a game";
    EXPECT_TRUE(run.font) << "the texts were drawn in every game";
    EXPECT_TRUE(run.sound) << "the sounds were played in every game";
    EXPECT_LT(run.heap - run.heapwarm, 1 << 20)
        << run.heapwarm << " bytes in use as the second game began, " << run.heap << " as the last";
    rmdir(dir);
}

}  // namespace
