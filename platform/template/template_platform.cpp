// template_platform.cpp -- the cabinet on a system of your own: copy this
// file into platform/<system>/, fill in each function with the calls into
// that system, and the game runs there, drawing, pacing and keeping its keys
// exactly as on every other platform.
//
// As it stands it is a complete platform with no window at all, on the C++
// standard library alone: every frame is drawn into the core's screen and
// shown nowhere, no key is ever pressed, no sound is heard, and the window
// "closes" once SetTemplateFrames' count of frames has run. The suite
// builds it and runs the core's contract tests on it (tests/contract_test),
// so it never falls behind the core.
//
// Adding a platform:
// 1. The calls. Everything below: the system's side of the frame
//    (core/system.h: open and close the window, take its events, tell
//    whether it is active or closed, wait for a change while paused, read
//    the keys held after a pause, pause the sound, show the picture, the
//    clock and its wait), and of the drawing and sound (the end of
//    core/core.h: decode a PNG's bytes, render a glyph, play the two sound
//    slots). Keys go to the core by place (PC scan codes): PlaceOfUsb and
//    PlaceOfCode name them for systems that speak USB usages or the
//    browser's codes; TogglesFullScreen tells F11 and Alt+Enter. The core
//    does the rest: the servicing and the pause, the tap rule, the pace, the
//    drawing and its blend, the glyph runs, the effect slot, the file checks.
// 2. The entry. The system's main (or its own entry point) reads the options
//    (core::ReadOptions into core::UseOptions), opens /dev/null on closed
//    standard descriptors where that can happen, and calls the game's
//    WinMain, exiting with its result (0, or 255 for -1). sdl/sdl_main.cpp
//    is a short example.
// 3. The files. A POSIX system links platform/posix/posix_files.cpp (and may
//    take the lock and the clock from platform/posix too); any other
//    supplies ReadWholeFile and FindFile of core/files.h itself, as
//    win32/win32_files.cpp does.
// 4. The build. A branch in CMakeLists.txt (or a cmake/<system>.cmake it
//    includes, as cmake/windows.cmake and cmake/web.cmake are): the
//    system's files as an OBJECT library linked with pinchwell_platform_core
//    (the core calls the system, so every object must be in the program),
//    and the program from it and $<TARGET_OBJECTS:pinchwell_game>.
// Then open your file with what the system stands on (DEPENDENCIES) and
// what it cannot do (LIMITATIONS), as every platform file here does.
//
// DEPENDENCIES: the C++17 standard library; files.h's reading from
// platform/posix (or your system's).
// LIMITATIONS: as it stands, no window, no keys, no sound, no texts (no
// font), and no pictures (no decoder): the game runs blind and deaf.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "core.h"
#include "damage.h"
#include "platform.h"
#include "system.h"
#include "template_platform.h"

namespace pw::templ {
namespace {

struct Window {
    bool open = false;
    long long shown = 0;  // pictures shown since the window opened
    long long ran = 0;    // frames run (a frame that changed nothing is not shown)
    long long frames = 600;
};
Window window;

}  // namespace

void SetTemplateFrames(long long frames) { window.frames = frames; }

long long TemplateFramesShown() { return window.shown; }

long long TemplateFramesRun() { return window.ran; }

}  // namespace pw::templ

using pw::templ::window;

// ---- the window's life (core/system.h) ---------------------------------------------

// Take the one-copy guard, open the window at TheWindowWish()'s size and
// TheOptions()' scale or full screen, the font, the sound and the
// controllers. On failure print one line, "pinchwell: cannot open the
// window: <why>", undo what was done, and return false.
bool pw::core::OpenSystem() {
    window = pw::templ::Window{true, 0, 0, window.frames};
    return true;
}

// Stop the sound, let go of everything OpenSystem took, close the window.
void pw::core::CloseSystem() { window.open = false; }

// Take the queued events without waiting: KeyboardKey(place, label, down)
// for keys (repeats dropped), PadUpdate/PadGone for controllers, ForgetKeys
// when the keyboard goes to another window; note closing and activity.
void pw::core::PollEvents() {}

bool pw::core::WindowClosed() { return window.ran >= window.frames; }

bool pw::core::WindowActive() { return true; }

// Block until an event may have changed WindowActive or WindowClosed.
void pw::core::WaitForChange() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// The keys held right now by place, and the game key each one's label types
// in the layout; false when the system cannot be asked.
bool pw::core::ReadHeldKeys(bool*, int*, int) { return false; }

void pw::core::PauseSound() {}

void pw::core::ResumeSound() {}

// Show what the frame changed (damage.h: its rectangles of ComposedScreen(),
// core::ShowScaledPart; all of it, black around, when damage.whole) at the
// window's scale (core::PictureRect, ShowScaled, ClearAround do the
// arithmetic and the pixels).
void pw::core::ShowFrame(const Damage&) {
    if (window.open) ++window.shown;
}

std::int64_t pw::core::Now() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The end of every frame, shown or not: wait for the deadline.
void pw::core::WaitUntil(std::int64_t deadline) {
    if (window.open) ++window.ran;
    std::int64_t left = deadline - Now();
    if (deadline >= 0 && left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

// ---- what the drawing and the sound ask (the end of core/core.h) ------------------

// Put the new title (UTF-8) on the window, when there is one.
void pw::core::ShowTitle(const char*) {}

// Decode the PNG bytes (already checked by the core: a PNG of sane size)
// into 0xAARRGGBB pixels; false leaves *out empty.
bool pw::core::DecodePicture(const unsigned char*, std::size_t, Picture*) { return false; }

bool pw::core::HaveFont() { return false; }

// One glyph of the 16-pixel Gothic face, bold, without anti-aliasing.
bool pw::core::RenderGlyph(char32_t, GlyphMask*) { return false; }

// Whether a sound device plays; without one the core only looks for the
// files.
bool pw::core::SoundReady() { return false; }

int pw::core::LoadEffect(const char*) { return -1; }

pw::core::EffectState pw::core::StateOfEffect(int) { return pw::core::EffectState::kFailed; }

void pw::core::FreeEffect(int) {}

int pw::core::StartEffect(int, int) { return -1; }

void pw::core::StopEffect() {}

int pw::core::StartMusic(const char*, int) { return -1; }

// The machine's milliseconds since it started, which seed the game.
unsigned int GetTickCount(void) {
    using namespace std::chrono;
    return static_cast<unsigned int>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
