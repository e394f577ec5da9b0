// The recording platform's controls: what pinchwell-replay and the tests set
// before they call WinMain. The game never includes this.
#ifndef PINCHWELL_RECORDING_H
#define PINCHWELL_RECORDING_H

#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"

namespace pw::rec {

struct Options {
    unsigned int tick = 0;       // what GetTickCount returns
    long long frames = 600;      // frames that run before the window "closes"
    bool imagesmissing = false;  // every LoadImageFile fails
    bool initfails = false;      // PlatformInit returns -1
    // The key script, a demo's lines (demo.h): from each line's frame on
    // (counted from 1, the first pass through the loop) exactly its keys
    // (core::kDemoZ and the others) are held.
    std::vector<core::DemoLine> keys;
    // When set, asked at each frame's first message servicing for the keys
    // held from then on; it replaces the script.
    unsigned (*keysource)(long long frame) = nullptr;
    // Called after every FlipScreen, once its line is written.
    void (*onflip)(long long frame) = nullptr;
    std::FILE* log = stdout;  // null: nothing is written
};

// Parses a key script, which is a demo's format (platform/core/common/demo.h)
// with the tick line optional, into its lines. On failure returns false and
// says why (with the line number) in *error.
bool ParseKeyScript(const std::string& text, std::vector<core::DemoLine>* out, std::string* error);

// Takes effect for the next run of WinMain and resets the platform's own
// state (frame count, handles, keys).
void Configure(const Options& options);

// The frame now running (1 for the first pass through the loop).
long long CurrentFrame();

}  // namespace pw::rec

#endif
