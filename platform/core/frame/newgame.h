// newgame.h -- New game: the power switch on the back of the cabinet. The
// cabinet itself never starts again (after its result it stays dead, as it
// always has); the platform around it ends the game and starts a fresh one
// in the same window: a new seed from the clock, the loading text, three
// coins, the tune from its start.
//
// F2 (PC scan code 0x3C), or a controller's north button (Y), held for one
// second asks for it, so nobody loses a game by brushing it; once the game
// is over (the result has been shown and the view is back), a press is
// enough. After a new game has been asked, the key must be let go before it
// asks again: holding it down starts one new game, not one a second.
//
// The flow: the core's servicing notices the rule (NewGameAsked), and from
// then on ProcessWindowMessages returns -1, so the game's loop ends and it
// calls PlatformEnd, which, seeing NewGameWanted, only stops the sounds and
// frees the pictures and glyphs, keeping the window, the one-copy lock, the
// devices and full screen. WinMain returns 0; the entry (platform/entry)
// puts the game's program-wide state back to its starting values (the
// game's own start-up state; fresh_cabinet.h), calls BeginNewGame and
// WinMain again, whose PlatformInit reopens only the screen.
//
// Never included by the game.
#ifndef PINCHWELL_CORE_NEWGAME_H
#define PINCHWELL_CORE_NEWGAME_H

#include <cstdint>

namespace pw::core {

// The key that asks for a new game: F2, by its PC scan code. A controller's
// north button holds it too (pad.cpp).
constexpr int kNewGameKey = 0x3C;
// How long it is held while a game is on (one second, in nanoseconds).
constexpr std::int64_t kNewGameHold = 1000000000;

// The entry that knows the game's state says how to tell that the game is
// over (a press is then enough). Without one, the key is always held.
void SetGameOverTest(bool (*over)());
// Whether the game is over, by that test (false without one).
bool GameIsOver();

// Called by ProcessWindowMessages at every servicing, after the events,
// PadTick and EndServicing, with the time now on the platform's monotonic
// clock (the clock PadTick gets). True from the servicing where the rule is
// met until BeginNewGame: ProcessWindowMessages then returns -1.
bool NewGameAsked(std::int64_t now);

// A new game asked outright (the page's New game button): no hold. The
// next servicing's NewGameAsked returns true.
void AskNewGame();

// Whether the game now ending was ended by a New game (for PlatformEnd,
// PlatformInit and the entries).
bool NewGameWanted();

// Called by the entry just before the next WinMain: the request is
// forgotten, the frames count from 1 again, and the key that asked must be
// let go before it asks again.
void BeginNewGame();

// Forgets everything (a run of the platform that starts afresh; tests).
void ForgetNewGame();

}  // namespace pw::core

#endif
