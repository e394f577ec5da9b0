// The Windows entry: a GUI program (no console window opens when it is
// started from Explorer), whose game is the game's own WinMain. The command
// line comes first (the same options as on Linux; --help and --version
// answer on the console it was started from and exit). The game's result
// (0, or -1 when the window could not open or another copy runs) becomes the
// exit status, -1 as 255 as on Linux. This file sees no windows.h, whose
// WinMain is another function than the game's.
//
// A New game ends WinMain with the window kept open; the game's state is
// then put back as the program started and WinMain runs again.
//
// DEPENDENCIES: the C runtime's wWinMain start-up (MinGW-w64, -municode).
#include "fresh_cabinet.h"
#include "newgame.h"
#include "platform.h"

namespace pw::win32 {
void ConnectConsole();  // win32_platform.cpp
int ReadCommandLine();  // win32_platform.cpp
void FindDataFolder();  // win32_platform.cpp
}  // namespace pw::win32

extern "C" int __stdcall wWinMain(void*, void*, wchar_t*, int) {
    pw::win32::ConnectConsole();
    int status = pw::win32::ReadCommandLine();
    if (status >= 0) return status;
    pw::win32::FindDataFolder();
    pw::fresh::KeepStartingState();
    pw::core::SetGameOverTest(pw::fresh::GameIsOver);
    for (;;) {
        int result = WinMain(nullptr, nullptr, nullptr, 1);
        if (result != 0 || !pw::core::NewGameWanted()) return result < 0 ? 255 : result;
        pw::fresh::RestoreStartingState();
        pw::core::BeginNewGame();
    }
}
