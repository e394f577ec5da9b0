// The Windows entry: a GUI program (no console window opens when it is
// started from Explorer), whose game is the game's own WinMain. Its result
// (0, or -1 when the window could not open or another copy runs) becomes the
// exit status, -1 as 255 as on Linux. This file sees no windows.h, whose
// WinMain is another function than the game's.
//
// DEPENDENCIES: the C runtime's wWinMain start-up (MinGW-w64, -municode).
// LIMITATIONS: the command line is not read: the game has no options.
#include "platform.h"

namespace pw::win32 {
void ConnectStderr();   // win32_platform.cpp
void FindDataFolder();  // win32_platform.cpp
}  // namespace pw::win32

extern "C" int __stdcall wWinMain(void*, void*, wchar_t*, int) {
    pw::win32::ConnectStderr();
    pw::win32::FindDataFolder();
    int result = WinMain(nullptr, nullptr, nullptr, 1);
    return result < 0 ? 255 : result;
}
