// posix.h -- what any POSIX system's platform shares, whatever draws its
// window (SDL on Linux today, SDL on macOS next): the one-copy lock and the
// running copy's door beside it (posix_lock.cpp), the frame pace's clock
// and its absolute sleep and the machine's tick count (posix_clock.cpp),
// the reading of the game's files (posix_files.cpp, files.h's ReadWholeFile
// and FindFile), the writing of the player's (posix_save.cpp) and the kept
// hall of fame (posix_kept.cpp). Never included by the game.
//
// DEPENDENCIES: POSIX.1-2008 (clock_nanosleep, openat, flock);
// CLOCK_BOOTTIME where the system has it (Linux), CLOCK_MONOTONIC otherwise.
#ifndef PINCHWELL_POSIX_H
#define PINCHWELL_POSIX_H

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace pw::posix {

// One copy of the game per user. False only when another copy runs (its
// one line said); otherwise *lockfd is the lock, held until it is closed,
// or -1 when no lock could be had anywhere, and the game starts without
// the guard (after one line saying so).
bool TakeLock(int* lockfd);

// ---- the door: a second start and the copy already running ------------------
//
// A second start of the game rings at the running copy's door (a socket
// beside the lock, in the same private folder), handing over what its
// desktop gave it to bring a window to the front: its startup id on X11
// (DESKTOP_STARTUP_ID), its activation token on Wayland
// (XDG_ACTIVATION_TOKEN); the running copy asks its desktop to show its
// window, and answers whether it could ask at all.

// The running copy, once its window is open: its door, listening and never
// blocking; -1 where there can be none (no lock, a folder's path too long).
int OpenDoor();
// The door closed, its socket file gone; -1 does nothing.
void CloseDoor(int door);
// A ring heard at the door: what the second start handed over (each one
// line of printable text, or empty), and where the answer goes.
struct Ring {
    int fd = -1;
    std::string startupid;
    std::string token;
};
// Whether someone of this user rang since the last look; never blocks but
// for a fifth of a second at most for a ring's text. Rings from anyone else,
// or that say anything but a ring's three lines, are hung up on.
bool HeardRing(int door, Ring* ring);
// Answers the ring: raised says whether the desktop was asked to bring the
// window to the front.
void Answer(Ring* ring, bool raised);
// The second start (after TakeLock found the lock taken): rings at the door
// and waits up to three seconds for the answer; true when the running copy
// asked its desktop to bring its window to the front.
bool AskRunningCopyToShowItself();
// Whether nobody reads what the program prints now: stderr is no terminal,
// pipe or file (/dev/null, a desktop's journal, or closed).
bool NobodyReadsStderr();

// Where the lock finds the runtime folder the system keeps for the user
// (/run/user/UID) and the system's temporary folder (/tmp), so that a test
// can stand in for them; nullptr gives the system's own back.
void UseSystemFolders(const char* runtime, const char* tmp);

// For a system whose process is not the game's own (a frontend's core,
// where the working folder is the frontend's): relative paths of the
// game's files ("./Data/bg.png") are read from folder instead, and a
// missing folder is named there. Null: the working folder again.
void ReadFilesFrom(const char* folder);

// ---- writing the player's files (posix_save.cpp) ----------------------------

// Why what lstat or fstat found is not a file of the user's own to write
// (a link, a folder, a device, another user's, one with other names);
// empty when it is.
std::string NotOwnFile(const struct stat& st);
// Writes all of data to fd; false with *err (errno) when it cannot.
bool WriteAll(int fd, const char* data, std::size_t size, int* err);
// Flushes the folder of path to the disk, so that a rename in it lasts.
bool SyncFolderOf(const std::string& path);

// ---- the kept hall of fame (posix_kept.cpp) ----------------------------------

// The suite's: watch is called at each step of a change to the kept table
// (1 the lock had, 2 the table read, 3 the old one set aside if it must
// be, 4 the new file opened, 5 half of it written, 6 all of it, 7 flushed,
// 8 renamed over the old one, 9 the folder flushed); null for none.
void WatchKeptSteps(void (*watch)(int step));

}  // namespace pw::posix

#endif
