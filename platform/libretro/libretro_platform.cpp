// libretro_platform.cpp -- the cabinet as a libretro core, for RetroArch and
// every frontend of the libretro API: made from platform/template, its calls
// filled in with what a frontend gives a core. The frontend owns the loop,
// the pace, the window, the menu and the devices; the core runs one frame of
// the game each time the frontend asks (retro_run), on the game's own
// context (libretro_main.cpp), and hands it back the frame's picture
// (640 x 480, XRGB8888, or a dupe when nothing changed), its sound (the
// core's mixer, 735 frames of 44.1 kHz stereo) and nothing else. Content is
// a demo, played as the desktop's --play plays it; no content is a fresh
// cabinet. A saved state is the game's demo so far (libretro_core.cpp).
//
// The files:
//   libretro_api.h       the libretro API, as much as the core speaks
//   libretro_core.cpp    the API's entry points: content, states, input,
//                        picture and sound out, the frontend's log
//   libretro_main.cpp    the program: the entry on the game's own context,
//                        and the turn the two contexts take
//   libretro_platform.cpp  this file: the window's life, the servicing,
//                        the picture and the clock (system.h 2 to 4)
//   libretro_draw.cpp    pictures (libpng) and glyphs (FreeType)
//   libretro_sound.cpp   the mixer and MP3 (libmpg123)
//   pinchwell_libretro.info  what the frontend shows of the core before
//                        loading it
//
// DEPENDENCIES: a libretro frontend (RetroArch 1.14 and later, or any other
// of API version 1 that takes XRGB8888); the C++17 standard library and
// POSIX threads; libpng, FreeType, libmpg123; IPAGothic's ipag.ttf; the
// core's file reading from platform/posix.
// LIMITATIONS: no pause of its own (the frontend's menu pauses, by not
// asking for frames); no one-copy lock (the frontend owns the process); no
// quit of its own (Back held quits on the desktop: here the frontend closes
// the content); no full screen, scale or window of its own (the frontend's);
// sounds are decoded whole, on the game's thread, the first time they play
// (the tune's first frame takes that long once a process); PLAY_WAIT plays in
// the background; the keyboard is read as the frontend's keyboard device
// reports it, which RetroArch does fully only with its game focus on; keys
// and buttons are read once a frame, so a tap shorter than a frame may be
// missed; a POSIX system only (the file reading and the folder of the core).
#include <time.h>

#include "core.h"
#include "damage.h"
#include "libretro_internal.h"
#include "newgame.h"
#include "platform.h"
#include "system.h"

namespace pw::retro {
namespace {

// What passes between the frontend's retro_run and the game's frame. Only
// one of the two contexts runs at a time, and the turn passes under a lock,
// so each sees what the other wrote before it handed the turn over.
struct Turn {
    Input input;  // handed for the next frame
    bool delivered = true;
    Input held;            // what the game's keys are holding now
    bool changed = false;  // the picture changed in this turn's frame
    long long ended = 0;   // frames ended since the cabinet started
    // the sound's part of each frame: a frame that ended without being
    // shown (a saved state replayed) is passed over, not heard
    long long frame = 0;
    bool waited = true;
};
Turn turn;

// The keyboard device names keys by what they type: each is given the
// place of the US key that types it, and the label it types.
void Key(int place, char32_t typed, bool was, bool now) {
    if (was != now) core::KeyboardKey(place, core::LabelKey(typed), now);
}

}  // namespace

void HandInput(const Input& input) {
    turn.input = input;
    turn.delivered = false;
    turn.changed = false;
}

bool PictureChanged() { return turn.changed; }

const core::Screen& Picture() { return core::ComposedScreen(); }

long long FramesEnded() { return turn.ended; }

}  // namespace pw::retro

using pw::retro::turn;

// ---- 2. the window's life -----------------------------------------------------------

// The frontend's window is open already; the face and the sound are the core's.
bool pw::core::OpenSystem() {
    // the input handed for the first frame stays
    turn.held = pw::retro::Input{};
    turn.ended = 0;
    turn.frame = 0;
    turn.waited = true;
    for (int slot = 0; slot < pw::retro::kPorts; ++slot) PadGone(slot);
    pw::retro::OpenFace();
    pw::retro::OpenSound();
    return true;
}

void pw::core::CloseSystem() {
    pw::retro::CloseSound();
    pw::retro::CloseFace();
    for (int slot = 0; slot < pw::retro::kPorts; ++slot) PadGone(slot);
}

// The frontend names the game from the core's info.
void pw::core::ShowTitle(const char*) {}

// ---- 3. one frame's servicing ---------------------------------------------------------

// The controllers and keys the frontend read for this frame, taken at the
// frame's first servicing; the frontend's reset is New game.
void pw::core::PollEvents() {
    if (ServicingNow() == 0 && FrameNow() != turn.frame) {
        if (FrameNow() == turn.frame + 1 && !turn.waited) pw::retro::PassFrame();
        turn.frame = FrameNow();
        turn.waited = false;
    }
    if (turn.delivered) return;
    turn.delivered = true;
    const pw::retro::Input& in = turn.input;
    const std::int64_t now = Now();
    for (int slot = 0; slot < pw::retro::kPorts; ++slot)
        PadUpdate(slot, PadStateOf(in.pads[slot]), now);
    pw::retro::Key(KEY_F5, 0, turn.held.f5, in.f5);
    pw::retro::Key(KEY_Z, U'z', turn.held.z, in.z);
    pw::retro::Key(KEY_X, U'x', turn.held.x, in.x);
    pw::retro::Key(KEY_TAB, 0, turn.held.tab, in.tab);
    turn.held = in;
    if (in.newgame) AskNewGame();
}

// Closed only as the frontend closes the content.
bool pw::core::WindowClosed() { return pw::retro::Closing(); }

// The frontend pauses by not asking for frames: to the game it is always
// active.
bool pw::core::WindowActive() { return true; }

void pw::core::WaitForChange() {}

bool pw::core::ReadHeldKeys(bool*, int*, int) { return false; }

void pw::core::PauseSound() {}

void pw::core::ResumeSound() {}

// ---- 4. the picture and the clock -------------------------------------------------------

// The frontend takes the whole picture (ComposedScreen) once the turn is
// back: only whether anything changed matters here.
void pw::core::ShowFrame(const Damage&) { turn.changed = true; }

// The frame pace's clock moves a frame's time with each frame: the frontend
// paces, and a held second is sixty frames at any speed.
std::int64_t pw::core::Now() { return turn.ended * kSecond / kFramesPerSecond; }

// The end of every frame shown: the turn goes back to the frontend, which
// waits for no deadline of the core's.
void pw::core::WaitUntil(std::int64_t) {
    ++turn.ended;
    turn.waited = true;
    pw::retro::EndTurn();
}

unsigned int pw::core::MachineTicks() {
    timespec ts{};
#ifdef CLOCK_BOOTTIME
    clock_gettime(CLOCK_BOOTTIME, &ts);
#else
    clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
    std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                       static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<unsigned int>(ms);
}

// ---- 5. pictures and texts: libretro_draw.cpp; 6. sound: libretro_sound.cpp ----------
// ---- 7. files: POSIX's (platform/posix/posix_files.cpp), from the core's folder -------
