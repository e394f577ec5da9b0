// template_platform.h -- the suite's controls of the template platform, for
// the contract tests that run on it. A platform made from the template
// drops this header and the controls in template_platform.cpp.
#ifndef PINCHWELL_TEMPLATE_PLATFORM_H
#define PINCHWELL_TEMPLATE_PLATFORM_H

#include <vector>

#include "system.h"

namespace pw::templ {

// The window "closes" once this many frames have run since it opened
// (600 at first); a New game keeps the window, and the count goes on.
void SetTemplateFrames(long long frames);

// A key of the keyboard, by its place (PC scan code), pressed or let go at
// the first servicing of the frame run (counted from 1 since the window
// opened), as a system's events bring it.
struct TemplateKey {
    long long frame;
    int place;
    bool down;
};
void SetTemplateKeys(const std::vector<TemplateKey>& keys);

// On: the clock moves a frame's time (1/60 s) with each frame run and the
// frames wait for nothing, so that a held second is sixty frames whatever
// the machine is doing. Off (at first): the real clock and the real wait.
void SetTemplateFrameClock(bool on);

// On: the machine's tick count, which seeds each game, is tick. Off (at
// first): the real one.
void SetTemplateTick(bool fixed, unsigned int tick);

// Called at the end of every frame run, with its number since the window
// opened; null for none.
void SetTemplateFrameHook(void (*onframe)(long long run));

// The demo the program is handed other than on its command line (as a
// frontend hands its content or a saved state), asked at each start of the
// entry; null for none.
void SetTemplateHanded(const core::Handed* handed);

// Pictures shown since the window opened (a frame that changed nothing
// shows none), and frames run.
long long TemplateFramesShown();
long long TemplateFramesRun();

}  // namespace pw::templ

#endif
