// win32_pad.cpp -- game controllers on Windows through XInput, which is
// looked for when the game starts (xinput1_4 on Windows 8 and later,
// xinput1_3 or xinput9_1_0 before; a system without any has no
// controllers, which is normal). Each of the four slots is a source of the
// core's keys, mapped as on the other platforms: the crane's keys on the
// D-pad and the left stick, A, B, the right shoulder, Start, and Back held
// for a second to quit.
//
// DEPENDENCIES: an XInput DLL, loaded at run time.
// LIMITATIONS: XInput's four controllers only (DirectInput-only pads are
// not read); no rumble.
#include "core.h"
#include "win32_internal.h"
#include "win32_testing.h"

#include <xinput.h>

#include <iterator>

namespace pw::win32 {
namespace {

constexpr int kSlots = 4;
static_assert(kSlots <= core::kPadSlots, "every XInput slot is one of the core's");
// An empty slot is slow to ask about: it is looked at once a second.
constexpr std::int64_t kEmptySlotLook = core::kSecond;

using GetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

// XInput's library is loaded once and never let go: it keeps a thread of its
// own for the devices, which may still run as the library is freed, and it
// then runs where the library's code was and takes the game down as it
// quits (seen under wine: an unhandled page fault inside xinput1_4's code).
HMODULE library = nullptr;

struct Pads {
    GetStateFn getstate = nullptr;
    bool connected[kSlots] = {};
    std::int64_t nextlook[kSlots] = {};
};
Pads pads;

// The game's buttons (core.h's PadButton, in its order) as XInput's bits.
// XInput gives no guide button: its bit is none.
constexpr WORD kButtons[] = {
    XINPUT_GAMEPAD_DPAD_RIGHT,
    XINPUT_GAMEPAD_DPAD_DOWN,
    XINPUT_GAMEPAD_A,
    XINPUT_GAMEPAD_B,
    XINPUT_GAMEPAD_RIGHT_SHOULDER,
    XINPUT_GAMEPAD_START,
    XINPUT_GAMEPAD_BACK,
    XINPUT_GAMEPAD_Y,
    0,
};
static_assert(std::size(kButtons) == core::kPadButtonCount, "each of the game's buttons");

// A controller's state as the core reads every system's: the core holds
// the game keys it maps to. XInput's stick runs from -32768 to 32767, up
// positive.
void MapPad(int slot, const XINPUT_GAMEPAD& g, std::int64_t now) {
    core::PadReading r;
    for (int b = 0; b < core::kPadButtonCount; ++b) r.buttons[b] = (g.wButtons & kButtons[b]) != 0;
    r.stickx = {static_cast<double>(g.sThumbLX), -32768, 32767};
    r.sticky = {static_cast<double>(g.sThumbLY), 32767, -32768};
    core::PadUpdate(slot, core::PadStateOf(r), now);
}

}  // namespace

void OpenPads() {
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
        if (library != nullptr) break;
        library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (library == nullptr) return;
    pads.getstate = reinterpret_cast<GetStateFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "XInputGetState")));
}

void ClosePads() {
    for (int slot = 0; slot < kSlots; ++slot) core::PadGone(slot);
    pads = Pads{};
}

void MapPadState(int slot, unsigned buttons, int lx, int ly, long long now) {
    if (slot < 0 || slot >= kSlots) return;
    XINPUT_GAMEPAD g{};
    g.wButtons = static_cast<WORD>(buttons);
    g.sThumbLX = static_cast<SHORT>(lx);
    g.sThumbLY = static_cast<SHORT>(ly);
    MapPad(slot, g, now);
    core::PadTick(now);
}

void PollPads(std::int64_t now) {
    if (pads.getstate == nullptr) return;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!pads.connected[slot] && now < pads.nextlook[slot]) continue;
        XINPUT_STATE state{};
        bool there = pads.getstate(static_cast<DWORD>(slot), &state) == ERROR_SUCCESS;
        if (!there) {
            // pulled out: what it held is let go
            if (pads.connected[slot]) core::PadGone(slot);
            pads.connected[slot] = false;
            pads.nextlook[slot] = now + kEmptySlotLook;
            continue;
        }
        pads.connected[slot] = true;
        MapPad(slot, state.Gamepad, now);
    }
}

}  // namespace pw::win32
