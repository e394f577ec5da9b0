// keytable.cpp -- the keyboard's keys by place, one table for every
// system: each key the cabinet knows by its PC scan code (the numbering
// platform.h's keys use, with 0x80 added for the keys beyond the main block
// as DirectInput numbers them), by its USB HID usage (what SDL's scancodes
// are) and by the browser's KeyboardEvent.code. Windows gives the scan code
// itself.
#include <cstring>

#include "core.h"
#include "platform.h"
#include "system.h"

namespace pw::core {
namespace {

// One key under its three numberings. No row has a pc of 0, which leaves 0 free to mean "no such
// key" in the lookups below. They return the first row that matches, so a usb or code value must
// stay unique in the table.
struct KeyPlace {
    int pc;
    int usb;
    const char* code;
};

// clang-format off
constexpr KeyPlace kPlaces[] = {
    {0x01, 0x29, "Escape"},
    {0x02, 0x1E, "Digit1"},
    {0x03, 0x1F, "Digit2"},
    {0x04, 0x20, "Digit3"},
    {0x05, 0x21, "Digit4"},
    {0x06, 0x22, "Digit5"},
    {0x07, 0x23, "Digit6"},
    {0x08, 0x24, "Digit7"},
    {0x09, 0x25, "Digit8"},
    {0x0A, 0x26, "Digit9"},
    {0x0B, 0x27, "Digit0"},
    {0x0C, 0x2D, "Minus"},
    {0x0D, 0x2E, "Equal"},
    {0x0E, 0x2A, "Backspace"},
    {0x0F, 0x2B, "Tab"},
    {0x10, 0x14, "KeyQ"},
    {0x11, 0x1A, "KeyW"},
    {0x12, 0x08, "KeyE"},
    {0x13, 0x15, "KeyR"},
    {0x14, 0x17, "KeyT"},
    {0x15, 0x1C, "KeyY"},
    {0x16, 0x18, "KeyU"},
    {0x17, 0x0C, "KeyI"},
    {0x18, 0x12, "KeyO"},
    {0x19, 0x13, "KeyP"},
    {0x1A, 0x2F, "BracketLeft"},
    {0x1B, 0x30, "BracketRight"},
    {0x1C, 0x28, "Enter"},
    {0x1D, 0xE0, "ControlLeft"},
    {0x1E, 0x04, "KeyA"},
    {0x1F, 0x16, "KeyS"},
    {0x20, 0x07, "KeyD"},
    {0x21, 0x09, "KeyF"},
    {0x22, 0x0A, "KeyG"},
    {0x23, 0x0B, "KeyH"},
    {0x24, 0x0D, "KeyJ"},
    {0x25, 0x0E, "KeyK"},
    {0x26, 0x0F, "KeyL"},
    {0x27, 0x33, "Semicolon"},
    {0x28, 0x34, "Quote"},
    {0x29, 0x35, "Backquote"},
    {0x2A, 0xE1, "ShiftLeft"},
    {0x2B, 0x31, "Backslash"},
    {0x2C, 0x1D, "KeyZ"},
    {0x2D, 0x1B, "KeyX"},
    {0x2E, 0x06, "KeyC"},
    {0x2F, 0x19, "KeyV"},
    {0x30, 0x05, "KeyB"},
    {0x31, 0x11, "KeyN"},
    {0x32, 0x10, "KeyM"},
    {0x33, 0x36, "Comma"},
    {0x34, 0x37, "Period"},
    {0x35, 0x38, "Slash"},
    {0x36, 0xE5, "ShiftRight"},
    {0x37, 0x55, "NumpadMultiply"},
    {0x38, 0xE2, "AltLeft"},
    {0x39, 0x2C, "Space"},
    {0x3A, 0x39, "CapsLock"},
    {0x3B, 0x3A, "F1"},
    {0x3C, 0x3B, "F2"},
    {0x3D, 0x3C, "F3"},
    {0x3E, 0x3D, "F4"},
    {0x3F, 0x3E, "F5"},
    {0x40, 0x3F, "F6"},
    {0x41, 0x40, "F7"},
    {0x42, 0x41, "F8"},
    {0x43, 0x42, "F9"},
    {0x44, 0x43, "F10"},
    {0x45, 0x53, "NumLock"},
    {0x46, 0x47, "ScrollLock"},
    {0x47, 0x5F, "Numpad7"},
    {0x48, 0x60, "Numpad8"},
    {0x49, 0x61, "Numpad9"},
    {0x4A, 0x56, "NumpadSubtract"},
    {0x4B, 0x5C, "Numpad4"},
    {0x4C, 0x5D, "Numpad5"},
    {0x4D, 0x5E, "Numpad6"},
    {0x4E, 0x57, "NumpadAdd"},
    {0x4F, 0x59, "Numpad1"},
    {0x50, 0x5A, "Numpad2"},
    {0x51, 0x5B, "Numpad3"},
    {0x52, 0x62, "Numpad0"},
    {0x53, 0x63, "NumpadDecimal"},
    {0x56, 0x64, "IntlBackslash"},
    {0x57, 0x44, "F11"},
    {0x58, 0x45, "F12"},
    {0x9C, 0x58, "NumpadEnter"},
    {0x9D, 0xE4, "ControlRight"},
    {0xB5, 0x54, "NumpadDivide"},
    {0xB8, 0xE6, "AltRight"},
    {0xC7, 0x4A, "Home"},
    {0xC8, 0x52, "ArrowUp"},
    {0xC9, 0x4B, "PageUp"},
    {0xCB, 0x50, "ArrowLeft"},
    {0xCD, 0x4F, "ArrowRight"},
    {0xCF, 0x4D, "End"},
    {0xD0, 0x51, "ArrowDown"},
    {0xD1, 0x4E, "PageDown"},
    {0xD2, 0x49, "Insert"},
    {0xD3, 0x4C, "Delete"},
};
// clang-format on

}  // namespace

// Walks the table from the top, so the order of the rows does not matter to the result. Usage 0x1D
// gives place 0x2C, and 0x58, the keypad's Enter, gives 0x9C. A usage without a row gives 0, a
// place KeyboardKey ignores.
int PlaceOfUsb(int usage) {
    for (const KeyPlace& k : kPlaces) {
        if (k.usb == usage) return k.pc;
    }
    return 0;
}

int PlaceOfCode(const char* code) {
    // strcmp must not be handed a null pointer, so a missing code counts as an unknown key.
    if (code == nullptr) return 0;
    for (const KeyPlace& k : kPlaces) {
        // The match is exact, case included: "KeyZ" gives 0x2C whatever letter the layout types
        // there, while "keyz" gives 0.
        if (std::strcmp(k.code, code) == 0) return k.pc;
    }
    return 0;
}

// Goes by the character typed, not the place, in either case so that Shift or Caps Lock changes
// nothing. On a German layout the key at place 0x15 types z, so it gives KEY_Z, and KeyboardKey
// can hold that beside the place. Any other character gives 0, and the key then holds its place
// alone.
int LabelKey(char32_t typed) {
    switch (typed) {
    case U'z':
    case U'Z': return KEY_Z;
    case U'x':
    case U'X': return KEY_X;
    default: return 0;
    }
}

// Takes a place in the PC numbering, so a USB usage or a browser code has to go through its lookup
// first. F11 counts with or without Alt; either Enter counts only with it, so a plain Enter stays
// an ordinary key.
bool TogglesFullScreen(int place, bool alt) {
    constexpr int kF11 = 0x57, kEnter = 0x1C, kPadEnter = 0x9C;
    return place == kF11 || (alt && (place == kEnter || place == kPadEnter));
}

}  // namespace pw::core
