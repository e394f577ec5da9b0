// The template's program: the cabinet's own (platform/entry/entry.h). A
// system whose command line is UTF-8 copies it as it is.
#include "entry.h"

int main(int argc, char** argv) { return pw::entry::RunCabinet(argc, argv); }
