// system.h -- what each system supplies to the core: the calls a platform
// folder (sdl/, win32/, web/, template/) fills in. The core's frame.cpp
// builds PlatformInit, PlatformEnd, ProcessWindowMessages and FlipScreen of
// platform.h on them once, for every system: the servicing of a frame, the
// pause while the window is inactive, showing the picture and waiting for
// the next frame deadline.
//
// Every call here is made from the game's one thread. None of them prints
// anything except where it says so. platform/template/template_platform.cpp
// is a copy of this list with each call left to fill in.
//
// Never included by the game.
#ifndef PINCHWELL_CORE_SYSTEM_H
#define PINCHWELL_CORE_SYSTEM_H

#include <cstdint>

#include "core.h"

namespace pw::core {

// ---- the window's life -----------------------------------------------------

// Called by PlatformInit, once, before the screen is opened: takes the
// one-copy guard, opens the window at the size TheWindowWish() and
// TheOptions() ask for, the font, the sound and the controllers. False when
// the game cannot start; the system has then printed its one line and undone
// whatever it had got as far as.
bool OpenSystem();

// Called by PlatformEnd: stops the sound, frees everything the system holds
// and closes the window. The core has already closed the screen.
void CloseSystem();

// ---- one frame's servicing ---------------------------------------------------

// Takes the system's queued events without waiting: keys go to KeyboardKey
// (by place, PC scan code, with the label of the layout; PlaceOfUsb and
// PlaceOfCode below name the places), controllers to PadUpdate and PadGone,
// and the window's closing, hiding, minimising and focus are kept for
// WindowClosed and WindowActive. Keys let go while the window had no
// keyboard never tell: when the keyboard goes elsewhere the system calls
// ForgetKeys. A system that polls its controllers polls them here.
void PollEvents();

// Whether the window has been closed (its close box, the system's close).
bool WindowClosed();

// Whether the window is active: shown, not minimised, with the keyboard. A
// window that never got the keyboard (a bare X server) counts as active.
bool WindowActive();

// Blocks until something may have changed WindowActive or WindowClosed (an
// event, or at most a fraction of a second), taking the events that came.
// Called only while the window is inactive; the game then waits, silent.
void WaitForChange();

// The keyboard's keys held right now, by place: held[place], and labels[place]
// the game key the key's label types in the layout (KEY_Z, KEY_X or 0), for
// places below count. False when the system cannot tell; the keys are then
// taken as let go.
bool ReadHeldKeys(bool* held, int* labels, int count);

// Sound paused while the game waits, and going on where it stopped.
void PauseSound();
void ResumeSound();

// ---- the picture and the clock -------------------------------------------------

// Shows the screen (TheScreen()) on the window at the window's scale, black
// around it; damage says which parts of the screen changed since the frame
// shown last (whole: all of it, and the black around it too).
struct Damage;
void ShowFrame(const Damage& damage);

// The monotonic clock of the frame pace, in nanoseconds.
std::int64_t Now();

// Waits until the clock reaches deadline. -1, or a time already past: no
// wait (a system whose page must be given back to its browser gives it
// back for no time at all).
void WaitUntil(std::int64_t deadline);

// ---- the core's side, for the systems ---------------------------------------------

// The place (PC scan code) of a key by its USB HID usage (SDL's scancodes
// are those), or by the browser's KeyboardEvent.code; 0 for a key the
// cabinet has no place for. One table in the core names both.
int PlaceOfUsb(int usage);
int PlaceOfCode(const char* code);

// Whether a key going down switches between the window and full screen:
// F11, or Enter (either one) with Alt held.
bool TogglesFullScreen(int place, bool alt);

// Whether the core is waiting for the window to become active again
// (ProcessWindowMessages holds the game, the sound paused).
bool WaitingForActive();

// The options the player started the game with (ReadOptions, before the
// window opens), kept for OpenSystem.
void UseOptions(const Options& options);
const Options& TheOptions();

// How long the last FlipScreen waited for its frame deadline, in
// nanoseconds (the benchmarks take it off the frame's time).
std::int64_t LastFrameWait();

}  // namespace pw::core

#endif
