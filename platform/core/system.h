// system.h -- the contract: every call a system supplies, and nothing else.
// A platform folder (sdl/, win32/, web/, template/, and the next one)
// defines each of these, in this order, as template/template_platform.cpp
// does; the core and the entry (platform/entry) build the whole of
// platform.h and the program on them, the same for every system:
//
//   the program (entry.h)      options, the demo, the loop of games, the
//                              exit status, over the program's start below
//   the frame (frame.cpp)      PlatformInit, PlatformEnd,
//                              ProcessWindowMessages, FlipScreen: the
//                              servicing, the pause while the window is
//                              inactive, the frames counted, the demo kept,
//                              the picture shown, the wait for the deadline
//   the seed (frame.cpp)       GetTickCount, through the demo
//   the rest (core.h)          the drawing and its blend, pictures, glyph
//                              runs, the keys and their tap rule,
//                              controllers, the pace, the picture scaled,
//                              the sound slots, the checks of every file
//
// A system's main calls pw::entry::RunCabinet(argc, argv) in one line;
// nothing of the game's start is the system's to remember. Every call here
// is made from the game's one thread. None of them prints anything except
// where it says so. What the core offers a system in return (the key
// places, the controllers, the scaling, the screen, the file checks) is in
// core.h, damage.h and files.h.
//
// Never included by the game.
#ifndef PINCHWELL_CORE_SYSTEM_H
#define PINCHWELL_CORE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core.h"
#include "files.h"

