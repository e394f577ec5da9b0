// posix_save.cpp -- writing the player's files on a POSIX system (system.h,
// section 7): a demo opened without being emptied until the game is about
// to start, and a file replaced whole or not at all. Shared by every POSIX
// system, the browser's file system in memory included.
//
// A file the player names is opened without following a symbolic link and
// only when it is the user's own: a program run as root must never be
// led by another user's link (or hard link) to overwrite a file of the
// system's.
//
// DEPENDENCIES: POSIX.1-2008 (O_NOFOLLOW, O_CLOEXEC, fsync).
// LIMITATIONS: only the last part of a path is not followed; the folders
// on the way are the player's to trust.
#include "system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix.h"

namespace pw::core {
namespace {

std::string Cannot(int err) { return std::string("cannot be written: ") + std::strerror(err); }

}  // namespace

}  // namespace pw::core

namespace pw::posix {

std::string NotOwnFile(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link, not written";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_uid != geteuid()) return "another user's file, not written";
    if (st.st_nlink > 1) return "a file with other names (hard links), not written";
    return {};
}

bool SyncFolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

bool WriteAll(int fd, const char* data, std::size_t size, int* err) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *err = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace pw::posix

namespace pw::core {

std::FILE* OpenToWrite(const char* path, std::string* why) {
    // What is there is looked at before it is opened: opening some devices
    // does something by itself.
    struct stat st {};
    if (lstat(path, &st) == 0) {
        *why = posix::NotOwnFile(st);
        if (!why->empty()) return nullptr;
    }
    const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(path, flags);
    if (fd < 0 && errno == ENOENT) fd = open(path, flags | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        int err = errno;
        *why = err == ELOOP    ? "a symbolic link, not written"
               : err == EISDIR ? "a folder"
               : err == ENXIO  ? "not a regular file"
                               : Cannot(err);
        return nullptr;
    }
    // the name may have been swapped since it was looked at: the descriptor
    // is what counts
    if (fstat(fd, &st) != 0) {
        *why = Cannot(errno);
        close(fd);
        return nullptr;
    }
    *why = posix::NotOwnFile(st);
    if (!why->empty()) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *why = Cannot(errno);
        close(fd);
    }
    return file;
}

bool CutFile(std::FILE* file, std::uint64_t size, std::string* why) {
    std::fflush(file);
    int fd = fileno(file);
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        fseeko(file, static_cast<off_t>(size), SEEK_SET) != 0) {
        *why = Cannot(errno);
        return false;
    }
    return true;
}

bool WriteWholeFile(const char* path, const std::string& bytes, std::string* why) {
    struct stat st {};
    mode_t mode = 0644;
    if (lstat(path, &st) == 0) {
        *why = posix::NotOwnFile(st);
        if (!why->empty()) return false;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        *why = Cannot(errno);
        return false;
    }
    // a name of its own beside the old file, never one that is there
    std::string temp;
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        temp = std::string(path) + ".new-" + std::to_string(getpid()) + "-" + std::to_string(i);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *why = Cannot(errno);
        return false;
    }
    int err = 0;
    bool ok = posix::WriteAll(fd, bytes.data(), bytes.size(), &err);
    if (ok && fchmod(fd, mode) != 0) err = errno, ok = false;
    if (ok && fsync(fd) != 0) err = errno, ok = false;
    if (close(fd) != 0 && ok) err = errno, ok = false;
    if (ok && rename(temp.c_str(), path) != 0) err = errno, ok = false;
    if (!ok) {
        unlink(temp.c_str());
        *why = Cannot(err);
        return false;
    }
    posix::SyncFolderOf(path);
    return true;
}

}  // namespace pw::core
