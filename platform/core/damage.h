// damage.h -- what a frame changed on the screen, for the systems that show
// it. Never included by the game.
#ifndef PINCHWELL_CORE_DAMAGE_H
#define PINCHWELL_CORE_DAMAGE_H

#include "core.h"

namespace pw::core {

constexpr int kDamageRects = 16;

// What a frame changed on the screen, in screen pixels. whole: all of the
// picture (and the black around it on the window) is shown again.
struct Damage {
    bool whole = true;
    int count = 0;
    Rect rects[kDamageRects];
};

// Called by FlipScreen once the game's frame is drawn: brings the screen up
// to date with the frame's calls and says what changed since the frame
// shown last. False: nothing changed, and nothing is shown.
bool ComposeFrame(Damage* out);

// The system lost the window's picture (uncovered, resized, back from
// minimised, in or out of full screen): the next frame is shown whole.
void ShowWholeNextFrame();

}  // namespace pw::core

#endif
