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
// Beside the lock the running copy keeps its door: a socket
// "pinchwell.sock" in the same private folder, at which a second start of
// the game rings to have the running copy's window brought to the front
// (posix.h). Only the holder of the lock makes the door (a file left by a
// copy that died is stale and removed first); a ring is heard only from a
// process of the same user (the folder is closed to everyone else, and the
// peer's credentials are checked as well), and what it hands over is taken
// only as one short line of printable text each, never as a path or a
// command.
//
// DEPENDENCIES: POSIX (openat, flock, fchmod), Unix-domain sockets with
// SO_PEERCRED (Linux). LIMITATIONS: a lock on a network file system that
// has no flock is not a lock; the game then starts unguarded after one
// line. A lock folder whose path is too long for a socket's name (over 100
// bytes) has no door: a second start then cannot have the window raised.
#include "posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pw::posix {
namespace {

constexpr const char* kLockName = "pinchwell.lock";
constexpr const char* kDoorName = "pinchwell.sock";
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
    std::string path;    // what was tried last, for the one line
    std::string folder;  // where the lock was held or found taken
    int err = 0;
};

// The folder of the lock, held or taken, for the door beside it.
std::string lockfolder;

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
    a.folder = folderpath;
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
    lockfolder = a.outcome == Outcome::kUnusable ? std::string() : a.folder;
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

// ---- the door ---------------------------------------------------------------

namespace {

// The longest line a ring hands over, and how long each side waits.
constexpr std::size_t kRingLimit = 1024;
constexpr int kHeardWaitMs = 200;    // the running copy, for the ring's text
constexpr int kAnswerWaitMs = 3000;  // the second start, for the answer

bool DoorAddress(sockaddr_un* addr) {
    std::string path = lockfolder + "/" + kDoorName;
    if (lockfolder.empty() || path.size() >= sizeof addr->sun_path) return false;
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether the socket's other end is a process of this user.
bool OurOwn(int fd) {
    ucred cred{};
    socklen_t n = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &n) == 0 && n == sizeof cred &&
           cred.uid == geteuid();
}

// One line of printable text and nothing else (a desktop's startup id or
// activation token); empty for none.
bool Printable(const std::string& s) {
    if (s.size() > 255) return false;
    for (char c : s) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Reads until the text holds `lines` whole lines, waiting at most ms for
// each part; false when they do not come (a close, a silence, too much).
bool ReadLines(int fd, std::string* text, int lines, int ms) {
    char buf[256];
    while (std::count(text->begin(), text->end(), '\n') < lines) {
        if (text->size() > kRingLimit) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        text->append(buf, static_cast<std::size_t>(got));
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        ssize_t w = send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        at += static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

int OpenDoor() {
    sockaddr_un addr;
    if (!DoorAddress(&addr)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // held by this copy alone (the lock says so): a socket file there is a
    // dead copy's, and nothing else is ours to find at that name
    struct stat st {};
    if (lstat(addr.sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) unlink(addr.sun_path);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void CloseDoor(int door) {
    if (door < 0) return;
    close(door);
    sockaddr_un addr;
    if (DoorAddress(&addr)) unlink(addr.sun_path);
}

bool HeardRing(int door, Ring* ring) {
    *ring = Ring{};
    if (door < 0) return false;
    for (;;) {
        int fd = accept4(door, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;  // nobody rang (or nothing can be had now)
        // "raise", the startup id, the activation token: three lines
        std::string text;
        bool ok = OurOwn(fd) && ReadLines(fd, &text, 3, kHeardWaitMs);
        std::size_t first = text.find('\n');
        std::size_t second = ok ? text.find('\n', first + 1) : std::string::npos;
        std::size_t third = ok ? text.find('\n', second + 1) : std::string::npos;
        ok = ok && third + 1 == text.size() && text.compare(0, first, "raise") == 0;
        if (ok) {
            ring->startupid = text.substr(first + 1, second - first - 1);
            ring->token = text.substr(second + 1, third - second - 1);
            ok = Printable(ring->startupid) && Printable(ring->token);
        }
        if (ok) {
            ring->fd = fd;
            return true;
        }
        close(fd);
        *ring = Ring{};
    }
}

void Answer(Ring* ring, bool raised) {
    if (ring->fd < 0) return;
    WriteAll(ring->fd, raised ? "raised\n" : "cannot\n");
    close(ring->fd);
    ring->fd = -1;
}

bool AskRunningCopyToShowItself() {
    sockaddr_un addr;
    if (!DoorAddress(&addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    auto said = [](const char* name) {
        const char* v = std::getenv(name);
        std::string s = v != nullptr ? v : "";
        return Printable(s) ? s : std::string();
    };
    bool raised = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 && OurOwn(fd) &&
        WriteAll(fd, "raise\n" + said("DESKTOP_STARTUP_ID") + "\n" + said("XDG_ACTIVATION_TOKEN") +
                         "\n")) {
        std::string answer;
        raised = ReadLines(fd, &answer, 1, kAnswerWaitMs) && answer == "raised\n";
    }
    close(fd);
    return raised;
}

bool NobodyReadsStderr() {
    if (isatty(2)) return false;
    struct stat st {};
    if (fstat(2, &st) != 0) return true;
    // a pipe or a file is someone's to read; /dev/null or a socket (the
    // desktop's journal) is nobody's at the moment
    return !S_ISFIFO(st.st_mode) && !S_ISREG(st.st_mode);
}

}  // namespace pw::posix
