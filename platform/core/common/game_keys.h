// game_keys.h -- the five keys the game reads, once for every platform: each
// by its platform.h number (its PC scan code), the bit a set of held keys
// keeps it as (a demo's line, the recording platform's key script, what the
// keys' servicing hands a recorded demo) and the name a demo writes it with.
//
// Shared by every platform (the common part), the recording one included.
// Never included by the game.
#ifndef PINCHWELL_CORE_GAME_KEYS_H
#define PINCHWELL_CORE_GAME_KEYS_H

#include "platform.h"

namespace pw::core {

constexpr unsigned kDemoEscape = 1u << 0;
constexpr unsigned kDemoTab = 1u << 1;
constexpr unsigned kDemoZ = 1u << 2;
constexpr unsigned kDemoX = 1u << 3;
constexpr unsigned kDemoF5 = 1u << 4;

struct GameKey {
    int key;           // KEY_ESCAPE and the others
    unsigned bit;      // kDemoEscape and the others
    const char* name;  // as a demo names it
};
// In the order a demo lists them on a line.
inline constexpr GameKey kGameKeys[] = {
    {KEY_ESCAPE, kDemoEscape, "Escape"},
    {KEY_TAB, kDemoTab, "Tab"},
    {KEY_Z, kDemoZ, "Z"},
    {KEY_X, kDemoX, "X"},
    {KEY_F5, kDemoF5, "F5"},
};

// The bit of the game key numbered key; 0 for a key the game never reads.
constexpr unsigned GameKeyBit(int key) {
    for (const GameKey& g : kGameKeys) {
        if (g.key == key) return g.bit;
    }
    return 0;
}

}  // namespace pw::core

#endif
