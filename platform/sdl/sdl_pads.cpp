// sdl_pads.cpp -- game controllers through SDL's GameController API: its
// mapping database (and SDL_GAMECONTROLLERCONFIG, as SDL reads it) turns any
// known pad into the same buttons; each one plugged in gets a slot, and
// its state goes to the core, which holds the game's keys for it.
// Controllers are looked at only when SDL tells of a change (a button, an
// axis, a pad plugged in or pulled out), never polled.
//
// DEPENDENCIES: SDL2's GameController API and its mapping database.
// LIMITATIONS: as many pads as the core has slots (16); a pad SDL has no
// mapping for plays only once SDL_GAMECONTROLLERCONFIG gives it one; no
// rumble.
#include "core.h"
#include "sdl_internal.h"

#include <utility>

namespace pw::sdl {
namespace {

// One controller plugged in, as a key source of its own.
struct Controller {
    ControllerPtr pad;
    SDL_JoystickID id = -1;
    pw::core::PadState state;
};
Controller controllers[pw::core::kPadSlots];

int SlotOf(SDL_JoystickID id) {
    for (int slot = 0; slot < pw::core::kPadSlots; ++slot) {
        if (controllers[slot].pad && controllers[slot].id == id) return slot;
    }
    return -1;
}

float Axis(Sint16 value) { return value > 0 ? value / 32767.0f : value / 32768.0f; }

// Reads the whole controller afresh (plugged in, or given a new mapping).
void ReadController(int slot, std::int64_t now) {
    Controller& c = controllers[slot];
    SDL_GameController* g = c.pad.get();
    auto button = [g](SDL_GameControllerButton b) {
        return SDL_GameControllerGetButton(g, b) != 0;
    };
    pw::core::PadState& s = c.state;
    s.dpadright = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    s.dpaddown = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    s.south = button(SDL_CONTROLLER_BUTTON_A);
    s.east = button(SDL_CONTROLLER_BUTTON_B);
    s.rightshoulder = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    s.start = button(SDL_CONTROLLER_BUTTON_START);
    s.back = button(SDL_CONTROLLER_BUTTON_BACK);
    s.north = button(SDL_CONTROLLER_BUTTON_Y);
    s.guide = button(SDL_CONTROLLER_BUTTON_GUIDE);
    s.stickx = Axis(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_LEFTX));
    s.sticky = Axis(SDL_GameControllerGetAxis(g, SDL_CONTROLLER_AXIS_LEFTY));
    pw::core::PadUpdate(slot, s, now);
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
        c.state = pw::core::PadState{};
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
    pw::core::PadState& s = controllers[slot].state;
    bool down = b.state == SDL_PRESSED;
    switch (b.button) {
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: s.dpadright = down; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: s.dpaddown = down; break;
    case SDL_CONTROLLER_BUTTON_A: s.south = down; break;
    case SDL_CONTROLLER_BUTTON_B: s.east = down; break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: s.rightshoulder = down; break;
    case SDL_CONTROLLER_BUTTON_START: s.start = down; break;
    case SDL_CONTROLLER_BUTTON_BACK: s.back = down; break;
    case SDL_CONTROLLER_BUTTON_Y: s.north = down; break;
    case SDL_CONTROLLER_BUTTON_GUIDE: s.guide = down; break;
    default: return;
    }
    pw::core::PadUpdate(slot, s, now);
}

void ControllerAxis(const SDL_ControllerAxisEvent& a, std::int64_t now) {
    int slot = SlotOf(a.which);
    if (slot < 0) return;
    pw::core::PadState& s = controllers[slot].state;
    if (a.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        s.stickx = Axis(a.value);
    } else if (a.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        s.sticky = Axis(a.value);
    } else {
        return;
    }
    pw::core::PadUpdate(slot, s, now);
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
