// The keys as the game sees them, on every platform. Each source (a key of
// the keyboard, a controller) says what it holds; a game key is held while
// any source holds it. A press is also remembered, so that a tap shorter
// than a frame still reaches each place the game reads keys, once: the game
// services messages twice a frame and reads Escape after the first
// servicing and the crane's keys after the second, so a tap stays seen from
// the servicing that saw it up to, not including, the same servicing of the
// next frame.
//
// A demo (demo.h) is played here: while one plays, the crane's keys and the
// coin are the demo's, and only Escape of the player's own keys reaches the
// game (F2, F11 and Alt+Enter are the platform's, never the game's). A key
// going down is offered first to the cards over the cabinet (overlay.h),
// which may take it from the game. What
// the game saw at each servicing goes to the frame (frame.cpp), which
// counts the frames and keeps the demo's record.
#include "core.h"
#include "damage.h"
#include "demo.h"
#include "headless.h"
#include "overlay.h"
#include "platform.h"

#include <bitset>

namespace pw::core {
namespace {

struct Keys {
    std::bitset<kKeyCount> holds[kSourceCount];  // what each source holds
    std::bitset<kKeyCount> taken[kSourceCount];  // ... and a card over the cabinet took
    int holders[kKeyCount] = {};                 // how many sources hold each key
    bool pressed[kKeyCount] = {};
    long long pressframe[kKeyCount] = {};  // the frame whose servicing saw the press
    int pressservicing[kKeyCount] = {};    // and which of its servicings
    bool seen[kKeyCount] = {};             // what IsKeyDown reports
};
Keys keys;

bool Valid(int source, int key) {
    return source >= 0 && source < kSourceCount && key > 0 && key < kKeyCount;
}

void Hold(int source, int key) {
    if (keys.holds[source][key] || keys.taken[source][key]) return;
    keys.holds[source][key] = true;
    ++keys.holders[key];
    keys.pressed[key] = true;
    keys.pressframe[key] = FrameNow();
    keys.pressservicing[key] = ServicingNow();
}

void LetGo(int source, int key) {
    keys.taken[source][key] = false;
    if (!keys.holds[source][key]) return;
    keys.holds[source][key] = false;
    --keys.holders[key];
}

}  // namespace

void SourceKey(int source, int key, bool down) {
    if (!Valid(source, key)) return;
    if (down) {
        if (keys.holds[source][key] || keys.taken[source][key]) return;
        // the cards over the cabinet see it first (overlay.h)
        if (OfferKey(key)) {
            keys.taken[source][key] = true;
            return;
        }
        Hold(source, key);
    } else {
        LetGo(source, key);
    }
}

void ReleaseSource(int source) {
    if (source < 0 || source >= kSourceCount) return;
    for (int k = 1; k < kKeyCount; ++k) LetGo(source, k);
}

void KeyboardKey(int place, int label, bool down) {
    if (place <= 0 || place >= kKeyCount) return;
    if (!down) {
        // whatever the key held when it went down, even if the layout has
        // changed since
        ReleaseSource(place);
        return;
    }
    if (keys.holds[place][place] || keys.taken[place][place]) return;
    // F9: whole scales only, or the largest picture; the window is laid out
    // again and shown whole
    if (place == kWholeScalesKey) {
        SetWholeScalesOnly(!WholeScalesOnly());
        ShowWholeNextFrame();
    }
    // The cards over the cabinet see the key first (overlay.h), once for
    // the key whatever it holds, as the game key its label types when it
    // types one (the hall of fame's letters step on Z whatever the layout):
    // taken, it holds nothing for the game.
    if (OfferKey(label > 0 && label < kKeyCount ? label : place)) {
        keys.taken[place][place] = true;
        if (label > 0 && label < kKeyCount) keys.taken[place][label] = true;
        return;
    }
    Hold(place, place);
    if (label > 0 && label < kKeyCount) Hold(place, label);
}

void ForgetKeys() { keys = Keys{}; }

void KeyboardHeldNow(const bool* held, int count, const int* labels) {
    auto keep = [](int source, int key) {
        if (keys.holds[source][key] || keys.taken[source][key]) return;
        keys.holds[source][key] = true;
        ++keys.holders[key];
    };
    for (int place = 1; place < count && place < kKeyCount; ++place) {
        if (held[place]) {
            keep(place, place);
            int label = labels != nullptr ? labels[place] : 0;
            if (label > 0 && label < kKeyCount) keep(place, label);
        } else {
            ReleaseSource(place);
        }
    }
    for (bool& p : keys.pressed) p = false;
}

void BeginServicing() {
    // A tap is over once every servicing of a frame has seen it.
    long long frame = FrameNow();
    int servicing = ServicingNow();
    for (int k = 0; k < kKeyCount; ++k) {
        long long frames = frame - keys.pressframe[k];
        if (frames >= 2 || (frames == 1 && servicing >= keys.pressservicing[k]))
            keys.pressed[k] = false;
    }
}

void EndServicing() {
    for (int k = 0; k < kKeyCount; ++k) keys.seen[k] = keys.holders[k] > 0 || keys.pressed[k];
    unsigned game = 0;
    for (const GameKey& g : kGameKeys) {
        if (keys.seen[g.key]) game |= g.bit;
    }
    ServicingEnded(game);
}

void ForgetTaps() {
    for (int k = 0; k < kKeyCount; ++k) {
        keys.pressed[k] = false;
        keys.pressframe[k] = 0;
        keys.pressservicing[k] = 0;
    }
}

}  // namespace pw::core

int IsKeyDown(int key) {
    using namespace pw::core;
    if (Headless()) return HeadlessKey(key);
    if (key <= 0 || key >= kKeyCount) return 0;
    unsigned bit = GameKeyBit(key);
    if (DemoPlaying() && bit != 0) {
        bool demo = (DemoKeysAt(FrameNow()) & bit) != 0;
        return demo || (key == KEY_ESCAPE && keys.seen[key]) ? 1 : 0;
    }
    return keys.seen[key] ? 1 : 0;
}
