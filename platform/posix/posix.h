// posix.h -- what any POSIX system's platform shares, whatever draws its
// window (SDL on Linux today, SDL on macOS next): the one-copy lock
// (posix_lock.cpp), the frame pace's clock and its absolute sleep and the
// machine's tick count (posix_clock.cpp), and the reading of the game's
// files (posix_files.cpp, files.h's ReadWholeFile and FindFile). Never
// included by the game.
//
// DEPENDENCIES: POSIX.1-2008 (clock_nanosleep, openat, flock);
// CLOCK_BOOTTIME where the system has it (Linux), CLOCK_MONOTONIC otherwise.
#ifndef PINCHWELL_POSIX_H
#define PINCHWELL_POSIX_H

namespace pw::posix {

// One copy of the game per user. False only when another copy runs (its
// one line said); otherwise *lockfd is the lock, held until it is closed,
// or -1 when no lock could be had anywhere, and the game starts without
// the guard (after one line saying so).
bool TakeLock(int* lockfd);

// Where the lock finds the runtime folder the system keeps for the user
// (/run/user/UID) and the system's temporary folder (/tmp), so that a test
// can stand in for them; nullptr gives the system's own back.
void UseSystemFolders(const char* runtime, const char* tmp);

// For a system whose process is not the game's own (a frontend's core,
// where the working folder is the frontend's): relative paths of the
// game's files ("./Data/bg.png") are read from folder instead, and a
// missing folder is named there. Null: the working folder again.
void ReadFilesFrom(const char* folder);

}  // namespace pw::posix

#endif
