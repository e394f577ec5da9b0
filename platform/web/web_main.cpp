// The browser's entry: the game's own WinMain runs the whole program. When
// it returns the page stays, showing that the game has ended.
#include "platform.h"

int main() { return WinMain(nullptr, nullptr, nullptr, 1) == 0 ? 0 : 255; }
