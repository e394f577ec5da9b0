// fresh_cabinet.h -- the game's program-wide state put back to its starting
// values, for a new game in the same program (platform/core/newgame.h). The
// game keeps its state in the globals of game/game.h (with their starting
// values in game/*.cpp) and in the Cabinet record local to WinMain, which a
// new WinMain makes afresh; the generator is seeded afresh by the game.
//
// The starting values are never written out a second time: they are copied
// from the globals themselves once, before the first WinMain, and copied
// back before each later one. Linked into every program that runs the game
// (the entry, entry.h, and pinchwell-replay), never into the core; the
// game never includes it.
#ifndef PINCHWELL_FRESH_CABINET_H
#define PINCHWELL_FRESH_CABINET_H

#include <cstddef>

namespace pw::fresh {

// Before the first WinMain: the globals as the program started. Only the
// first call in a process keeps them (a program run again in the same
// process, a frontend's core loaded twice, starts from the same values).
void KeepStartingState();
// Before each WinMain: every global back to what KeepStartingState kept.
// Does nothing if nothing was kept.
void RestoreStartingState();

// Whether the game is over: no coin, no credit, and the view back at the
// top, which happens only once the result has been shown and scrolled back
// (credit drops to 0 only as the last play ends, and the result then
// scrolls the view away before it comes back).
bool GameIsOver();

// The game's final score: the result's count of the prizes won (a big ball
// 10000, a small one 1000) once the result has been shown and the view is
// back, else 0.
long long ScoreOfGame();

// The globals as they stand, copied out and back (around a proof run
// inside a game, headless.h): StateSize bytes.
std::size_t StateSize();
void CopyState(unsigned char* to);
void PutState(const unsigned char* from);

// The globals covered, by name as game.h declares them (for the test that
// checks that none is forgotten).
struct Global {
    const char* name;
    void* address;
    std::size_t size;
};
const Global* Globals(std::size_t* count);

}  // namespace pw::fresh

#endif
