// Asset files on Windows: read whole through the wide file API (the game's
// paths hold Japanese names, which the C library's narrow calls would read
// in the system's own code page), and only when they are regular files on
// a disk, so a device name or a pipe in Data/ cannot block the game.
//
// DEPENDENCIES: kernel32.
// LIMITATIONS: a file is read whole, up to 256 MiB. The core still reads
// pictures itself through the C library (their names are plain ASCII).
#include "win32_internal.h"

#include <algorithm>
#include <new>

namespace pw::win32 {

// No asset of the cabinet comes near this; a larger file is not one.
constexpr LONGLONG kLargest = LONGLONG{1} << 28;

unsigned int SystemTicks() { return static_cast<unsigned int>(::GetTickCount64()); }

bool ReadWholeFile(const char* utf8path, std::vector<unsigned char>* out) {
    out->clear();
    std::wstring path = Wide(utf8path);
    if (path.empty()) return false;
    // a folder, or nothing there: refused before anything is opened
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    // CON, NUL, a COM port or a named pipe open too: only a disk file is read
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.get(), &size) == 0 || size.QuadPart < 0 ||
        size.QuadPart > kLargest)
        return false;
    try {
        out->resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t done = 0;
    while (done < out->size()) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(out->size() - done, 1u << 24));
        DWORD got = 0;
        if (ReadFile(file.get(), out->data() + done, want, &got, nullptr) == 0 || got == 0) {
            out->clear();
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace pw::win32
