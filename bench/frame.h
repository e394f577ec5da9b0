// One pass of the game's frame loop, runnable on its own, so that a frame can
// be timed, counted or replayed over and over from a saved moment of play.
//
// RunFrame runs the game's own loop body (RunFrame in game/main.cpp, which
// WinMain's loop calls), after the loop's condition.
#ifndef PINCHWELL_BENCH_FRAME_H
#define PINCHWELL_BENCH_FRAME_H

#include <cstdio>
#include <cstring>

#include "fresh_cabinet.h"
#include "game.h"
#include "game_keys.h"
#include "recording.h"

namespace pw::bench {

// WinMain's own variables: the game's record of them.
using Loop = Cabinet;

// The game's program-wide records as the program started, kept before main
// (the fresh cabinet of New game): the game's globals have their starting
// values before any constructor runs.
inline const bool kStartingStateKept = (pw::fresh::KeepStartingState(), true);

// The program-wide records back to how the game starts with them, so that a
// second game can start in the same process.
inline void ResetGameRecords() {
    static_cast<void>(kStartingStateKept);  // kept once, before main
    pw::fresh::RestoreStartingState();
}

// WinMain's start-up, with the generator seeded by `seed` instead of the
// clock. Returns PlatformInit's result.
inline int StartGame(Loop* loop, unsigned seed) {
    *loop = Loop{};
    if (OpenCabinet(loop) == -1) return -1;
    SeedRandom(seed);
    LoadCabinet();
    return 0;
}

// The recording platform set up for a game that runs as long as it is
// driven, its keys asked of `keysource` each frame and its calls written to
// `log` (none when null).
inline void ConfigureRecording(unsigned (*keysource)(long long), std::FILE* log = nullptr) {
    pw::rec::Options options;
    options.frames = 1LL << 40;
    options.log = log;
    options.keysource = keysource;
    pw::rec::Configure(options);
}

// Such a game started: the records reset, then StartGame with seed 0.
inline int StartRecordedGame(Loop* loop, unsigned (*keysource)(long long),
                             std::FILE* log = nullptr) {
    ConfigureRecording(keysource, log);
    ResetGameRecords();
    return StartGame(loop, 0);
}

// One pass of the loop: its condition, then the game's own loop body. False
// when the loop would have ended instead (the window closed or Escape held).
inline bool RunFrame(Loop& l) {
    if (!(ProcessWindowMessages() == 0 && IsKeyDown(KEY_ESCAPE) == 0)) return false;
    ::RunFrame(&l);
    return true;
}

// Everything the game carries from one frame to the next, except the state
// of the random generator, which the platform keeps to itself.
struct Moment {
    Loop loop;
    Ball balls[20];
    int ballrow[20];
    int scroll, coin, credit, prevf5, guidestate, guidecount;
    int prevhold[20];
    int catchlist[20];
    int wonflag, holeflag, boxflag, resultcount, score;
};

// Copies one of the carried records between a Moment and the game, in the
// direction asked for.
template <class T>
inline void CopyRecord(T& kept, T& live, bool save) {
    if (save) {
        std::memcpy(&kept, &live, sizeof kept);
    } else {
        std::memcpy(&live, &kept, sizeof kept);
    }
}

// The one list of what a Moment holds, walked by Save and Restore alike.
inline void CopyMoment(Moment& m, Loop& l, bool save) {
    CopyRecord(m.loop, l, save);
    CopyRecord(m.balls, ball, save);
    CopyRecord(m.ballrow, ::ballrow, save);
    CopyRecord(m.scroll, scroll, save);
    CopyRecord(m.coin, coin, save);
    CopyRecord(m.credit, credit, save);
    CopyRecord(m.prevf5, prevf5, save);
    CopyRecord(m.guidestate, guidestate, save);
    CopyRecord(m.guidecount, guidecount, save);
    CopyRecord(m.prevhold, ::prevhold, save);
    CopyRecord(m.catchlist, ::catchlist, save);
    CopyRecord(m.wonflag, wonflag, save);
    CopyRecord(m.holeflag, holeflag, save);
    CopyRecord(m.boxflag, boxflag, save);
    CopyRecord(m.resultcount, resultcount, save);
    CopyRecord(m.score, score, save);
}

// (CopyMoment only reads the side it copies from, so the casts write nothing.)
inline Moment Save(const Loop& l) {
    Moment m;
    CopyMoment(m, const_cast<Loop&>(l), true);
    return m;
}

inline void Restore(const Moment& m, Loop* l) { CopyMoment(const_cast<Moment&>(m), *l, false); }

inline int BallsInClaw() {
    int n = 0;
    for (const Ball& b : ball) n += b.catchflag == 1;
    return n;
}

// The two moments the benchmarks time.
inline bool Carrying(const Loop& l) { return l.state == 4 && BallsInClaw() > 0; }
inline bool PanelUp(const Loop& l) { return l.state == 8 && boxflag == 1; }

// Where the claw, lowered from the start, grabs the most balls of the
// cabinet as it stands (ties: the one farthest right, for the longest
// carry). Tried with the game's own grab test; the cabinet is put back.
// Returns the number of balls grabbed there.
inline int BestGrab(const Loop& l, int* x, int* y) {
    Moment start = Save(l);
    int best = 0;
    *x = 0;
    *y = -319;
    Loop scratch;
    for (int cy = -319; cy <= 0; ++cy) {
        for (int cx = 1; cx < 640; ++cx) {
            Restore(start, &scratch);
            CatchCheck(cx, cy);
            int n = BallsInClaw();
            if (n > best || (n == best && n > 0 && cx > *x)) {
                best = n;
                *x = cx;
                *y = cy;
            }
        }
    }
    Restore(start, &scratch);
    return best;
}

// A player who buys credits with F5 while there are none, moves the crane to
// column `targetx`, lowers the claw to row `targety` and waits out the rest
// of the play. The keys for the next frame, as pw::rec key bits.
inline unsigned PlayerKeys(const Loop& l, int targetx, int targety) {
    if (l.state == -1) {
        if (credit <= 0) return (coin > 0 && prevf5 == 0) ? pw::core::kDemoF5 : 0u;
        return (l.catcherx < targetx || l.prevz == 0) ? pw::core::kDemoZ : 0u;
    }
    if (l.state == 1) return (l.catchery < targety || l.prevx == 0) ? pw::core::kDemoX : 0u;
    return 0;
}

// Plays on from the start of a game (just after StartGame) with no key held
// by anyone else: first a grab at the best place, on to the carry (saved in
// *carrying), then plays that miss until credits and coins are gone, on to
// the result panel (saved in *panel). setkeys holds the given keys for the
// next frame. Stops after `limit` frames. Returns the balls grabbed at the
// best place, or 0 when either moment was not reached.
inline int PlayToMoments(Loop& l, void (*setkeys)(unsigned), Moment* carrying, Moment* panel,
                         long long limit = 20000) {
    int x = 0;
    int y = 0;
    int grabbed = BestGrab(l, &x, &y);
    if (grabbed == 0) return 0;
    long long f = 0;
    for (; f < limit && !Carrying(l); ++f) {
        setkeys(PlayerKeys(l, x, y));
        if (!RunFrame(l)) return 0;
    }
    if (!Carrying(l)) return 0;
    *carrying = Save(l);
    // short plays far above the balls: each one misses
    for (; f < limit && !PanelUp(l); ++f) {
        setkeys(PlayerKeys(l, 0, -400));
        if (!RunFrame(l)) return 0;
    }
    setkeys(0);
    if (!PanelUp(l)) return 0;
    *panel = Save(l);
    return grabbed;
}

}  // namespace pw::bench

#endif
