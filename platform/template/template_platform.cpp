// template_platform.cpp -- the cabinet on a system of your own: copy this
// folder to platform/<system>/, fill in each call below with the calls into
// that system, and the game runs there, drawing, pacing, keeping its keys,
// recording its demos and starting New games exactly as on every other
// platform.
//
// As it stands it is a whole platform with no window at all, on the C++
// standard library alone: every frame is drawn into the core's screen and
// shown nowhere, no sound is heard, and the window "closes" once its count
// of frames has run (600, ten seconds). template_main.cpp is its program;
// the suite runs the core's contract tests through that same entry
// (tests/contract_test), so it never falls behind the core.
//
// Adding a platform:
// 1. The calls. Every call of core/system.h, which this file fills in in
//    the same order: the program's start, the window's life, one frame's
//    servicing, the picture and the clock, pictures and texts, sound, and
//    (off POSIX) files. Keys go to the core by place (PC scan codes):
//    PlaceOfUsb and PlaceOfCode name them for systems that speak USB
//    usages or the browser's codes; TogglesFullScreen tells F11 and
//    Alt+Enter. The core does the rest: the servicing and the pause, the
//    tap rule, the pace, the demo and the seed, New game, the drawing and
//    its blend, the glyph runs, the effect slot, the file checks.
// 2. The program. template_main.cpp, copied: the system's main (or its own
//    entry point) calls pw::entry::RunCabinet(argc, argv) and returns its
//    status. The options, the demo, the loop of games and the exit status
//    are the entry's; only a command line that is not UTF-8 (Windows) is
//    the system's to convert first.
// 3. The files. A POSIX system links platform/posix/posix_files.cpp (and
//    may take the lock and the clock from platform/posix too); any other
//    defines section 7 of system.h itself, as win32/win32_files.cpp does.
//    A system that lives in another program's process (a frontend's core,
//    as libretro/ is) reads the game's files from a folder of its own
//    (posix.h, ReadFilesFrom), sends the cabinet's lines to that program's
//    log (files.h, SendLinesTo), and, where the frontend owns the loop,
//    runs the entry on a context of its own that hands the turn back at
//    each WaitUntil.
// 4. The build. A branch in CMakeLists.txt (or a cmake/<system>.cmake it
//    includes, as cmake/windows.cmake and cmake/web.cmake are): the
//    system's files as an OBJECT library linked with pinchwell_platform_core
//    (the core calls the system, so every object must be in the program),
//    and the program from its main, pinchwell_entry and
//    $<TARGET_OBJECTS:pinchwell_game>.
// 5. The controls below marked "the suite's" are this template's own, for
//    its tests: drop them (and template_platform.h) from your copy.
// Then open your file with what the system stands on (DEPENDENCIES) and
// what it cannot do (LIMITATIONS), as every platform file here does.
//
// DEPENDENCIES: the C++17 standard library; files.h's reading from
// platform/posix (or your system's).
// LIMITATIONS: as it stands, no window, no sound, no texts (no font), and
// no pictures (no decoder): the game runs blind and deaf. Its keys are the
// suite's script, its clock the real one or, for the suite, one that moves
// a frame's time each frame.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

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
};
Window window;

// The suite's controls (template_platform.h).
struct Controls {
    long long frames = 600;
    std::vector<TemplateKey> keys;
    std::size_t nextkey = 0;
    bool frameclock = false;
    void (*onframe)(long long) = nullptr;
    bool fixedtick = false;
    unsigned int tick = 0;
    bool handed = false;
    core::Handed handing;
};
Controls controls;

// The first servicing of each frame takes the keys the script presses or
// lets go on it, as a system's events would bring them.
long long serviced = 0;  // the frame whose keys were taken last

}  // namespace

void SetTemplateFrames(long long frames) { controls.frames = frames; }

void SetTemplateKeys(const std::vector<TemplateKey>& keys) {
    controls.keys = keys;
    controls.nextkey = 0;
}

void SetTemplateFrameClock(bool on) { controls.frameclock = on; }

void SetTemplateFrameHook(void (*onframe)(long long run)) { controls.onframe = onframe; }

void SetTemplateTick(bool fixed, unsigned int tick) {
    controls.fixedtick = fixed;
    controls.tick = tick;
}

void SetTemplateHanded(const core::Handed* handed) {
    controls.handed = handed != nullptr;
    controls.handing = handed != nullptr ? *handed : core::Handed{};
}

long long TemplateFramesShown() { return window.shown; }

long long TemplateFramesRun() { return window.ran; }

}  // namespace pw::templ

using pw::templ::controls;
using pw::templ::window;

// ---- 1. the program's start --------------------------------------------------------

// Make the process fit to run: on POSIX, open /dev/null on a closed standard
// descriptor (sdl/sdl_platform.cpp); on Windows, attach the console the
// program was started from. Nothing to do here.
void pw::core::ReadyProcess() {}

