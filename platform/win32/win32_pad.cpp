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

namespace pw::win32 {
namespace {

constexpr int kSlots = 4;
// The left stick counts as pushed past a quarter of its travel.
constexpr SHORT kStickPush = 32768 / 4;
// Back quits only when held this long, so nobody quits by a slip.
constexpr std::int64_t kBackHold = core::kSecond;
// An empty slot is slow to ask about: it is looked at once a second.
constexpr std::int64_t kEmptySlotLook = core::kSecond;

using GetStateFn = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);

struct Pads {
    Module library;
    GetStateFn getstate = nullptr;
    bool connected[kSlots] = {};
    std::int64_t nextlook[kSlots] = {};
    std::int64_t backsince[kSlots] = {-1, -1, -1, -1};  // when Back went down, or -1
};
Pads pads;

// The game keys a controller's state holds.
void MapPad(int slot, const XINPUT_GAMEPAD& g, std::int64_t now) {
    int source = core::kPadSource + slot;
    bool right = (g.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT) != 0 || g.sThumbLX > kStickPush;
    bool down = (g.wButtons & XINPUT_GAMEPAD_DPAD_DOWN) != 0 || g.sThumbLY < -kStickPush ||
                (g.wButtons & XINPUT_GAMEPAD_A) != 0;
    bool hurry = (g.wButtons & (XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_RIGHT_SHOULDER)) != 0;
    bool coin = (g.wButtons & XINPUT_GAMEPAD_START) != 0;
    bool back = (g.wButtons & XINPUT_GAMEPAD_BACK) != 0;
    if (!back) {
        pads.backsince[slot] = -1;
    } else if (pads.backsince[slot] < 0) {
        pads.backsince[slot] = now;
    }
    bool quit = back && now - pads.backsince[slot] >= kBackHold;
    core::SourceKey(source, KEY_Z, right);
    core::SourceKey(source, KEY_X, down);
    core::SourceKey(source, KEY_TAB, hurry);
    core::SourceKey(source, KEY_F5, coin);
    core::SourceKey(source, KEY_ESCAPE, quit);
}

}  // namespace

void OpenPads() {
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
        pads.library.reset(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (pads.library) break;
    }
    if (!pads.library) return;
    pads.getstate = reinterpret_cast<GetStateFn>(
        reinterpret_cast<void*>(GetProcAddress(pads.library.get(), "XInputGetState")));
}

void ClosePads() {
    for (int slot = 0; slot < kSlots; ++slot) core::ReleaseSource(core::kPadSource + slot);
    pads.getstate = nullptr;
    pads.library.reset();
    pads = Pads{};
}

void MapPadState(int slot, unsigned buttons, int lx, int ly, long long now) {
    if (slot < 0 || slot >= kSlots) return;
    XINPUT_GAMEPAD g{};
    g.wButtons = static_cast<WORD>(buttons);
    g.sThumbLX = static_cast<SHORT>(lx);
    g.sThumbLY = static_cast<SHORT>(ly);
    MapPad(slot, g, now);
}

void PollPads(std::int64_t now) {
    if (pads.getstate == nullptr) return;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!pads.connected[slot] && now < pads.nextlook[slot]) continue;
        XINPUT_STATE state{};
        bool there = pads.getstate(static_cast<DWORD>(slot), &state) == ERROR_SUCCESS;
        if (!there) {
            // pulled out: what it held is let go
            if (pads.connected[slot]) core::ReleaseSource(core::kPadSource + slot);
            pads.connected[slot] = false;
            pads.nextlook[slot] = now + kEmptySlotLook;
            pads.backsince[slot] = -1;
            continue;
        }
        pads.connected[slot] = true;
        MapPad(slot, state.Gamepad, now);
    }
}

}  // namespace pw::win32
