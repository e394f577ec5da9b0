// The game's GetTickCount, apart from windows.h (which declares the
// system's function of the same name): the system's own count of
// milliseconds since it started.
//
// DEPENDENCIES: kernel32 (GetTickCount64, through win32_platform.cpp).
// LIMITATIONS: none; it wraps at 2^32 as the game expects.
#include "demo.h"
#include "platform.h"

namespace pw::win32 {
unsigned int SystemTicks();  // win32_platform.cpp
}

// (a recorded demo writes it down, a played one gives its own instead)
unsigned int GetTickCount(void) { return pw::core::GameTick(pw::win32::SystemTicks()); }