// A demo handed to the program other than on its command line (a link, a
// frontend's content or saved state): here only the suite's.
bool pw::core::HandedDemo(Handed* handed) {
    if (!controls.handed) return false;
    *handed = controls.handing;
    return true;
}

// Move to the folder of Data/ when the game was started elsewhere (Windows
// looks beside the program). The game looks in the folder it was started in.
void pw::core::ReadyData() {}

// ---- 2. the window's life -----------------------------------------------------------

// Take the one-copy guard, open the window at TheWindowWish()'s size and
// TheOptions()' scale or full screen, the font, the sound and the
// controllers. On failure print one line, "pinchwell: cannot open the
// window: <why>", undo what was done, and return false.
bool pw::core::OpenSystem() {
    window = pw::templ::Window{true, 0, 0};
    pw::templ::serviced = 0;
    controls.nextkey = 0;
    return true;
}

// Stop the sound, let go of everything OpenSystem took, close the window.
void pw::core::CloseSystem() { window.open = false; }

// Put the new title (UTF-8) on the window, when there is one.
void pw::core::ShowTitle(const char*) {}

// ---- 3. one frame's servicing ---------------------------------------------------------

// Take the queued events without waiting: KeyboardKey(place, label, down)
// for keys (repeats dropped), PadUpdate/PadGone for controllers, ForgetKeys
// when the keyboard goes to another window; note closing and activity.
void pw::core::PollEvents() {
    long long frame = window.ran + 1;
    if (pw::templ::serviced == frame) return;
    pw::templ::serviced = frame;
    while (controls.nextkey < controls.keys.size() &&
           controls.keys[controls.nextkey].frame <= frame) {
        const pw::templ::TemplateKey& k = controls.keys[controls.nextkey++];
        KeyboardKey(k.place, 0, k.down);
    }
}

bool pw::core::WindowClosed() { return window.ran >= controls.frames; }

bool pw::core::WindowActive() { return true; }

// Block until an event may have changed WindowActive or WindowClosed.
void pw::core::WaitForChange() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// The keys held right now by place, and the game key each one's label types
// in the layout; false when the system cannot be asked.
bool pw::core::ReadHeldKeys(bool*, int*, int) { return false; }

void pw::core::PauseSound() {}

void pw::core::ResumeSound() {}

// ---- 4. the picture and the clock -------------------------------------------------------

// Show what the frame changed (damage.h: its rectangles of ComposedScreen(),
// core::ShowScaledPart; all of it, black around, when damage.whole) at the
// window's scale (core::PictureRect, ShowScaled, ClearAround do the
// arithmetic and the pixels).
void pw::core::ShowFrame(const Damage&) {
    if (window.open) ++window.shown;
}

std::int64_t pw::core::Now() {
    if (controls.frameclock) return window.ran * kSecond / kFramesPerSecond;
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The end of every frame, shown or not: wait for the deadline (a system
// whose frontend paces hands the turn back to it here instead).
void pw::core::WaitUntil(std::int64_t deadline) {
    if (window.open) ++window.ran;
    if (controls.onframe != nullptr) controls.onframe(window.ran);
    if (controls.frameclock) return;
    std::int64_t left = deadline - Now();
    if (deadline >= 0 && left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

// The machine's milliseconds since it started, which seed the game.
unsigned int pw::core::MachineTicks() {
    if (controls.fixedtick) return controls.tick;
    using namespace std::chrono;
    return static_cast<unsigned int>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- 5. pictures and texts ------------------------------------------------------------

// Decode the PNG bytes (already checked by the core: a PNG of sane size)
// into 0xAARRGGBB pixels; false leaves *out empty.
bool pw::core::DecodePicture(const unsigned char*, std::size_t, Picture*) { return false; }

bool pw::core::HaveFont() { return false; }

// One glyph of the 16-pixel Gothic face, bold, without anti-aliasing.
bool pw::core::RenderGlyph(char32_t, GlyphMask*) { return false; }

// ---- 6. sound ---------------------------------------------------------------------------

// Whether a sound device plays; without one the core only looks for the
// files.
bool pw::core::SoundReady() { return false; }

int pw::core::LoadEffect(const char*) { return -1; }

// How the decode of a sound LoadEffect gave is going: a system that decodes
// on a thread of its own answers kDecoding until it is done.
pw::core::EffectState pw::core::StateOfEffect(int) { return pw::core::EffectState::kFailed; }

void pw::core::FreeEffect(int) {}

int pw::core::StartEffect(int, int) { return -1; }

void pw::core::StopEffect() {}

int pw::core::StartMusic(const char*, int) { return -1; }

// ---- 7. files -----------------------------------------------------------------------------
// POSIX's (platform/posix/posix_files.cpp), linked by the build.
