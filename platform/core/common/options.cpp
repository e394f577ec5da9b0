// The options of `pinchwell`, as --help lists them: the same on every
// desktop (Linux and Windows), whose main reads them before the game starts.
#include "core.h"

#include <cstring>
#include <string>

#include "demo.h"

namespace pw::core {
namespace {

// Turns the command line into an Options and starts the demo those options ask for. ReadOptions
// walks argv once, handing values to small readers that accept or refuse them, then checks the
// collected options against one another, so the order of the arguments does not affect those
// checks. StartDemo is meant for the Options this leaves behind, and relies on record and play not
// both being set. Both return -1 to carry on and any other value as an exit status.
const char kUsage[] =
    "Usage: pinchwell [OPTION]...\n"
    "A claw machine: drop a coin, steer the crane, pinch a prize.\n"
    "\n"
    "  --scale N     open the window at exactly N times the game's size (1 to\n"
    "                8); without it, as large as fits the screen comfortably\n"
    "  --whole-scales  show the game at whole scales only, every pixel an exact\n"
    "                square (F9 switches)\n"
    "  --fullscreen  start in full screen (F11 or Alt+Enter switches)\n"
    "  --record FILE write the game to FILE as a demo, as it goes\n"
    "  --play FILE   play the demo in FILE at the game's pace; the keys do\n"
    "                nothing but Escape (quit), F11 and New game\n"
    "  --fast        with --play: as fast as the machine can, showing only the\n"
    "                last frame, then print the frames run and how many a second\n"
    "  --verify FILE replay the demo in FILE without a window and print its score\n"
    "                and frames; status 0 when it ends as it claims, 1 when it\n"
    "                does not (and why), 2 when it is not a demo\n"
    "  --scores      print the hall of fame: the ten best games, and where it is kept\n"
    "  --play-entry N  play the game of the hall of fame's entry N, as --play does\n"
    "  --export FILE write the hall of fame and its games to FILE\n"
    "  --import FILE take the proven games of a file --export wrote into the table\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Keys: F5 coin, Z crane right, X lower the claw, Tab hurry the carry,\n"
    "F2 held a second new game (once the result has been shown, a press),\n"
    "F1 the card of the controls, F9 whole scales only or not, Escape quit.\n"
    "A game controller: Start coin, right (pad or stick) crane right, down or\n"
    "A lower the claw, B or the right shoulder hurry, Y held a second new\n"
    "game, Back tapped (or the guide button) the card, Back held a second quit.\n"
    "\n"
    "A demo is text: what it was played with, \"tick T\", \"FRAME KEYS\" lines\n"
    "and what it came to; pinchwell-replay --keys FILE replays it without a\n"
    "window. A demo records one game: a new game is not recorded. A game whose\n"
    "score is among the ten best asks for initials and is kept with its demo.\n";

// A whole number from 1 to 8, nothing else.
bool ReadScale(const char* text, int* scale) {
    // The tests run left to right and stop at the first that holds, so an empty string fails at
    // text[0] and text[1] is never read past its end. "3" gives 3; "0", "9", "10" and "3x" are
    // refused, and *scale keeps its old value.
    if (text == nullptr || text[0] < '1' || text[0] > '8' || text[1] != '\0') return false;
    *scale = text[0] - '0';
    return true;
}

// The options that name a file: "record" for --record or --record=...,
// and likewise the others; null for any other option.
const char* FileOption(const char* a) {
    for (const char* name : {"record", "play", "verify", "export", "import"}) {
        std::size_t n = std::strlen(name);
        // The character after the name must end the argument or be '='. Without that test
        // "--play-entry" would match "play" here, since its first six characters are "--play", and
        // would never reach its own branch in ReadOptions.
        if (std::strncmp(a, "--", 2) == 0 && std::strncmp(a + 2, name, n) == 0 &&
            (a[2 + n] == '\0' || a[2 + n] == '='))
            return name;
    }
    return nullptr;
}

// The value after --name, or after --name=.
const char* FileValue(int argc, char** argv, int* i, const char* name) {
    // Valid only when argv[*i] is already known to start with "--" and name. For "--record=a" the
    // offset is 2 + 6 = 8, where the '=' stands; for plain "--record" it is the terminating null.
    const char* a = argv[*i] + 2 + std::strlen(name);
    if (*a == '=') return a + 1;
    // Stepping the caller's index consumes the value, so the loop does not read it again as an
    // option. The next argument is taken whatever it looks like: "--record --fast" names a file
    // "--fast". With no argument left the index stays put and the result is null.
    return *i + 1 < argc ? argv[++*i] : nullptr;
}

// Returns a reference to the member itself, so that the caller can assign through it. A name not
// tested here falls through to importfrom, so a name added to FileOption's list needs its own line
// here too.
const char*& FileOf(Options* o, const char* name) {
    if (std::strcmp(name, "record") == 0) return o->record;
    if (std::strcmp(name, "play") == 0) return o->play;
    if (std::strcmp(name, "verify") == 0) return o->verify;
    if (std::strcmp(name, "export") == 0) return o->exportto;
    return o->importfrom;
}

// An entry's number: 1 to 10.
bool ReadEntry(const char* text, int* n) {
    if (text == nullptr || text[0] < '1' || text[0] > '9') return false;
    if (text[1] == '\0') {
        *n = text[0] - '0';
        return true;
    }
    // Ten is the one entry with two digits, so it is compared whole; "01", "11" and "1x" all end
    // up refused.
    if (std::strcmp(text, "10") == 0) {
        *n = 10;
        return true;
    }
    return false;
}

}  // namespace

// Options are stored as they are met, so a repeated one keeps its last value: "--scale 2 --scale
// 3" leaves 3. *options should come in with its defaults, because the checks after the loop cannot
// tell a value set earlier from one given in argv. The file names point into argv, which must
// outlive *options.
int ReadOptions(int argc, char** argv, Options* options, std::FILE* out, std::FILE* err) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // Answers at once, so later arguments go unread and the checks after the loop are skipped;
        // a bad option standing earlier has already returned 2.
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
        if (std::strcmp(a, "--whole-scales") == 0) {
            options->wholescales = true;
            continue;
        }
        if (std::strcmp(a, "--fast") == 0) {
            options->fast = true;
            continue;
        }
        if (std::strcmp(a, "--scores") == 0) {
            options->scores = true;
            continue;
        }
        const char* value = nullptr;
        if (const char* name = FileOption(a)) {
            const char* file = FileValue(argc, argv, &i, name);
            // Null means nothing followed the option; an empty string comes from "--record=" or an
            // empty argument.
            if (file == nullptr || file[0] == '\0') {
                std::fprintf(err, "pinchwell: --%s takes a file name\n", name);
                return 2;
            }
            FileOf(options, name) = file;
            continue;
        }
        if (std::strcmp(a, "--play-entry") == 0 || std::strncmp(a, "--play-entry=", 13) == 0) {
            const char* n = FileValue(argc, argv, &i, "play-entry");
            // ReadEntry stores only 1 to 10, which leaves 0 free to mean that no entry was asked
            // for.
            if (!ReadEntry(n, &options->playentry)) {
                std::fprintf(err, "pinchwell: --play-entry takes an entry from 1 to 10, not '%s'\n",
                             n == nullptr ? "" : n);
                return 2;
            }
            continue;
        }
        if (std::strcmp(a, "--scale") == 0) {
            // A missing value stays null, which ReadScale refuses, so it shares the error below
            // with a malformed one.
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
    // one thing at a time: a game recorded, a demo played, or one of the
    // hall of fame's commands
    const struct {
        bool given;
        const char* name;
    } things[] = {
        {options->record != nullptr, "--record"},
        {options->play != nullptr, "--play"},
        {options->playentry != 0, "--play-entry"},
        {options->verify != nullptr, "--verify"},
        {options->scores, "--scores"},
        {options->exportto != nullptr, "--export"},
        {options->importfrom != nullptr, "--import"},
    };
    const char* first = nullptr;
    for (const auto& t : things) {
        if (!t.given) continue;
        // The pair is named in the table's order, not the command line's: "--play a --record b"
        // reports --record and --play. The same option given twice fills one row and is no
        // conflict.
        if (first != nullptr) {
            std::fprintf(err, "pinchwell: %s and %s do not go together\n", first, t.name);
            return 2;
        }
        first = t.name;
    }
    // Checked after the loop so that --fast may stand before or after the option it goes with.
    if (options->fast && options->play == nullptr && options->playentry == 0) {
        std::fprintf(err, "pinchwell: --fast plays a demo: use it with --play FILE\n");
        return 2;
    }
    return -1;
}

// Having neither file is no error: the result is -1 and nothing is opened. That also holds for
// --play-entry, which is not looked at here.
int StartDemo(const Options& options, std::FILE* err) {
    const char* path = options.record != nullptr ? options.record : options.play;
    if (path == nullptr) return -1;
    std::string why;
    bool ok = options.record != nullptr ? StartRecording(path, &why)
                                        : StartPlaying(path, options.fast, &why);
    if (ok) return -1;
    std::fprintf(err, "pinchwell: %s: %s\n", path, why.c_str());
    return 2;
}

}  // namespace pw::core
