// The recording platform's controls: what pinchwell-replay and the tests set
// before they call WinMain. The game never includes this.
#ifndef PINCHWELL_RECORDING_H
#define PINCHWELL_RECORDING_H

#include <cstdio>
#include <string>
#include <vector>

namespace pw::rec {

// Bits of a held-key set.
enum : unsigned {
    kEscape = 1u << 0,
    kTab = 1u << 1,
    kZ = 1u << 2,
    kX = 1u << 3,
    kF5 = 1u << 4,
};

// From frame `frame` on (counted from 1, the first pass through the loop),
// exactly the keys in `keys` are held.
struct KeyLine {
    int frame;
    unsigned keys;
};

struct Options {
    unsigned int tick = 0;       // what GetTickCount returns
    long long frames = 600;      // frames that run before the window "closes"
    bool imagesmissing = false;  // every LoadImageFile fails
    bool initfails = false;      // PlatformInit returns -1
    std::vector<KeyLine> keys;   // the key script, in increasing frame order
    // When set, asked at each frame's first message servicing for the keys
    // held from then on; it replaces the script.
    unsigned (*keysource)(long long frame) = nullptr;
    // Called after every FlipScreen, once its line is written.
    void (*onflip)(long long frame) = nullptr;
    std::FILE* log = stdout;  // null: nothing is written
};

// Reads a key script, which is a demo's format (platform/core/common/demo.h):
// lines "FRAME KEYS" in increasing frame order, KEYS a comma-separated list
// of Escape, Tab, Z, X, F5, or "-" for none; blank lines and lines starting
// with '#' are ignored; a demo's "tick T" first line is allowed, and the
// first line holding Escape is the last. On failure returns false and says
// why (with the line number) in *error.
bool ReadKeyScript(const char* path, std::vector<KeyLine>* out, std::string* error);
bool ParseKeyScript(const std::string& text, std::vector<KeyLine>* out, std::string* error);

// A key script with what a demo adds: the tick it was seeded with and the
// frame it ends on.
struct KeyScript {
    std::vector<KeyLine> keys;
    bool hastick = false;
    unsigned int tick = 0;
    // The frame at whose top the game ends: the end line's, or for a demo
    // cut short the one after its last line. 0 for a key script with
    // neither a tick nor an end line.
    long long endframe = 0;
};
bool ReadKeyScript(const char* path, KeyScript* out, std::string* error);

// Takes effect for the next run of WinMain and resets the platform's own
// state (frame count, handles, keys).
void Configure(const Options& options);

// The frame now running (1 for the first pass through the loop).
long long CurrentFrame();

}  // namespace pw::rec

#endif
