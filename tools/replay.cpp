// pinchwell-replay: runs the game on the recording platform and prints every
// platform call it makes, one per line.
//
//   pinchwell-replay [--tick T] [--frames N] [--keys FILE] [--images-missing]
//                    [--init-fails] [--balls | --end-balls]
//
// --balls prints the balls after every frame; --end-balls prints nothing
// but the balls as the game left them (what a test aiming the crane asks).
//
// A key script that is a demo (pinchwell --record) carries its tick, used
// unless --tick is given, and its end, where the run stops unless --frames
// is given; so `pinchwell-replay --keys DEMO` replays the recorded game.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "game.h"
#include "demo.h"
#include "recording.h"

namespace {

void PrintBalls(long long) {
    for (int i = 0; i < 20; i++) {
        const Ball& b = ball[i];
        std::printf("ball %d %.17g %.17g %d %d %d %d %d %d\n", i, b.x, b.y, b.w, b.kind, b.face,
                    b.catchflag, b.getflag, b.holdflag);
    }
}

int Usage(const char* why) {
    std::fprintf(stderr,
                 "pinchwell-replay: %s\n"
                 "usage: pinchwell-replay [--tick T] [--frames N] [--keys FILE] "
                 "[--images-missing] [--init-fails] [--balls | --end-balls]\n",
                 why);
    return 2;
}

bool ReadNumber(const char* text, long long low, long long high, long long* out) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    pw::rec::Options options;
    bool tickgiven = false, framesgiven = false, endballs = false;
    pw::core::Demo script;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        bool more = i + 1 < argc;
        long long n = 0;
        if (arg == "--tick" && more) {
            if (!ReadNumber(argv[++i], 0, 4294967295LL, &n))
                return Usage("--tick takes 0 to 4294967295");
            options.tick = static_cast<unsigned int>(n);
            tickgiven = true;
        } else if (arg == "--frames" && more) {
            if (!ReadNumber(argv[++i], 0, 1000000000000LL, &n))
                return Usage("--frames takes a count of frames");
            options.frames = n;
            framesgiven = true;
        } else if (arg == "--keys" && more) {
            std::string error;
            if (!pw::core::ReadDemo(argv[++i], &script, &error)) {
                std::fprintf(stderr, "pinchwell-replay: %s: %s\n", argv[i], error.c_str());
                return 2;
            }
        } else if (arg == "--images-missing") {
            options.imagesmissing = true;
        } else if (arg == "--init-fails") {
            options.initfails = true;
        } else if (arg == "--balls") {
            options.onflip = PrintBalls;
        } else if (arg == "--end-balls") {
            endballs = true;
        } else {
            return Usage(("unknown or incomplete option " + arg).c_str());
        }
    }
    // A demo ends at the top of its end frame; a key script with neither a
    // tick nor an end line runs the frames asked for.
    bool demo = script.hastick || script.ended;
    if (demo && !framesgiven) options.frames = script.EndFrame() - 1;
    if (script.hastick && !tickgiven) options.tick = script.tick;
    options.keys = std::move(script.lines);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    if (endballs) options.log = nullptr;
    pw::rec::Configure(options);
    int result = WinMain(nullptr, nullptr, nullptr, 1);
    if (endballs) PrintBalls(0);
    std::fflush(stdout);
    return result & 255;
}
