// proof.h -- a demo proved by replaying it: the game run headless
// (core/frame/headless.h) from the demo's seed and keys to its end, and
// what it came to. Safe inside a game being played: the game's globals and
// its random generator are put back as they were.
//
// Never included by the game.
#ifndef PINCHWELL_PROOF_H
#define PINCHWELL_PROOF_H

#include <cstdio>
#include <string>

#include "demo.h"
#include "halloffame.h"

namespace pw::entry {

// The demo replayed headless to its end (the hall of fame's prover).
core::Proof Prove(const core::Demo& demo);

// pinchwell --verify FILE, once the file has been read as a demo (with its
// tick): one line on out naming it, with the score, the frames and the
// verdict (halloffame.h, Verdict); 0 when the demo ends as it claims, 1
// when it does not.
int Verify(const char* name, const core::Demo& demo, std::FILE* out);

}  // namespace pw::entry

#endif
