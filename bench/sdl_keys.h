// Holding keys on the SDL platform the way a player does: key events in
// SDL's queue, read by the next ProcessWindowMessages.
#ifndef PINCHWELL_BENCH_SDL_KEYS_H
#define PINCHWELL_BENCH_SDL_KEYS_H

#include <SDL.h>

#include "recording.h"

namespace pw::bench {

// From the next frame on exactly `keys` (pw::rec key bits) are held.
inline void HoldSdlKeys(unsigned keys) {
    struct Key {
        unsigned bit;
        SDL_Scancode code;
    };
    static const Key kKeys[] = {
        {pw::rec::kEscape, SDL_SCANCODE_ESCAPE}, {pw::rec::kTab, SDL_SCANCODE_TAB},
        {pw::rec::kZ, SDL_SCANCODE_Z},           {pw::rec::kX, SDL_SCANCODE_X},
        {pw::rec::kF5, SDL_SCANCODE_F5},
    };
    static unsigned held = 0;
    for (const Key& k : kKeys) {
        bool down = (keys & k.bit) != 0;
        if (down == ((held & k.bit) != 0)) continue;
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = 0;
        e.key.keysym.scancode = k.code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(k.code);
        SDL_PushEvent(&e);
    }
    held = keys;
}

}  // namespace pw::bench

#endif
