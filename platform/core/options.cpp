// The options of `pinchwell`, as --help lists them: the same on every
// desktop (Linux and Windows), whose main reads them before the game starts.
#include "core.h"

#include <cstring>

namespace pw::core {
namespace {

// Turns the command line into settings in the caller's Options, in one pass from left to right;
// the first help, version or bad argument ends the pass, and text goes only to the two streams
// passed in.
const char kUsage[] =
    "Usage: pinchwell [OPTION]...\n"
    "A claw machine: drop a coin, steer the crane, pinch a prize.\n"
    "\n"
    "  --scale N     show the game N times its size (1 to 8); without it, as\n"
    "                large as fits the screen comfortably\n"
    "  --fullscreen  start in full screen (F11 or Alt+Enter switches)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Keys: F5 coin, Z crane right, X lower the claw, Tab hurry the carry,\n"
    "Escape quit. A game controller: Start coin, right (pad or stick) crane\n"
    "right, down or A lower the claw, B or the right shoulder hurry, Back held\n"
    "a second quit.\n";

// A whole number from 1 to 8, nothing else.
bool ReadScale(const char* text, int* scale) {
    // The order of the tests matters: an empty text fails on its first character, so text[1] is
    // read only after a digit. "3" gives 3; "0", "9" and "12" are refused, and *scale keeps its
    // value.
    if (text == nullptr || text[0] < '1' || text[0] > '8' || text[1] != '\0') return false;
    *scale = text[0] - '0';
    return true;
}

}  // namespace

// Gives -1 when the arguments run out with nothing to stop for, 0 after help or version, 2 after a
// bad argument. Settings read before a stop stay in *options, and a later --scale replaces an
// earlier one.
int ReadOptions(int argc, char** argv, Options* options, std::FILE* out, std::FILE* err) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(kUsage, out);
            return 0;
        }
        if (std::strcmp(a, "--version") == 0) {
            std::fprintf(out, "pinchwell %s\n", PW_VERSION);
            return 0;
        }
        if (std::strcmp(a, "--fullscreen") == 0) {
            options->fullscreen = true;
            continue;
        }
        const char* value = nullptr;
        if (std::strcmp(a, "--scale") == 0) {
            // Steps i past the value so the loop does not read it as an option; with no argument
            // left, value stays null and ReadScale refuses it.
            value = i + 1 < argc ? argv[++i] : nullptr;
        } else if (std::strncmp(a, "--scale=", 8) == 0) {
            value = a + 8;
        } else {
            std::fprintf(err, "pinchwell: unknown option '%s' (see pinchwell --help)\n", a);
            return 2;
        }
        if (!ReadScale(value, &options->scale)) {
            std::fprintf(err, "pinchwell: --scale takes a whole number from 1 to 8, not '%s'\n",
                         value == nullptr ? "" : value);
            return 2;
        }
    }
    return -1;
}

}  // namespace pw::core
