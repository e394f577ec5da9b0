// posix_kept.cpp -- the hall of fame kept on a POSIX desktop (system.h,
// section 8): one file, $XDG_DATA_HOME/pinchwell/hall-of-fame (by default
// ~/.local/share/pinchwell/hall-of-fame), changed under a lock on
// hall-of-fame.lock beside it, so that two copies of the program (a game
// and a --import) never interleave their changes, and replaced whole: the
// new table is written to hall-of-fame.new, flushed to the disk, and
// renamed over the old one, so that a crash, a kill or a full disk at any
// moment leaves the old table or the new one. What cannot be trusted is
// renamed aside (hall-of-fame.set-aside-N), never deleted.
//
// DEPENDENCIES: POSIX.1-2008, flock.
// LIMITATIONS: the folders on the way to the table are the player's to
// trust (a link among them is followed); the table itself is never read or
// written through a link. A file system that does not keep flock (some
// network ones) leaves two copies unguarded against each other.
#include "system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "posix.h"

namespace pw::posix {
namespace {
void (*stepwatch)(int) = nullptr;
}

void WatchKeptSteps(void (*watch)(int step)) { stepwatch = watch; }

}  // namespace pw::posix

namespace pw::core {
namespace {

constexpr char kName[] = "hall-of-fame";

void Step(int step) {
    if (posix::stepwatch != nullptr) posix::stepwatch(step);
}

// $XDG_DATA_HOME/pinchwell, or ~/.local/share/pinchwell; empty (with why)
// without a home.
std::string Folder(std::string* why) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/pinchwell";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* pw = getpwuid(geteuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') {
        *why = "no home folder to keep the hall of fame in";
        return {};
    }
    std::string h = home;
    if (h != "/" && h.back() == '/') h.pop_back();
    return (h == "/" ? "" : h) + "/.local/share/pinchwell";
}

std::string Failed(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

// The folder, made where it is missing (private to the user, as the data
// folders are); false with why when something that is not a folder stands
// in the way.
bool MakeFolder(const std::string& folder, std::string* why) {
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        struct stat st {};
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                *why = part + " is not a folder";
                return false;
            }
            continue;
        }
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = Failed(("cannot make " + part).c_str(), errno);
            return false;
        }
    }
    return true;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

ReadResult ReadAt(const std::string& folder, std::uint64_t limit, std::vector<unsigned char>* bytes,
                  std::string* why) {
    bytes->clear();
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return ReadResult::kMissing;
        if (errno == ENOTDIR) {
            *why = "a file stands where its folder " + folder + " should be";
            return ReadResult::kNoFolder;
        }
        *why = Failed("cannot be read", errno);
        return ReadResult::kBroken;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = folder + " is not a folder";
        return ReadResult::kNoFolder;
    }
    std::string path = folder + "/" + kName;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return ReadResult::kMissing;
        *why = Failed("cannot be read", errno);
        return ReadResult::kBroken;
    }
    *why = posix::NotOwnFile(st);
    if (!why->empty()) return ReadResult::kBroken;
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        *why = "larger than the " + std::to_string(limit >> 20) + " MiB a hall of fame may have";
        return ReadResult::kBroken;
    }
    Fd f{open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (f.fd < 0) {
        *why = Failed("cannot be read", errno);
        return errno == ENOENT ? ReadResult::kMissing : ReadResult::kBroken;
    }
    if (fstat(f.fd, &st) != 0 || !(*why = posix::NotOwnFile(st)).empty() ||
        static_cast<std::uint64_t>(st.st_size) > limit) {
        if (why->empty()) *why = "changed as it was read";
        return ReadResult::kBroken;
    }
    bytes->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes->size()) {
        ssize_t n = read(f.fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = Failed("cannot be read", errno);
            bytes->clear();
            return ReadResult::kBroken;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes->resize(got);
    return ReadResult::kRead;
}

// What is at path renamed to the first free hall-of-fame.set-aside-N.
bool SetAside(const std::string& folder, std::string* aside, std::string* why) {
    std::string path = folder + "/" + kName;
    for (int n = 1; n < 1000; ++n) {
        std::string name = std::string(kName) + ".set-aside-" + std::to_string(n);
        std::string to = folder + "/" + name;
        struct stat st {};
        if (lstat(to.c_str(), &st) == 0) continue;
        if (rename(path.c_str(), to.c_str()) != 0) {
            *why = Failed("cannot be set aside", errno);
            return false;
        }
        *aside = to;
        return true;
    }
    *why = "cannot be set aside: a thousand tables are set aside already";
    return false;
}

// The new table beside the old, flushed, then renamed over it.
bool Replace(const std::string& folder, const std::string& text, std::string* why) {
    std::string path = folder + "/" + kName;
    std::string temp = path + ".new";
    // one left by a save that was cut short (under the lock, no copy is
    // writing it now)
    unlink(temp.c_str());
    Fd f{open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (f.fd < 0) {
        *why = Failed("cannot be written", errno);
        return false;
    }
    Step(4);
    int err = 0;
    std::size_t half = text.size() / 2;
    bool ok = posix::WriteAll(f.fd, text.data(), half, &err);
    Step(5);
    ok = ok && posix::WriteAll(f.fd, text.data() + half, text.size() - half, &err);
    Step(6);
    if (ok && fsync(f.fd) != 0) err = errno, ok = false;
    Step(7);
    if (ok && close(f.fd) != 0) err = errno, ok = false;
    f.fd = -1;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) err = errno, ok = false;
    Step(8);
    if (!ok) {
        unlink(temp.c_str());
        *why = Failed("cannot be written", err);
        return false;
    }
    posix::SyncFolderOf(path);
    Step(9);
    return true;
}

}  // namespace

std::string KeptPlace(std::string* why) {
    std::string folder = Folder(why);
    return folder.empty() ? folder : folder + "/" + kName;
}

ReadResult ReadKept(std::uint64_t limit, std::vector<unsigned char>* bytes, std::string* why) {
    std::string folder = Folder(why);
    if (folder.empty()) return ReadResult::kNoFolder;
    return ReadAt(folder, limit, bytes, why);
}

void ChangeKept(KeptChange* change) {
    std::string why;
    std::string folder = Folder(&why);
    std::vector<unsigned char> bytes;
    std::string out, aside;
    bool setaside = false;
    Fd lock;
    ReadResult found = ReadResult::kNoFolder;
    if (!folder.empty() && MakeFolder(folder, &why)) {
        std::string lockpath = folder + "/" + kName + ".lock";
        lock.fd = open(lockpath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        // a lock that cannot be had leaves the change unguarded, not undone
        if (lock.fd >= 0) {
            while (flock(lock.fd, LOCK_EX) != 0 && errno == EINTR) {}
        }
        Step(1);
        found = ReadAt(folder, change->Limit(), &bytes, &why);
        Step(2);
    }
    if (!change->Apply(found, bytes, why, &out, &setaside)) {
        change->Done(false, "", why);
        delete change;
        return;
    }
    why.clear();
    bool kept = (!setaside || SetAside(folder, &aside, &why));
    Step(3);
    kept = kept && Replace(folder, out, &why);
    change->Done(kept, aside, why);
    delete change;
}

}  // namespace pw::core
