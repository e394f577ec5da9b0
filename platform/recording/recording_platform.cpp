// The recording platform: no window, no sound. Every call the game makes is
// written as one line of text, keys come from a script, and the window
// "closes" after a set number of frames. pinchwell-replay and the tests run
// the unchanged game on it.
//
// DEPENDENCIES: the C++ standard library and the core's common part.
// LIMITATIONS: nothing is drawn or played; pictures always load (handles
// count up from 0) unless told to fail, and every text is "drawn".
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform.h"
#include "core.h"
#include "demo.h"
#include "recording.h"

namespace pw::rec {
namespace {

Options options;
long long flips = 0;    // FlipScreen calls so far
bool serviced = false;  // the loop-top servicing of this frame has run
bool closed = false;
unsigned held = 0;      // the game keys held, as bits
core::DemoSteps steps;  // through options.keys
int nexthandle = 0;
char utf8[core::kFormatLimit * 3];  // decoded text for the log

void Line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* fmt, ...) {
    if (!options.log) return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(options.log, fmt, args);
    va_end(args);
    std::fputc('\n', options.log);
}

// The text in UTF-8, in double quotes, with \ and " escaped.
const char* Quote(const char* cp932) {
    static char quoted[sizeof utf8 * 2 + 3];
    if (!options.log) return "";  // nothing is written: spare the decoding
    core::DecodeCp932(cp932, utf8, sizeof utf8);
    char* o = quoted;
    *o++ = '"';
    for (const char* p = utf8; *p; ++p) {
        if (*p == '\\' || *p == '"') *o++ = '\\';
        *o++ = *p;
    }
    *o++ = '"';
    *o = '\0';
    return quoted;
}

}  // namespace

bool ParseKeyScript(const std::string& text, std::vector<core::DemoLine>* out, std::string* error) {
    core::Demo demo;
    out->clear();
    if (!core::ParseDemo(text.data(), text.size(), &demo, error)) return false;
    *out = std::move(demo.lines);
    return true;
}

void Configure(const Options& o) {
    options = o;
    flips = 0;
    serviced = false;
    closed = false;
    held = 0;
    steps = core::DemoSteps{};
    nexthandle = 0;
}

long long CurrentFrame() { return flips + 1; }

}  // namespace pw::rec

using namespace pw::rec;
using pw::rec::options;

int ChangeWindowMode(int windowed) {
    Line("ChangeWindowMode %d", windowed);
    return 0;
}

int SetScreenMode(int width, int height, int colorbits, int refreshrate) {
    Line("SetScreenMode %d %d %d %d", width, height, colorbits, refreshrate);
    return 0;
}

int SetTitleText(const char* text) {
    Line("SetTitleText %s", Quote(text));
    return 0;
}

int PlatformInit(void) {
    Line("PlatformInit");
    return options.initfails ? -1 : 0;
}

int PlatformEnd(void) {
    Line("PlatformEnd");
    if (options.log) std::fflush(options.log);
    return 0;
}

int ProcessWindowMessages(void) {
    if (!serviced) {
        // the first servicing of a frame: the script's keys for this frame
        // take hold, and past the last frame the window is closed
        serviced = true;
        long long frame = flips + 1;
        if (frame > options.frames) closed = true;
        held = options.keysource ? options.keysource(frame) : steps.KeysAt(options.keys, frame);
    }
    return closed ? -1 : 0;
}

int SelectBackBuffer(void) {
    Line("SelectBackBuffer");
    return 0;
}

int ClearBackBuffer(void) {
    Line("ClearBackBuffer");
    return 0;
}

int FlipScreen(void) {
    Line("FlipScreen");
    long long frame = flips + 1;
    ++flips;
    serviced = false;
    if (options.onflip) options.onflip(frame);
    return 0;
}

int LoadImageFile(const char* path) {
    int handle = options.imagesmissing ? -1 : nexthandle++;
    Line("LoadImageFile %s %d", Quote(path), handle);
    return handle;
}

int DrawImageRect(int x, int y, int sx, int sy, int w, int h, int handle, int transparent,
                  int mirror) {
    Line("DrawImageRect %d %d %d %d %d %d %d %d %d", x, y, sx, sy, w, h, handle, transparent,
         mirror);
    return handle < 0 ? -1 : 0;
}

int DrawFilledBox(int x1, int y1, int x2, int y2, Color color, int fill) {
    Line("DrawFilledBox %d %d %d %d %06x %d", x1, y1, x2, y2, color & 0xffffffu, fill);
    return 0;
}

int DrawText(int x, int y, const char* text, Color color, Color edgecolor) {
    Line("DrawText %d %d %s %06x %u", x, y, Quote(text), color & 0xffffffu, edgecolor);
    return 0;
}

int DrawTextFormat(int x, int y, Color color, const char* format, int value) {
    char text[pw::core::kFormatLimit];
    pw::core::FormatOneInt(text, format, value);
    Line("DrawTextFormat %d %d %06x %s", x, y, color & 0xffffffu, Quote(text));
    return 0;
}

int IsKeyDown(int key) { return (held & pw::core::GameKeyBit(key)) != 0 ? 1 : 0; }

int PlayEffectFile(const char* path, int playtype) {
    Line("PlayEffectFile %s %d", Quote(path), playtype);
    return 0;
}

int PlayMusicFile(const char* path, int playtype) {
    Line("PlayMusicFile %s %d", Quote(path), playtype);
    return 0;
}

unsigned int GetTickCount(void) { return options.tick; }
