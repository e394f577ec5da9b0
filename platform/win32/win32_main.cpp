// The Windows program: the cabinet's own (platform/entry/entry.h), as a GUI
// program (no console window opens when it is started from Explorer;
// --help and --version answer on the console it was started from). This
// file sees no windows.h, whose WinMain is another function than the
// game's.
//
// DEPENDENCIES: the C runtime's wWinMain start-up (MinGW-w64, -municode).
#include "entry.h"

namespace pw::win32 {
char** CommandLine(int* argc);  // win32_platform.cpp
}  // namespace pw::win32

extern "C" int __stdcall wWinMain(void*, void*, wchar_t*, int) {
    int argc = 0;
    char** argv = pw::win32::CommandLine(&argc);
    return pw::entry::RunCabinet(argc, argv);
}
