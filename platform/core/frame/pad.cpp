// Game controllers as the cabinet's keys, the same on every platform: each
// system reads its controllers its own way (SDL's events, XInput, the
// browser's Gamepad API) and hands each one's state here; each controller
// is a key source of its own, so a key is held while the keyboard or any
// controller holds it.
//
// The one-second Back is timed on the monotonic clock the platform passes
// in, not in frames: it is the player's second, and a late or stalled frame
// must not stretch it.
#include "core.h"
#include "newgame.h"
#include "overlay.h"
#include "platform.h"

namespace pw::core {
namespace {

struct Pad {
    bool present = false;
    PadState state;
    std::int64_t backsince = 0;  // when Back went down
};
Pad pads[kPadSlots];

// Holds exactly the keys the controller's state asks for. SourceKey only
// changes what differs, so calling this again and again is free.
void Apply(int slot, std::int64_t now) {
    const Pad& p = pads[slot];
    const PadState& s = p.state;
    int source = kPadSource + slot;
    SourceKey(source, KEY_Z, s.dpadright || s.stickx > kStickThreshold);
    SourceKey(source, KEY_X, s.dpaddown || s.sticky > kStickThreshold || s.south);
    SourceKey(source, KEY_TAB, s.east || s.rightshoulder);
    SourceKey(source, KEY_F5, s.start);
    SourceKey(source, KEY_ESCAPE, s.back && now - p.backsince >= kBackHold);
    // held a second unless the game is over: the New game rule times it
    SourceKey(source, kNewGameKey, s.north);
    SourceKey(source, kControlsKey, s.guide);
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kPadSlots; }

float Scaled(const PadAxis& a) {
    double v = a.value;
    if (v == 0) return 0;
    // the half of the travel the value is in: toward plus, or toward minus
    double s = (v > 0) == (a.plus > 0) ? v / a.plus : -(v / a.minus);
    if (s > 1) s = 1;
    if (s < -1) s = -1;
    return static_cast<float>(s);
}

}  // namespace

PadState PadStateOf(const PadReading& r) {
    PadState s;
    s.dpadright = r.buttons[kPadRight];
    s.dpaddown = r.buttons[kPadDown];
    s.south = r.buttons[kPadSouth];
    s.east = r.buttons[kPadEast];
    s.rightshoulder = r.buttons[kPadRightShoulder];
    s.start = r.buttons[kPadStart];
    s.back = r.buttons[kPadBack];
    s.north = r.buttons[kPadNorth];
    s.guide = r.buttons[kPadGuide];
    s.stickx = Scaled(r.stickx);
    s.sticky = Scaled(r.sticky);
    return s;
}

void PadUpdate(int slot, const PadState& state, std::int64_t now) {
    if (!ValidSlot(slot)) return;
    Pad& p = pads[slot];
    if (state.back && !(p.present && p.state.back)) p.backsince = now;
    // Back let go before it quits is a tap: the card of the controls
    if (!state.back && p.present && p.state.back && now - p.backsince < kBackHold) {
        SourceKey(kPadSource + slot, kControlsKey, true);
        SourceKey(kPadSource + slot, kControlsKey, state.guide);
    }
    p.present = true;
    p.state = state;
    Apply(slot, now);
}

void PadTick(std::int64_t now) {
    for (int slot = 0; slot < kPadSlots; ++slot) {
        if (pads[slot].present) Apply(slot, now);
    }
}

bool PadsInUse() {
    for (const Pad& p : pads) {
        if (p.present) return true;
    }
    return false;
}

void PadGone(int slot) {
    if (!ValidSlot(slot)) return;
    pads[slot] = Pad{};
    ReleaseSource(kPadSource + slot);
}

}  // namespace pw::core
