// fresh_cabinet.cpp -- see fresh_cabinet.h.
#include "fresh_cabinet.h"

#include <cstring>
#include <type_traits>

#include "game.h"

namespace pw::fresh {
namespace {

// Each global of game.h, by the name it is declared with. A macro: the name
// must be written once, both as the variable and as its text.
#define PW_GLOBAL(g) \
    Global { #g, static_cast < void*>(&(g)), sizeof(g) }

// Copied as bytes: each is plain data.
static_assert(std::is_trivially_copyable_v<Ball>);

constexpr Global kGlobals[] = {
    PW_GLOBAL(ball),         PW_GLOBAL(ballrow),     PW_GLOBAL(bgimage),    PW_GLOBAL(digitimage),
    PW_GLOBAL(catcherimage), PW_GLOBAL(ballimage),   PW_GLOBAL(scroll),     PW_GLOBAL(coin),
    PW_GLOBAL(credit),       PW_GLOBAL(prevf5),      PW_GLOBAL(guidestate), PW_GLOBAL(guidecount),
    PW_GLOBAL(prevhold),     PW_GLOBAL(catchlist),   PW_GLOBAL(wonflag),    PW_GLOBAL(holeflag),
    PW_GLOBAL(boxflag),      PW_GLOBAL(resultcount), PW_GLOBAL(score),
};

#undef PW_GLOBAL

constexpr std::size_t Total() {
    std::size_t total = 0;
    for (const Global& g : kGlobals) total += g.size;
    return total;
}

// The starting values, all globals one after the other. Plain storage, so
// that it is there before any constructor runs: the entry may keep the
// state from anywhere, a test even before main.
unsigned char kept[Total()];
bool haskept = false;

}  // namespace

void KeepStartingState() {
    if (haskept) return;
    unsigned char* at = kept;
    for (const Global& g : kGlobals) {
        std::memcpy(at, g.address, g.size);
        at += g.size;
    }
    haskept = true;
}

void RestoreStartingState() {
    if (!haskept) return;
    const unsigned char* at = kept;
    for (const Global& g : kGlobals) {
        std::memcpy(g.address, at, g.size);
        at += g.size;
    }
}

bool GameIsOver() { return coin == 0 && credit == 0 && scroll == 0; }

long long ScoreOfGame() {
    if (!GameIsOver()) return 0;
    // the result's own tally (result.cpp): every ball that counts, by kind
    long long total = 0;
    for (const Ball& b : ball) {
        if (b.getflag == 1) total += b.kind == 0 ? 1000 : 10000;
    }
    return total;
}

std::size_t StateSize() { return Total(); }

void CopyState(unsigned char* to) {
    for (const Global& g : kGlobals) {
        std::memcpy(to, g.address, g.size);
        to += g.size;
    }
}

void PutState(const unsigned char* from) {
    for (const Global& g : kGlobals) {
        std::memcpy(g.address, from, g.size);
        from += g.size;
    }
}

const Global* Globals(std::size_t* count) {
    *count = sizeof kGlobals / sizeof kGlobals[0];
    return kGlobals;
}

}  // namespace pw::fresh
