// libretro_internal.h -- what the libretro core's files share: the game's
// own context and the turn it is handed (libretro_main.cpp), what one turn
// brings the game and what it leaves (libretro_platform.cpp), the pictures
// and the face (libretro_draw.cpp), the sound (libretro_sound.cpp), and the
// frontend's log (libretro_core.cpp). Never included by the game.
#ifndef PINCHWELL_LIBRETRO_INTERNAL_H
#define PINCHWELL_LIBRETRO_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core.h"
#include "libretro_api.h"
#include "system.h"

namespace pw::retro {

// ---- the frontend's log (libretro_core.cpp) ------------------------------------

// One line through the frontend's log callback, or on stderr when it gave
// none.
void Log(retro_log_level level, const char* line);

// ---- the game's context (libretro_main.cpp) ------------------------------------

// The game runs its own loop (WinMain, through the entry) on a thread of its
// own; the frontend runs the loop of frames. The two never run at once: the
// frontend hands the game the turn for one frame, and the game hands it back
// as the frame ends (WaitUntil), so exactly one frame runs a turn.
//
// Starts the cabinet's program on its context, waiting for its first turn,
// with the demo (or saved game) it is handed, if any. False when no thread
// could be had (said once).
bool StartCabinet(const core::Handed* handed);
// One turn of the game: it runs until its frame ends, or until the program
// ends. False once the program has ended (now or before).
bool RunTurn();
// The game runs job on its own context, between two frames, and the frontend
// waits for it: no frame passes.
void OnGame(const std::function<void()>& job);
// The window closes under the game (WindowClosed), which ends its loop, its
// program returns, and its thread is joined. Harmless when none runs.
void EndCabinet();
// Whether a program runs (started and not yet returned).
bool CabinetRunning();

// The game's side, on its own thread: a frame has ended; the turn goes back
// to the frontend until its next frame (or a job). Returns at once while the
// cabinet is being closed.
void EndTurn();
// Whether the frontend is closing the cabinet.
bool Closing();

// ---- one turn (libretro_platform.cpp) ------------------------------------------

// What the frontend read for the frame about to run.
constexpr int kPorts = 4;
struct Input {
    core::PadReading pads[kPorts];
    bool f5 = false, z = false, x = false, tab = false;  // the keyboard device's
    bool newgame = false;                                // the frontend's reset: New game
};
// Handed to the game for its next frame (read at its servicing).
void HandInput(const Input& input);

// What the frame left: whether its picture changed since the frame before
// (a frame that changed nothing is a dupe), and the picture itself.
bool PictureChanged();
const core::Screen& Picture();

// How many frames have ended since the cabinet started: the core's clock
// moves 1/60 s with each (the frontend paces; a second held is sixty
// frames, fast-forwarded or not).
long long FramesEnded();

// ---- the game's folder, pictures and face (libretro_draw.cpp) ------------------

// The folder the game's Data/ and face are looked for in (its files are read
// from there: posix.h's ReadFilesFrom), and the face used when that folder
// has none.
void UseFolder(const std::string& folder);
const std::string& TheFolder();
void OpenFace();
void CloseFace();
// Everything kept for the process (the face's file), at the core's end.
void ForgetFace();

// ---- the sound (libretro_sound.cpp) ----------------------------------------------

// The rate the A/V info names, and the frames of sound a frame hands over:
// 44100 / 60, exactly.
constexpr int kSampleRate = 44100;
constexpr std::size_t kFrameSamples = 735;
static_assert(kFrameSamples * 60 == kSampleRate, "a frame's share of the sound is whole");

void OpenSound();
void CloseSound();
// The frame's sound, kFrameSamples stereo frames of it, into out.
void MixFrame(std::int16_t* out);
// A frame that ran unseen and unheard: the sound moves on as if heard.
void PassFrame();
// The decoded sounds kept for the process, at the core's end.
void ForgetSounds();

}  // namespace pw::retro

#endif
