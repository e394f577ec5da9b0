// win32_kept.cpp -- the hall of fame kept on Windows (system.h, section 8):
// one file, %APPDATA%\Pinchwell\hall-of-fame, changed under a lock on
// hall-of-fame.lock beside it (LockFileEx), so that two copies of the
// program (a game and a --import) never interleave their changes, and
// replaced whole: the new table is written to hall-of-fame.new, flushed to
// the disk and moved over the old one (MoveFileEx, write-through), so that
// a crash, a kill or a full disk at any moment leaves the old table or the
// new one. What cannot be trusted is moved aside
// (hall-of-fame.set-aside-N), never deleted.
//
// DEPENDENCIES: kernel32, shell32 (the roaming application data folder).
// LIMITATIONS: the folders on the way to the table are the player's to
// trust (a junction among them is followed); the table itself is never
// read or written through a link.
#include "files.h"
#include "system.h"
#include "win32_internal.h"

#include <shlobj.h>

#include <cstdint>

namespace pw::core {
namespace {

constexpr wchar_t kName[] = L"hall-of-fame";

// %APPDATA%\Pinchwell; empty (with why) when Windows names no such folder.
std::wstring Folder(std::string* why) {
    wchar_t* path = nullptr;
    std::wstring folder;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path) == S_OK && path != nullptr)
        folder = std::wstring(path) + L"\\Pinchwell";
    if (path != nullptr) CoTaskMemFree(path);
    if (folder.empty()) *why = "no application data folder to keep the hall of fame in";
    return folder;
}

std::wstring In(const std::wstring& folder, const wchar_t* name) { return folder + L"\\" + name; }

// The folder, made where it is missing; false with why when a file stands
// in its way.
bool MakeFolder(const std::wstring& folder, std::string* why) {
    DWORD a = GetFileAttributesW(folder.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
        *why = win32::Utf8(folder.c_str()) + " is not a folder";
        return false;
    }
    if (CreateDirectoryW(folder.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    *why = "cannot make " + win32::Utf8(folder.c_str()) + ": " + win32::ErrorWords(GetLastError());
    return false;
}

ReadResult ReadAt(const std::wstring& folder, std::uint64_t limit,
                  std::vector<unsigned char>* bytes, std::string* why) {
    bytes->clear();
    DWORD a = GetFileAttributesW(folder.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return ReadResult::kMissing;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *why = win32::Utf8(folder.c_str()) + " is not a folder";
        return ReadResult::kNoFolder;
    }
    std::wstring path = In(folder, kName);
    a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return ReadResult::kMissing;
        *why = "cannot be read: " + win32::ErrorWords(err);
        return ReadResult::kBroken;
    }
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *why = "a symbolic link, not written";
        return ReadResult::kBroken;
    }
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *why = "a folder";
        return ReadResult::kBroken;
    }
    win32::Handle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f) {
        *why = "cannot be read: " + win32::ErrorWords(GetLastError());
        return ReadResult::kBroken;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    if (GetFileType(f.get()) != FILE_TYPE_DISK || GetFileInformationByHandle(f.get(), &info) == 0 ||
        GetFileSizeEx(f.get(), &size) == 0) {
        *why = "not a regular file";
        return ReadResult::kBroken;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1) {
        *why = info.nNumberOfLinks > 1 ? "a file with other names (hard links), not written"
                                       : "a symbolic link, not written";
        return ReadResult::kBroken;
    }
    if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
        *why = "larger than the " + std::to_string(limit >> 20) + " MiB a hall of fame may have";
        return ReadResult::kBroken;
    }
    bytes->resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes->size()) {
        DWORD got = 0;
        DWORD want = static_cast<DWORD>(bytes->size() - done);
        if (ReadFile(f.get(), bytes->data() + done, want, &got, nullptr) == 0) {
            *why = "cannot be read: " + win32::ErrorWords(GetLastError());
            bytes->clear();
            return ReadResult::kBroken;
        }
        if (got == 0) break;
        done += got;
    }
    bytes->resize(done);
    return ReadResult::kRead;
}

bool SetAside(const std::wstring& folder, std::string* aside, std::string* why) {
    std::wstring path = In(folder, kName);
    for (int n = 1; n < 1000; ++n) {
        std::wstring to = path + L".set-aside-" + std::to_wstring(n);
        if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (MoveFileExW(path.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
            *why = "cannot be set aside: " + win32::ErrorWords(GetLastError());
            return false;
        }
        *aside = win32::Utf8(to.c_str());
        return true;
    }
    *why = "cannot be set aside: a thousand tables are set aside already";
    return false;
}

bool Replace(const std::wstring& folder, const std::string& text, std::string* why) {
    std::wstring path = In(folder, kName);
    std::wstring temp = path + L".new";
    // one left by a save that was cut short (under the lock, no copy is
    // writing it now)
    DeleteFileW(temp.c_str());
    win32::Handle f(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD err = f ? win32::WriteAndMove(&f, temp, path, text) : GetLastError();
    if (err != 0) *why = "cannot be written: " + win32::ErrorWords(err);
    return err == 0;
}

}  // namespace

std::string KeptPlace(std::string* why) {
    std::wstring folder = Folder(why);
    return folder.empty() ? std::string() : win32::Utf8(In(folder, kName).c_str());
}

ReadResult ReadKept(std::uint64_t limit, std::vector<unsigned char>* bytes, std::string* why) {
    std::wstring folder = Folder(why);
    if (folder.empty()) return ReadResult::kNoFolder;
    return ReadAt(folder, limit, bytes, why);
}

void ChangeKept(KeptChange* change) {
    std::string why;
    std::wstring folder = Folder(&why);
    std::vector<unsigned char> bytes;
    std::string out, aside;
    bool setaside = false;
    win32::Handle lock;
    OVERLAPPED whole{};
    ReadResult found = ReadResult::kNoFolder;
    if (!folder.empty() && MakeFolder(folder, &why)) {
        lock.reset(CreateFileW(In(folder, L"hall-of-fame.lock").c_str(),
                               GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        // a lock that cannot be had leaves the change unguarded, not undone
        if (lock) LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole);
        found = ReadAt(folder, change->Limit(), &bytes, &why);
    }
    if (!change->Apply(found, bytes, why, &out, &setaside)) {
        change->Done(false, "", why);
        delete change;
        return;
    }
    why.clear();
    bool kept = (!setaside || SetAside(folder, &aside, &why)) && Replace(folder, out, &why);
    if (lock) UnlockFileEx(lock.get(), 0, 1, 0, &whole);
    change->Done(kept, aside, why);
    delete change;
}

}  // namespace pw::core
