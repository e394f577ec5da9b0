// The Linux program: the cabinet's own (platform/entry/entry.h), on SDL.
#include "entry.h"

int main(int argc, char** argv) { return pw::entry::RunCabinet(argc, argv); }
