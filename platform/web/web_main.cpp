// The browser's program: the cabinet's own (platform/entry/entry.h). When
// it returns the page stays, showing that the game has ended.
#include "entry.h"

int main(int argc, char** argv) { return pw::entry::RunCabinet(argc, argv); }
