// headless.h -- a game run with no window at all, as fast as it goes: the
// proof of a demo, which is replayed to see what it comes to (pinchwell
// --verify, the hall of fame's check of every entry). Every call of
// platform.h the game makes while it runs answers at once: nothing is
// drawn, loaded, played, shown or waited for; the keys are the demo's and
// the seed its tick. Nothing of the running program's own state (the
// window, the screen, the keys, the demo being recorded, the frames
// counted) is looked at or touched, so a proof may run inside a game that
// is being played. The game's own program-wide state and its random
// generator are the entry's to keep around it (platform/entry).
//
// Never included by the game.
#ifndef PINCHWELL_CORE_HEADLESS_H
#define PINCHWELL_CORE_HEADLESS_H

#include "demo.h"

namespace pw::core {

// The longest game a proof runs: a day of play (a demo that ends later is
// not replayed).
constexpr long long kHeadlessFrameLimit = 24LL * 60 * 60 * 60;

// From now until EndHeadless, the game's calls are the headless run's, of
// the demo (kept by the caller until then).
void BeginHeadless(const Demo& demo);
// Whether a headless run is on.
bool Headless();
// Ends it: the frames it ran (the game's passes through its loop).
long long EndHeadless();

// ---- the calls of platform.h while a headless run is on (headless.cpp) ----
int HeadlessLoad();
int HeadlessService();
int HeadlessFlip();
int HeadlessKey(int key);
unsigned int HeadlessTick();

}  // namespace pw::core

#endif
