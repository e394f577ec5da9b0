// win32_files.cpp -- the game's files read on Windows, for the core's
// checks (files.h; the writing is win32_save.cpp's): whole, through the wide file API (the game's
// paths hold Japanese names, which the C library's narrow calls would read in the system's own code
// page), and only when they are regular files on a disk, so a device name or a pipe in Data\ cannot
// block the game.
//
// DEPENDENCIES: kernel32.
// LIMITATIONS: none beyond files.h's size limit.
#include "files.h"
#include "system.h"
#include "win32_internal.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>

namespace pw::win32 {

std::wstring Wide(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
    w.resize(static_cast<std::size_t>(n - 1));
    return w;
}

std::string Utf8(const wchar_t* wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, s.data(), n, nullptr, nullptr);
    s.resize(static_cast<std::size_t>(n - 1));
    return s;
}

}  // namespace pw::win32

namespace pw::core {
namespace {

// The folder part of path (either slash), "." for a bare name.
std::wstring FolderOf(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

// The folder as the player would look for it, absolute.
std::string Absolute(const std::wstring& folder) {
    DWORD n = GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
    if (n == 0) return win32::Utf8(folder.c_str());
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(folder.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return win32::Utf8(folder.c_str());
    full.resize(n);
    return win32::Utf8(full.c_str());
}

// Missing: the file, or the whole folder it would be in.
ReadResult Missing(const std::wstring& path, std::string* why) {
    std::wstring folder = FolderOf(path);
    DWORD a = GetFileAttributesW(folder.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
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

bool IsMissing(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// Where nothing is, or a folder: both answered before anything is opened.
// True when something other than a folder is at path.
bool LookAt(const std::wstring& path, ReadResult* result, std::string* why) {
    if (path.empty()) {
        *result = Broken(why, "no file name");
        return false;
    }
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD err = GetLastError();
        *result = IsMissing(err) ? Missing(path, why) : Broken(why, "cannot be read");
        return false;
    }
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *result = Broken(why, "a folder");
        return false;
    }
    return true;
}

// A disk file opened for reading, read through ReadFile.
class DiskFile final : public OpenedFile {
public:
    explicit DiskFile(HANDLE file) : file_(file) {}
    long long Read(unsigned char* to, std::size_t most, std::string* why) override {
        DWORD got = 0;
        if (ReadFile(file_, to, static_cast<DWORD>(most), &got, nullptr) == 0) {
            *why = "cannot be read";
            return -1;
        }
        return got;
    }

private:
    HANDLE file_;
};

}  // namespace

ReadResult ReadWholeFile(const char* utf8path, std::uint64_t limit,
                         std::vector<unsigned char>* bytes, std::string* why) {
    bytes->clear();
    std::wstring path = win32::Wide(utf8path);
    ReadResult result = ReadResult::kRead;
    if (!LookAt(path, &result, why)) return result;
    win32::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                   nullptr));
    if (!file) {
        DWORD err = GetLastError();
        return IsMissing(err) ? Missing(path, why) : Broken(why, "cannot be read");
    }
    // CON, NUL, a COM port or a named pipe open too: only a disk file is read
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return Broken(why, "not a regular file");
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.get(), &size) == 0) return Broken(why, "cannot be read");
    DiskFile disk(file.get());
    return ReadOpenedFile(disk, size.QuadPart, limit, bytes, why);
}

ReadResult FindFile(const char* utf8path, std::string* why) {
    ReadResult result = ReadResult::kRead;
    LookAt(win32::Wide(utf8path), &result, why);
    return result;
}

}  // namespace pw::core
