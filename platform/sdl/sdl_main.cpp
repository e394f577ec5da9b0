// The Linux entry: the game's own WinMain runs the whole program, and its
// result (0, or -1 when the window could not open) is the exit status.
#include "platform.h"

int main() { return WinMain(nullptr, nullptr, nullptr, 1); }
