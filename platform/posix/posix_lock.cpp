// posix_lock.cpp -- one copy of the game per user on a POSIX system: a lock
// held for the whole run in a folder that only the user can enter.
//
// The folder depends on the user alone, however the game was started: the
// runtime folder the system keeps for the user (/run/user/UID) when it is
// there, the user's own and closed to everyone else, otherwise a folder
// "pinchwell-UID" of the user's own in /tmp. XDG_RUNTIME_DIR and TMPDIR do
// not move it, so a copy started from a desktop and one started from a bare
// shell, a service or a sandbox meet at the same file. Each folder must be
// a real folder, not a link, owned by the user and closed to everyone else,
// checked once it is open; the lock file in it must be a regular file of
// the user's. So nobody else can take the lock or keep the game from
// starting (a place another user has squatted is passed over; with no place
// left the game starts unguarded). The file stays after the game: removing
// it would let a third copy lock a fresh one while a second still holds the
// old.
//
// PINCHWELL_TEST_LOCK_DIR, for the game's own tests only (the README does
// not offer it to players), names a private folder to lock in in place of
// the runtime folder, so that tests can run cabinets side by side.
//
// DEPENDENCIES: POSIX (openat, flock, fchmod). LIMITATIONS: a lock on a
// network file system that has no flock is not a lock; the game then
// starts unguarded after one line.
#include "posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pw::posix {
namespace {

constexpr const char* kLockName = "pinchwell.lock";
// Whatever the paths, the game's line about its lock fits a terminal line.
constexpr std::size_t kLineLimit = 200;

// The system's places, unless a test stands in for them.
std::string userruntime;  // empty: /run/user/UID
std::string systemtmp;    // empty: /tmp

std::string UserRuntimeFolder() {
    if (!userruntime.empty()) return userruntime;
    return "/run/user/" + std::to_string(geteuid());
}

std::string SystemTemporaryFolder() { return systemtmp.empty() ? "/tmp" : systemtmp; }

// What became of one place.
enum class Outcome { kHeld, kTaken, kUnusable };

struct Attempt {
    Outcome outcome = Outcome::kUnusable;
    int fd = -1;
    std::string path;  // what was tried last, for the one line
    int err = 0;
};

// The folder `name` (relative to `at`, or absolute) opened without
// following a link, when it is the user's own and closed to everyone else;
// -1 otherwise. `repair` lets a folder of the game's own making get its
// mode back.
int OpenPrivateFolder(int at, const char* name, bool repair, int* err) {
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    if (ok && (st.st_mode & 07777) != 0700) ok = repair && fchmod(fd, 0700) == 0;
    if (!ok) {
        *err = EACCES;
        close(fd);
        return -1;
    }
    return fd;
}

// Locks the lock file in the open folder.
Attempt LockIn(int folder, const std::string& folderpath) {
    Attempt a;
    a.path = folderpath + "/" + kLockName;
    // read-only: the file is only ever locked, never written
    int fd = openat(folder, kLockName,
                    O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        a.err = errno;
        return a;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        a.err = EACCES;
        close(fd);
        return a;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        a.err = errno;
        a.outcome = a.err == EWOULDBLOCK ? Outcome::kTaken : Outcome::kUnusable;
        close(fd);
        return a;
    }
    a.outcome = Outcome::kHeld;
    a.fd = fd;
    return a;
}

// A runtime folder: the lock goes straight into it.
Attempt LockInRuntime(const std::string& path) {
    Attempt a;
    a.path = path;
    int folder = OpenPrivateFolder(AT_FDCWD, path.c_str(), false, &a.err);
    if (folder < 0) return a;
    a = LockIn(folder, path);
    close(folder);
    return a;
}

// The temporary folder: the lock goes into a folder of the game's own there,
// made for the user alone.
Attempt LockInTemporary(const std::string& base) {
    Attempt a;
    std::string own = "pinchwell-" + std::to_string(geteuid());
    a.path = base + "/" + own;
    int at = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) {
        a.err = errno;
        return a;
    }
    if (mkdirat(at, own.c_str(), 0700) != 0 && errno != EEXIST) {
        a.err = errno;
        close(at);
        return a;
    }
    int folder = OpenPrivateFolder(at, own.c_str(), true, &a.err);
    close(at);
    if (folder < 0) return a;
    a = LockIn(folder, base + "/" + own);
    close(folder);
    return a;
}

// The path cut to `room` bytes, its end kept (where the names are), never
// inside a UTF-8 character.
std::string Shortened(const std::string& path, std::size_t room) {
    if (path.size() <= room) return path;
    std::size_t from = path.size() - (room - 3);
    while (from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) ++from;
    return "..." + path.substr(from);
}

}  // namespace

void UseSystemFolders(const char* runtime, const char* tmp) {
    userruntime = runtime != nullptr ? runtime : "";
    systemtmp = tmp != nullptr ? tmp : "";
}

bool TakeLock(int* lockfd) {
    *lockfd = -1;
    Attempt a;
    const char* testing = std::getenv("PINCHWELL_TEST_LOCK_DIR");
    a = LockInRuntime(testing != nullptr && testing[0] != '\0' ? testing : UserRuntimeFolder());
    if (a.outcome == Outcome::kUnusable) a = LockInTemporary(SystemTemporaryFolder());
    switch (a.outcome) {
    case Outcome::kHeld: *lockfd = a.fd; return true;
    case Outcome::kTaken:
        std::fprintf(stderr, "pinchwell: another copy of Pinchwell is already running\n");
        return false;
    case Outcome::kUnusable: break;
    }
    // Nowhere to lock: better a second copy than no game at all.
    const char* reason = std::strerror(a.err);
    const char* head = "pinchwell: cannot lock ";
    const char* tail = "; starting without the one-copy guard";
    std::size_t fixed = std::strlen(head) + 2 + std::strlen(reason) + std::strlen(tail) + 1;
    std::string path = Shortened(a.path, kLineLimit > fixed + 16 ? kLineLimit - fixed : 16);
    std::fprintf(stderr, "%s%s: %s%s\n", head, path.c_str(), reason, tail);
    return true;
}

}  // namespace pw::posix
