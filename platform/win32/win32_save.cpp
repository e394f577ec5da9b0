// win32_save.cpp -- writing the player's files on Windows (system.h,
// section 7): a demo opened without being emptied until the game is about
// to start, and a file replaced whole or not at all, through the wide file
// API. A file the player names is opened without following a symbolic link
// or junction, and a file with other names (hard links) is refused.
//
// DEPENDENCIES: kernel32, the C runtime's descriptors (_open_osfhandle).
// LIMITATIONS: the file's owner is not asked: Windows' own permissions keep
// another user's files from the player.
#include "files.h"
#include "system.h"
#include "win32_internal.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

namespace pw::win32 {

std::string ErrorWords(DWORD err) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = n > 0 && text != nullptr ? Utf8(text) : "error " + std::to_string(err);
    if (text != nullptr) LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.'))
        words.pop_back();
    return words;
}

DWORD WriteAndMove(Handle* file, const std::wstring& temp, const std::wstring& path,
                   const std::string& bytes) {
    DWORD err = 0;
    std::size_t done = 0;
    while (err == 0 && done < bytes.size()) {
        DWORD want =
            static_cast<DWORD>(bytes.size() - done < (1u << 24) ? bytes.size() - done : (1u << 24));
        DWORD wrote = 0;
        if (WriteFile(file->get(), bytes.data() + done, want, &wrote, nullptr) == 0 || wrote == 0)
            err = GetLastError();
        done += wrote;
    }
    if (err == 0 && FlushFileBuffers(file->get()) == 0) err = GetLastError();
    file->reset();
    if (err == 0 && MoveFileExW(temp.c_str(), path.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        err = GetLastError();
    // a failure leaves no new file behind: the old one stays as it was
    if (err != 0) DeleteFileW(temp.c_str());
    return err;
}

}  // namespace pw::win32

namespace pw::core {
namespace {

std::string Cannot(DWORD err) { return "cannot be written: " + win32::ErrorWords(err); }

// Why the file open on h is not one of the user's own to write; empty when
// it is.
std::string NotOwnFile(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return "not a regular file";
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) == 0) return Cannot(GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return "a symbolic link, not written";
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a folder";
    if (info.nNumberOfLinks > 1) return "a file with other names (hard links), not written";
    return {};
}

// What is at path, looked at without following it: empty when nothing is
// there or a file of the user's own is.
std::string LookBeforeWriting(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return {};
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "a symbolic link, not written";
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return "a folder";
    win32::Handle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return {};
    return NotOwnFile(h.get());
}

}  // namespace

std::FILE* OpenToWrite(const char* utf8path, std::string* why) {
    std::wstring path = win32::Wide(utf8path);
    if (path.empty()) {
        *why = "no file name";
        return nullptr;
    }
    *why = LookBeforeWriting(path);
    if (!why->empty()) return nullptr;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = Cannot(GetLastError());
        return nullptr;
    }
    // the name may have been swapped since: the handle is what counts
    *why = NotOwnFile(h);
    if (!why->empty()) {
        CloseHandle(h);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        *why = "cannot be written";
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
        *why = "cannot be written";
    }
    return file;
}

bool CutFile(std::FILE* file, std::uint64_t size, std::string* why) {
    std::fflush(file);
    if (_chsize_s(_fileno(file), static_cast<long long>(size)) != 0 ||
        _fseeki64(file, static_cast<long long>(size), SEEK_SET) != 0) {
        *why = "cannot be written";
        return false;
    }
    return true;
}

bool WriteWholeFile(const char* utf8path, const std::string& bytes, std::string* why) {
    std::wstring path = win32::Wide(utf8path);
    if (path.empty()) {
        *why = "no file name";
        return false;
    }
    *why = LookBeforeWriting(path);
    if (!why->empty()) return false;
    // a name of its own beside the old file, never one that is there
    std::wstring temp;
    win32::Handle h;
    DWORD err = ERROR_FILE_EXISTS;
    for (int i = 0; i < 100 && !h && err == ERROR_FILE_EXISTS; ++i) {
        temp = path + L".new-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
        h.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) err = GetLastError();
    }
    if (!h) {
        *why = Cannot(err);
        return false;
    }
    DWORD failed = win32::WriteAndMove(&h, temp, path, bytes);
    if (failed != 0) {
        *why = Cannot(failed);
        return false;
    }
    return true;
}

}  // namespace pw::core
