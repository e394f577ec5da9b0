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

constexpr int kGames = 101;          // the first, then a hundred restarts
constexpr int kFramesAGame = 8;      // each asked for a New game from its 8th frame
constexpr long long kLongest = 600;  // but never waiting longer than ten seconds

struct Run {
    int games = 0;            // games started so far
    long long heapwarm = -1;  // bytes in use in the second game, its tune decoded
    long long heap = -1;      // and in the last
    bool font = false;        // the texts are drawn, in every game
    bool sound = false;       // and the sounds played
};
Run run;

// What the program holds of the heap: its chunks in use, and the large
// blocks mapped on their own (a decoded song is one of those, until the C
// library's threshold for them has grown past its size).
long long HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

// Between two servicings, as a player at the page's New game button: a New
// game from the 8th frame of every game, once its tune has been decoded (so
// that no game is measured with a song half decoded in memory), then the
// window closed.
void Servicing() {
    long long frame = pw::core::FrameNow();
    if (frame == 1 && pw::core::ServicingNow() == 0) {
        ++run.games;
        run.font = pw::sdl::HasFont() && (run.games == 1 || run.font);
        run.sound = pw::sdl::HasAudio() && (run.games == 1 || run.sound);
    }
    if (frame < kFramesAGame || pw::core::ServicingNow() != 1) return;
    if (!pw::sdl::TuneDecoded() && frame < kLongest) return;
    if (run.games == 2) run.heapwarm = HeapInUse();
    if (run.games == kGames) run.heap = HeapInUse();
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
        << run.heapwarm << " bytes in use in the second game, " << run.heap << " in the last";
    rmdir(dir);
}

}  // namespace
