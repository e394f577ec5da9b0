// sdl_pads.cpp -- game controllers through SDL's GameController API: its
// mapping database (and SDL_GAMECONTROLLERCONFIG, as SDL reads it) turns any
// known pad into the same buttons; each one plugged in gets a slot, and
// what is read of it goes to the core, which makes the game's keys of it.
// Controllers are looked at only when SDL tells of a change (a button, an
// axis, a pad plugged in or pulled out), never polled.
//
// DEPENDENCIES: SDL2's GameController API and its mapping database.
// LIMITATIONS: as many pads as the core has slots (16); a pad SDL has no
// mapping for plays only once SDL_GAMECONTROLLERCONFIG gives it one; no
// rumble.
#include "core.h"
#include "sdl_internal.h"

#include <iterator>
#include <utility>

namespace pw::sdl {
namespace {

// The game's buttons (core.h's PadButton, in its order) as SDL names them.
constexpr SDL_GameControllerButton kButtons[] = {
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_GUIDE,
};
static_assert(std::size(kButtons) == pw::core::kPadButtonCount, "each of the game's buttons");

// SDL's axes run from -32768 (left, up) to 32767 (right, down).
pw::core::PadAxis Axis(Sint16 value) { return {static_cast<double>(value), -32768, 32767}; }

// One controller plugged in, as a key source of its own.
struct Controller {
    ControllerPtr pad;
    SDL_JoystickID id = -1;
    pw::core::PadReading reading;
};
Controller controllers[pw::core::kPadSlots];

int SlotOf(SDL_JoystickID id) {
    for (int slot = 0; slot < pw::core::kPadSlots; ++slot) {
        if (controllers[slot].pad && controllers[slot].id == id) return slot;
    }
    return -1;
}

// Reads the whole controller afresh (plugged in, or given a new mapping).
void ReadController(int slot, std::int64_t now) {
    Controller& c = controllers[slot];
    SDL_GameController* g = c.pad.get();
    pw::core::PadReading& r = c.reading;
    for (int b = 0; b < pw::core::kPadButtonCount; ++b)
        r.buttons[b] = SDL_GameControllerGetButton(g, kButtons[b]) != 0;
    r.stickx = Axis(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_LEFTX));
    r.sticky = Axis(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_LEFTY));
    pw::core::PadUpdate(slot, pw::core::PadStateOf(r), now);
}

void ControllerAdded(int index, std::int64_t now) {
    ControllerPtr pad(SDL_GameControllerOpen(index));
    if (!pad) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.get()));
    if (SlotOf(id) >= 0) return;  // told twice; closing drops the second hold
    for (int slot = 0; slot < pw::core::kPadSlots; ++slot) {
        Controller& c = controllers[slot];
        if (c.pad) continue;
        c.pad = std::move(pad);
        c.id = id;
        c.reading = pw::core::PadReading{};
        ReadController(slot, now);
        return;
    }
}

void ControllerRemoved(SDL_JoystickID id) {
    int slot = SlotOf(id);
    if (slot < 0) return;
    pw::core::PadGone(slot);
    controllers[slot] = Controller{};
}

void ControllerButton(const SDL_ControllerButtonEvent& b, std::int64_t now) {
    int slot = SlotOf(b.which);
    if (slot < 0) return;
    // the event's own state, not the controller's now: a press let go
    // since still latches as a tap
    pw::core::PadReading& r = controllers[slot].reading;
    for (int i = 0; i < pw::core::kPadButtonCount; ++i) {
        if (kButtons[i] != b.button) continue;
        r.buttons[i] = b.state == SDL_PRESSED;
        pw::core::PadUpdate(slot, pw::core::PadStateOf(r), now);
        return;
    }
}

void ControllerAxis(const SDL_ControllerAxisEvent& a, std::int64_t now) {
    int slot = SlotOf(a.which);
    if (slot < 0) return;
    pw::core::PadReading& r = controllers[slot].reading;
    if (a.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        r.stickx = Axis(a.value);
    } else if (a.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        r.sticky = Axis(a.value);
    } else {
        return;
    }
    pw::core::PadUpdate(slot, pw::core::PadStateOf(r), now);
}

}  // namespace

void OpenControllers() {
    // Controllers are welcome but not needed: without them the keyboard
    // plays. They are read even while the window does not have the keyboard
    // (a bare X server may never give it), so that a button held across a
    // pause still counts as held; the game stands still meanwhile anyway.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void ControllerEvent(const SDL_Event& e, std::int64_t now) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: ControllerAdded(e.cdevice.which, now); break;
    case SDL_CONTROLLERDEVICEREMOVED: ControllerRemoved(e.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMAPPED: {
        int slot = SlotOf(e.cdevice.which);
        if (slot >= 0) ReadController(slot, now);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: ControllerButton(e.cbutton, now); break;
    case SDL_CONTROLLERAXISMOTION: ControllerAxis(e.caxis, now); break;
    default: break;
    }
}

void CloseControllers() {
    for (int slot = 0; slot < pw::core::kPadSlots; ++slot) {
        pw::core::PadGone(slot);
        controllers[slot] = Controller{};
    }
}

}  // namespace pw::sdl