namespace pw::core {

struct Damage;

// ---- 1. the program's start (called by entry.h's RunCabinet) ----------------

// First of all, before the command line is read: makes the process fit to
// run and to answer on (standard descriptors opened where they were
// closed, a console attached). Nothing is printed.
void ReadyProcess();

// A demo the system was handed other than on its command line (the
// browser's link, a frontend's content or its saved state). False: none.
// Asked once a run of the entry, when the command line names no demo.
struct Handed {
    std::string name;  // what the one line says when it is not a demo ("the link's demo")
    std::string text;  // the demo
    // A saved game taken up again (demo.h, ResumeDemo): the frames before
    // this one run unseen, and with goeson the game goes on by hand from
    // the demo's end instead of ending there. 1 and false: a demo watched.
    long long from = 1;
    bool goeson = false;
};
bool HandedDemo(Handed* handed);

// After the command line and its demo, before the first game: the system
// may move to the folder where the game's Data/ is (the program's own
// folder, when it is not where the game was started).
void ReadyData();

// ---- 2. the window's life -----------------------------------------------------

// Called by PlatformInit, once, before the screen is opened: takes the
// one-copy guard, opens the window at the size TheWindowWish() and
// TheOptions() ask for (WindowOpening), the font, the sound and the
// controllers. False when the game cannot start; the system has then
// printed its one line ("pinchwell: cannot open the window: <why>") and
// undone whatever it had got as far as. Another copy running: the line
// says so, and the system asks that copy to bring its window to the front
// (shown again if minimised, the active window) by its desktop's own way;
// where it cannot, and nothing reads the line, a dialog says so. A system
// without windows of its own to raise (a browser tab) has no one-copy
// guard.
bool OpenSystem();

// Called by PlatformEnd once the player quits (never between the games of a
// New game, which keep the window): stops the sound, frees everything the
// system holds and closes the window. The core has already closed the
// screen, forgotten its effects and glyphs and stopped the effect.
void CloseSystem();

// Puts the game's title (UTF-8) on the window, when one is open; called by
// SetTitleText, which may come before OpenSystem (the title is then taken
// from TheWindowWish() as the window opens).
void ShowTitle(const char* utf8);

// ---- 3. one frame's servicing -------------------------------------------------

// Takes the system's queued events without waiting: keys go to KeyboardKey
// (by place, PC scan code, with the label of the layout; PlaceOfUsb and
// PlaceOfCode in core.h name the places, LabelKey the label from the
// character the key types; key repeats dropped), controllers to PadUpdate
// (PadStateOf makes the state from the system's raw reading) and PadGone,
// and the window's closing, hiding,
// minimising and focus are kept for WindowClosed and WindowActive. Keys let
// go while the window had no keyboard never tell: when the keyboard goes
// elsewhere the system calls ForgetKeys. A system that polls its
// controllers polls them here.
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

// ---- 4. the picture and the clock ---------------------------------------------

// Shows the screen as the last frame left it (ComposedScreen(), damage.h)
// on the window at the window's scale, black around it; damage says which
// parts of the screen changed since the frame shown last (whole: all of it,
// and the black around it too), and only those need showing.
void ShowFrame(const Damage& damage);

// The monotonic clock of the frame pace, in nanoseconds.
std::int64_t Now();

// Waits until the clock reaches deadline, at the end of every frame. -1, or
// a time already past: no wait (a system whose page must be given back to
// its browser gives it back for no time at all).
void WaitUntil(std::int64_t deadline);

// The machine's milliseconds since it started, wrapping at 2^32 (where the
// system has no such clock, the wall clock's milliseconds, wrapped). Read
// once a game, to seed it, through the demo.
unsigned int MachineTicks();

// ---- 5. pictures and texts ------------------------------------------------------

// Decodes a picture file's bytes, already checked by the core (a PNG of
// sane size, files.h), into *out as 0xAARRGGBB. False for anything it
// cannot decode; *out is then left empty.
bool DecodePicture(const unsigned char* bytes, std::size_t size, Picture* out);

// Whether the platform has a font for the texts; without one nothing is
// drawn.
bool HaveFont();

// Rasterises one glyph of the 16-pixel Gothic face, bold, without
// anti-aliasing. False for a glyph the face cannot draw (it then takes no
// room).
bool RenderGlyph(char32_t code, GlyphMask* out);

// ---- 6. sound -------------------------------------------------------------------

// The system's side of the one effect slot and the music slot (the core's
// sound.cpp keeps the slot, the cache by path and the file checks). Paths
// are UTF-8. A sound is a handle >= 0 of the system's own.

// Whether a device plays; without one the core only looks for the files.
bool SoundReady();
// The whole file decoded (or decoding), or -1 (the reason said once,
// files.h SayOnce).
int LoadEffect(const char* path);
// Whether a sound LoadEffect gave is decoded yet: a system may hand it out
// while its decode runs on a thread of its own (or in the browser), and the
// core starts the effect once it is (an effect asked for meanwhile starts
// late, unless the slot moved on). kFailed: it never will be.
enum class EffectState { kDecoding, kDecoded, kFailed };
EffectState StateOfEffect(int sound);
void FreeEffect(int sound);
// Starts a decoded effect, stopping the one playing; 0, or -1.
int StartEffect(int sound, int playtype);
// Stops the effect playing, if any; harmless without a device.
void StopEffect();
// Replaces the music with the file; 0, or -1.
int StartMusic(const char* path, int playtype);

// ---- 7. files -------------------------------------------------------------------
// A POSIX system links platform/posix/posix_files.cpp and posix_save.cpp,
// which define these; any other defines them itself (win32/win32_files.cpp,
// win32_save.cpp): the reading opens, asks the size and reads, and leaves
// the limit and the reading to the end to the core's ReadOpenedFile
// (files.h).

// Reads the whole file at path (UTF-8) into *bytes. Never blocks on a FIFO
// or a device: only a regular file of at most `limit` bytes is read, and
// anything else is never even opened where the system can tell beforehand.
// Otherwise *why says in a few words what is wrong ("not a regular file");
// for kNoFolder it is the folder looked for, as an absolute path.
ReadResult ReadWholeFile(const char* path, std::uint64_t limit, std::vector<unsigned char>* bytes,
                         std::string* why);

// Whether something other than a folder is at path (kRead), without
// opening it; *why as for ReadWholeFile.
ReadResult FindFile(const char* path, std::string* why);

// Opens the file at path (UTF-8) for writing, creating it when there is
// none, without emptying it: a file is emptied only once the program knows
// it will write it (CutFile). Refused, with *why, without waiting on it
// and without following it: a folder, a FIFO or a device, a symbolic link,
// a file with other names (hard links), and a file that is not the user's
// own. Null with *why saying what is wrong.
std::FILE* OpenToWrite(const char* path, std::string* why);

// Cuts the file OpenToWrite gave to its first size bytes and goes on
// writing there. False with *why.
bool CutFile(std::FILE* file, std::uint64_t size, std::string* why);

// Replaces the file at path with bytes, whole or not at all: a new file
// beside it (with the old one's permissions), written, flushed to the disk,
// then renamed over it, so that a crash, a kill or a full disk at any
// moment leaves the old file or the new one. What is at path already must
// be a regular file of the user's own with no other names, as for
// OpenToWrite. False with *why; the old file is then as it was.
bool WriteWholeFile(const char* path, const std::string& bytes, std::string* why);

// ---- 8. what the player keeps -------------------------------------------------
// The hall of fame (halloffame.h) is kept by the system, one table per
// user: on Linux and any POSIX desktop in $XDG_DATA_HOME/pinchwell/
// (platform/posix/posix_kept.cpp), on Windows in %APPDATA%\Pinchwell
// (win32/win32_kept.cpp), in a browser in the site's own storage
// (web/web_kept.cpp). The core reads and changes it only through these.

// Where the table is kept, as the player would look for it (a path, or
// the browser's name for it); *why and empty when the system has nowhere
// to keep it (no home folder).
std::string KeptPlace(std::string* why);

// The table as it is kept now, without taking it over: kRead with its
// bytes; kMissing when none is kept yet; kBroken (with *why) for anything
// there that cannot be trusted: not a regular file, a symbolic link, a
// file with other names, not the user's, over limit, unreadable (the core
// sets it aside); kNoFolder (with *why) when the place cannot hold a table
// at all (its folder is a file): nothing is kept then.
ReadResult ReadKept(std::uint64_t limit, std::vector<unsigned char>* bytes, std::string* why);

// A change to the kept table. The system calls Apply with what is kept
// now, under a lock held against every other copy of the program (and
// every other tab of the page), then keeps what Apply made, whole or not
// at all, and says how it went with Done.
struct KeptChange {
    virtual ~KeptChange() = default;
    // The largest table it reads (ReadKept's limit).
    virtual std::uint64_t Limit() const = 0;
    // found, bytes and why as ReadKept gives them. False: nothing to keep.
    // Else *out is the new table; *setaside asks for what is kept now to
    // be kept under another name first (it is never deleted).
    virtual bool Apply(ReadResult found, const std::vector<unsigned char>& bytes,
                       const std::string& why, std::string* out, bool* setaside) = 0;
    // kept: the new table is kept. aside: the name the old one was set
    // aside under (empty: none). why: what went wrong, when it did.
    virtual void Done(bool kept, const std::string& aside, const std::string& why) = 0;
};
// Makes the change: at once (a desktop), or as soon as the lock is had (a
// browser, which may make it after this returns). The system deletes the
// change once Done has been called.
void ChangeKept(KeptChange* change);

}  // namespace pw::core

#endif
