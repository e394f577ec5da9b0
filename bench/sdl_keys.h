// Holding keys on the SDL platform the way a player does: key events in
// SDL's queue, read by the next ProcessWindowMessages.
#ifndef PINCHWELL_BENCH_SDL_KEYS_H
#define PINCHWELL_BENCH_SDL_KEYS_H

#include <SDL.h>

#include <array>
#include <cstddef>
#include <iterator>

#include "game_keys.h"
#include "system.h"

namespace pw::bench {

// From the next frame on exactly `keys` (game key bits, game_keys.h) are
// held.
inline void HoldSdlKeys(unsigned keys) {
    using pw::core::kGameKeys;
    // each game key's SDL scan code: the one the core's key table places there
    using Codes = std::array<SDL_Scancode, std::size(kGameKeys)>;
    static const Codes codes = [] {
        Codes c{};
        for (std::size_t i = 0; i < std::size(kGameKeys); ++i) {
            for (int u = 0; u < SDL_NUM_SCANCODES; ++u) {
                if (pw::core::PlaceOfUsb(u) == kGameKeys[i].key) {
                    c[i] = static_cast<SDL_Scancode>(u);
                    break;
                }
            }
        }
        return c;
    }();
    static unsigned held = 0;
    for (std::size_t i = 0; i < std::size(kGameKeys); ++i) {
        unsigned bit = kGameKeys[i].bit;
        bool down = (keys & bit) != 0;
        if (down == ((held & bit) != 0)) continue;
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = 0;
        e.key.keysym.scancode = codes[i];
        e.key.keysym.sym = SDL_GetKeyFromScancode(codes[i]);
        SDL_PushEvent(&e);
    }
    held = keys;
}

}  // namespace pw::bench

#endif
