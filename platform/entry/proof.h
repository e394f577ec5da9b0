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

namespace pw::entry {

struct Proof {
    bool ran = false;      // false: not replayed (no tick, or over a day of play)
    long long frames = 0;  // the frames it ran
    long long score = 0;   // its final score (0 unless the result was shown)
    bool over = false;     // the result was shown and the view is back
};

Proof Prove(const core::Demo& demo);

// What the proof says of the demo's claim: empty when the demo ends as it
// claims (the same score, on the same frame), else why not, in words
// ("it claims score 12000; recorded with pinchwell 0.7.0, this is 0.8.1").
std::string Judge(const core::Demo& demo, const Proof& proof);

// pinchwell --verify FILE, once the file has been read as a demo (with its
// tick): one line on out naming it, with the score, the frames and the
// verdict; 0 when the demo ends as it claims, 1 when it does not.
int Verify(const char* name, const core::Demo& demo, std::FILE* out);

}  // namespace pw::entry

#endif
