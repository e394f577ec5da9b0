// The frame loop allocates nothing: heap allocations counted (alloc_hook.c)
// while the game plays, on the recording platform, and on the SDL platform
// with SDL's offscreen video driver, the software renderer and the dummy
// sound driver (built twice, PW_ALLOC_SDL telling which).
//
// The frames are the game's own loop body (RunFrame, run through
// bench/frame.h, which frame_replica_test holds to WinMain), played by a
// player who grabs at the best place, then misses until the money is gone
// and the result has been shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alloc_hook.h"
#include "frame.h"
#include "game.h"
#include "recording.h"
#ifdef PW_ALLOC_SDL
#include "sdl_keys.h"
#include "sdl_setup.h"
#endif

namespace {

using pw::bench::Loop;

#ifdef PW_ALLOC_SDL
void Hold(unsigned keys) { pw::bench::HoldSdlKeys(keys); }
#else
unsigned held = 0;
unsigned HeldKeys(long long) { return held; }
void Hold(unsigned keys) { held = keys; }
#endif

struct Counts {
    long game = 0;   // the game's own thread: the game and the platform layer
    long other = 0;  // every other thread (SDL's sound thread)
    long frames = 0;
    std::string where;  // the first of the game thread's, stack by stack
};

// What the last counting saw; call once it is disarmed.
Counts Counted(long frames) {
    return Counts{pw_alloc_game_count(), pw_alloc_other_count(), frames, pw_alloc_where()};
}

// The player's game from the start: `warm` frames uncounted, then up to
// `counted` frames counted; then, uncounted, on to the result panel, whose
// frames up to the end of the result sequence are counted in *result.
void Play(Loop& loop, int x, int y, long warm, long counted, Counts* play, Counts* result) {
    long frame = 0;
    auto step = [&](int targetx, int targety) {
        Hold(pw::bench::PlayerKeys(loop, targetx, targety));
        ++frame;
        return pw::bench::RunFrame(loop);
    };
    while (frame < warm) ASSERT_TRUE(step(x, y));
    pw_alloc_arm();
    while (frame < warm + counted) ASSERT_TRUE(step(x, y));
    pw_alloc_disarm();
    *play = Counted(counted);
    // misses, far above the balls, until the panel opens
    for (long f = 0; f < 20000 && !pw::bench::PanelUp(loop); ++f) ASSERT_TRUE(step(0, -400));
    ASSERT_TRUE(pw::bench::PanelUp(loop));
    long start = frame;
    pw_alloc_arm();
    while (loop.state != -1 || scroll != 0) ASSERT_TRUE(step(0, -400));
    pw_alloc_disarm();
    *result = Counted(frame - start);
}

// A new game with the generator seeded as the bench seeds it, and where its
// player grabs most.
void NewGame(Loop* loop, int* x, int* y) {
    pw::bench::ResetGameRecords();
    ASSERT_EQ(pw::bench::StartGame(loop, 0), 0);
    ASSERT_GT(pw::bench::BestGrab(*loop, x, y), 0) << "no place in the cabinet grabs a ball";
}

#ifndef PW_ALLOC_SDL

TEST(Allocations, NoneOnTheRecordingPlatformAfterTheFirst120Frames) {
    pw::bench::ConfigureRecording(HeldKeys);
    Loop loop;
    int x = 0, y = 0;
    NewGame(&loop, &x, &y);
    Counts play, result;
    Play(loop, x, y, 120, 1000, &play, &result);
    EXPECT_EQ(play.game, 0) << "in frames 121 to 1120:\n" << play.where;
    EXPECT_EQ(result.game, 0) << "in the " << result.frames << " frames of the result:\n"
                              << result.where;
    EXPECT_GT(result.frames, 600);  // the panel rolls 3 s and shows the score 5 s
    PlatformEnd();
}

#else

class SdlAllocations : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(pw::bench::PrepareSdlRun(PW_SOURCE_DIR)); }
    static void TearDownTestSuite() {
        PlatformEnd();
        pw::bench::FinishSdlRun();
    }
};

// The SDL platform decodes a sound effect on its first play and makes a
// glyph on its first drawing: a first game plays every effect the player's
// game has and draws every text once. The second game, in the same run,
// must allocate nothing in its loop.
TEST_F(SdlAllocations, NoneOnceEverySoundAndTextHasBeenUsedOnce) {
    Loop loop;
    int x = 0, y = 0;
    NewGame(&loop, &x, &y);
    Counts firstplay, firstresult;
    Play(loop, x, y, 120, 1000, &firstplay, &firstresult);
    std::printf(
        "first game, frames 121 to 1120: %ld allocations on the game's thread, %ld on others\n",
        firstplay.game, firstplay.other);
    std::printf("first game, its %ld result frames: %ld on the game's thread, %ld on others\n",
                firstresult.frames, firstresult.game, firstresult.other);

    NewGame(&loop, &x, &y);
    Counts play, result;
    Play(loop, x, y, 120, 1000, &play, &result);
    std::printf(
        "second game, frames 121 to 1120: %ld allocations on the game's thread, %ld on others\n",
        play.game, play.other);
    std::printf("second game, its %ld result frames: %ld on the game's thread, %ld on others\n",
                result.frames, result.game, result.other);
    EXPECT_EQ(play.game, 0) << "in frames 121 to 1120:\n" << play.where;
    EXPECT_EQ(result.game, 0) << "in the " << result.frames << " frames of the result:\n"
                              << result.where;
    EXPECT_GT(result.frames, 600);
}

#endif

}  // namespace
