// posix_files.cpp -- reading the game's files on a POSIX system (Linux for
// the SDL platform, the browser's file system in memory, and any other
// POSIX system): files.h's ReadWholeFile and FindFile (the writing is
// posix_save.cpp's). A Windows build supplies its own (win32/win32_files.cpp).
#include "files.h"
#include "posix/posix.h"
#include "system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace pw::posix {
namespace {

// Where a relative path is read from: the working folder, unless a system
// whose process is not its own has named another (ReadFilesFrom).
std::string base;

}  // namespace

void ReadFilesFrom(const char* folder) { base = folder != nullptr ? folder : ""; }

}  // namespace pw::posix

namespace pw::core {
namespace {

// The path as it is opened: taken from the folder ReadFilesFrom named when
// it is relative ("./Data/bg.png" in it, not in the working folder), and
// then made in *room; the path itself otherwise, with nothing allocated.
const char* Opened(const char* path, std::string* room) {
    const std::string& base = posix::base;
    if (base.empty() || path[0] == '/') return path;
    const char* rel = path;
    while (rel[0] == '.' && rel[1] == '/') rel += 2;
    *room = base + "/" + rel;
    return room->c_str();
}

// The folder part of path ("./Data" of "./Data/bg.png"), "." for a bare name.
std::string FolderOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    if (slash == path) return "/";
    return std::string(path, static_cast<std::size_t>(slash - path));
}

// The folder as the player would look for it: absolute, without a leading "./".
std::string Absolute(const std::string& folder) {
    if (!folder.empty() && folder[0] == '/') return folder;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return folder;
    std::string rel = folder;
    while (rel.rfind("./", 0) == 0) rel.erase(0, 2);
    std::string out = cwd;
    if (rel == "." || rel.empty()) return out;
    if (out != "/") out += '/';
    return out + rel;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Missing: the file, or the whole folder it would be in.
ReadResult Missing(const char* path, std::string* why) {
    std::string folder = FolderOf(path);
    if (!IsFolder(folder)) {
        *why = Absolute(folder);
        return ReadResult::kNoFolder;
    }
    *why = "no such file";
    return ReadResult::kMissing;
}

ReadResult Broken(std::string* why, const char* what) {
    *why = what;
    return ReadResult::kBroken;
}

ReadResult Failed(std::string* why, const char* what, int err) {
    *why = std::string(what) + ": " + std::strerror(err);
    return ReadResult::kBroken;
}

// The file opened for reading, closed on every way out.
struct Fd final : OpenedFile {
    int fd;
    explicit Fd(int d) : fd(d) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    long long Read(unsigned char* to, std::size_t most, std::string* why) override {
        for (;;) {
            ssize_t n = read(fd, to, most);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            Failed(why, "cannot be read", errno);
            return -1;
        }
    }
};

}  // namespace

ReadResult ReadWholeFile(const char* asked, std::uint64_t limit, std::vector<unsigned char>* bytes,
                         std::string* why) {
    std::string room;
    const char* path = Opened(asked, &room);
    bytes->clear();
    // A device or FIFO is refused before it is opened: opening some devices
    // does something by itself.
    struct stat st {};
    if (stat(path, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Missing(path, why);
        return Failed(why, "cannot be read", errno);
    }
    if (!S_ISREG(st.st_mode)) return Broken(why, "not a regular file");
    // The name may have been swapped for a FIFO since: O_NONBLOCK keeps the
    // open from waiting for a writer, and the descriptor is what is checked.
    Fd f(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (f.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Missing(path, why);
        return Failed(why, "cannot be read", errno);
    }
    if (fstat(f.fd, &st) != 0) return Failed(why, "cannot be read", errno);
    if (!S_ISREG(st.st_mode)) return Broken(why, "not a regular file");
    return ReadOpenedFile(f, static_cast<std::int64_t>(st.st_size), limit, bytes, why);
}

ReadResult FindFile(const char* asked, std::string* why) {
    std::string room;
    const char* path = Opened(asked, &room);
    struct stat st {};
    if (stat(path, &st) == 0)
        return S_ISDIR(st.st_mode) ? Broken(why, "a folder") : ReadResult::kRead;
    if (errno == ENOENT || errno == ENOTDIR) return Missing(path, why);
    return Failed(why, "cannot be read", errno);
}

}  // namespace pw::core
