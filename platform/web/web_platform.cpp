// web_platform.cpp -- the cabinet in a browser tab, on Emscripten: the
// page's canvas as the window, its keys, focus and visibility, game
// controllers, the frame pace and the clock. Pictures and glyphs are in
// web_draw.cpp, sound in web_sound.cpp, the browser calls Emscripten lacks
// in library_pinchwell.js; the drawing, the tap rule, the pace arithmetic
// and the sound slots are the core's (platform/core).
//
// The game's own WinMain runs unchanged, built with Asyncify: FlipScreen's
// wait for the next frame deadline (and ProcessWindowMessages' wait while
// the page is in the background) gives the page back to the browser and
// comes back to the game where it was. Driving one RunFrame per browser
// callback instead would have meant a second copy of WinMain's start-up and
// loop in the platform, which the game could then quietly outgrow.
//
// DEPENDENCIES: Emscripten 3.1 (HTML5 API, Asyncify, its POSIX file system
// in memory), the page (index.html: <canvas id="screen">, Data/ beside it,
// fetched by pre.js), library_pinchwell.js.
// LIMITATIONS: needs WebAssembly SIMD (browsers since 2021), for the blend
// of the glass and the copy to the canvas. Keys let go while the page is in
// the background never reach it, so every key counts as let go when the page
// goes to the background; a key still held when it comes back reads as held
// again only once the browser repeats it or it is pressed again (a browser
// cannot be asked which keys are down). Each tab is a cabinet of its own (no
// one-copy rule). ChangeWindowMode's full screen is the page's (its button,
// F11, Alt+Enter), not the game's.
#include "core.h"
#include "demo.h"
#include "newgame.h"
#include "platform.h"
#include "web_internal.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace pw::web {
namespace {

constexpr const char* kCanvas = "#screen";

// Physical keys by KeyboardEvent.code, as PC scan codes (the DirectInput
// numbering beyond the main block), the same places the desktop reads.
struct KeyName {
    int pc;
    const char* code;
};
constexpr KeyName kKeys[] = {
    {0x01, "Escape"},
    {0x02, "Digit1"},
    {0x03, "Digit2"},
    {0x04, "Digit3"},
    {0x05, "Digit4"},
    {0x06, "Digit5"},
    {0x07, "Digit6"},
    {0x08, "Digit7"},
    {0x09, "Digit8"},
    {0x0A, "Digit9"},
    {0x0B, "Digit0"},
    {0x0C, "Minus"},
    {0x0D, "Equal"},
    {0x0E, "Backspace"},
    {0x0F, "Tab"},
    {0x10, "KeyQ"},
    {0x11, "KeyW"},
    {0x12, "KeyE"},
    {0x13, "KeyR"},
    {0x14, "KeyT"},
    {0x15, "KeyY"},
    {0x16, "KeyU"},
    {0x17, "KeyI"},
    {0x18, "KeyO"},
    {0x19, "KeyP"},
    {0x1A, "BracketLeft"},
    {0x1B, "BracketRight"},
    {0x1C, "Enter"},
    {0x1D, "ControlLeft"},
    {0x1E, "KeyA"},
    {0x1F, "KeyS"},
    {0x20, "KeyD"},
    {0x21, "KeyF"},
    {0x22, "KeyG"},
    {0x23, "KeyH"},
    {0x24, "KeyJ"},
    {0x25, "KeyK"},
    {0x26, "KeyL"},
    {0x27, "Semicolon"},
    {0x28, "Quote"},
    {0x29, "Backquote"},
    {0x2A, "ShiftLeft"},
    {0x2B, "Backslash"},
    {0x2C, "KeyZ"},
    {0x2D, "KeyX"},
    {0x2E, "KeyC"},
    {0x2F, "KeyV"},
    {0x30, "KeyB"},
    {0x31, "KeyN"},
    {0x32, "KeyM"},
    {0x33, "Comma"},
    {0x34, "Period"},
    {0x35, "Slash"},
    {0x36, "ShiftRight"},
    {0x37, "NumpadMultiply"},
    {0x38, "AltLeft"},
    {0x39, "Space"},
    {0x3A, "CapsLock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "NumLock"},
    {0x46, "ScrollLock"},
    {0x47, "Numpad7"},
    {0x48, "Numpad8"},
    {0x49, "Numpad9"},
    {0x4A, "NumpadSubtract"},
    {0x4B, "Numpad4"},
    {0x4C, "Numpad5"},
    {0x4D, "Numpad6"},
    {0x4E, "NumpadAdd"},
    {0x4F, "Numpad1"},
    {0x50, "Numpad2"},
    {0x51, "Numpad3"},
    {0x52, "Numpad0"},
    {0x53, "NumpadDecimal"},
    {0x56, "IntlBackslash"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x9C, "NumpadEnter"},
    {0x9D, "ControlRight"},
    {0xB5, "NumpadDivide"},
    {0xB8, "AltRight"},
    {0xC7, "Home"},
    {0xC8, "ArrowUp"},
    {0xC9, "PageUp"},
    {0xCB, "ArrowLeft"},
    {0xCD, "ArrowRight"},
    {0xCF, "End"},
    {0xD0, "ArrowDown"},
    {0xD1, "PageDown"},
    {0xD2, "Insert"},
    {0xD3, "Delete"},
};

int PcScanCode(const char* code) {
    for (const KeyName& k : kKeys) {
        if (std::strcmp(k.code, code) == 0) return k.pc;
    }
    return 0;
}

// Z and X are also read by what their key types in the player's layout.
int LabelOf(const char* key) {
    if (std::strcmp(key, "z") == 0 || std::strcmp(key, "Z") == 0) return KEY_Z;
    if (std::strcmp(key, "x") == 0 || std::strcmp(key, "X") == 0) return KEY_X;
    return 0;
}

bool GameKey(int key) {
    return key == KEY_ESCAPE || key == KEY_TAB || key == KEY_Z || key == KEY_X || key == KEY_F5;
}

struct Page {
    bool open = false;
    bool hidden = false;
    bool focuslost = false;
    bool pads = false;                      // a controller has been seen: worth asking about
    std::bitset<pw::core::kKeyCount> held;  // keyboard places held, as the events said
    pw::core::Pace pace;
    std::unique_ptr<std::uint32_t[]> rgba;  // the screen as the canvas takes it
};
Page page;

std::int64_t Now() {
    // performance.now(): monotonic, in milliseconds with a fraction
    return static_cast<std::int64_t>(emscripten_get_now() * 1e6);
}

// The screen as RGBA bytes: 0x00RRGGBB is blue, green, red, 0 in memory.
void ToRgba(const std::uint32_t* in, std::uint32_t* out, std::size_t n) {
    std::size_t i = 0;
#if defined(__wasm_simd128__)
    const v128_t order = wasm_i8x16_make(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const v128_t opaque = wasm_i32x4_splat(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        v128_t p = wasm_v128_load(in + i);
        wasm_v128_store(out + i, wasm_v128_or(wasm_i8x16_swizzle(p, order), opaque));
    }
#endif
    for (; i < n; ++i) {
        std::uint32_t p = in[i];
        out[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
}

void Present() {
    const pw::core::Screen& s = pw::core::TheScreen();
    if (!page.rgba || s.pixels.empty()) return;
    ToRgba(s.pixels.data(), page.rgba.get(), s.pixels.size());
    pw_web_present(page.rgba.get(), s.width, s.height);
}

// ---- events (they arrive while the game waits) ----------------------------

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    int place = PcScanCode(e->code);
    int label = LabelOf(e->key);
    bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (place != 0) {
        if (!down) {
            page.held[place] = false;
            pw::core::KeyboardKey(place, label, false);
        } else if (!e->repeat || !page.held[place]) {
            // Key repeat is ignored, except that it tells of a key held
            // since before the page went to the background.
            page.held[place] = true;
            pw::core::KeyboardKey(place, label, true);
        }
    }
    // The game's keys are the game's: F5 does not reload, Tab does not move
    // the focus. Every other key is the browser's as usual.
    return GameKey(place) || label != 0 ? EM_TRUE : EM_FALSE;
}

EM_BOOL OnBlur(int, const EmscriptenFocusEvent*, void*) {
    // Keys let go elsewhere never send their release here.
    page.focuslost = true;
    page.held.reset();
    pw::core::ForgetKeys();
    pw_web_wake();
    return EM_FALSE;
}

EM_BOOL OnFocus(int, const EmscriptenFocusEvent*, void*) {
    page.focuslost = false;
    pw_web_wake();
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    page.hidden = e->hidden != 0;
    pw_web_wake();
    return EM_FALSE;
}

EM_BOOL OnPad(int type, const EmscriptenGamepadEvent* e, void*) {
    if (type == EMSCRIPTEN_EVENT_GAMEPADCONNECTED) {
        page.pads = true;
    } else if (e->index >= 0) {
        pw::core::PadGone(static_cast<int>(e->index));
    }
    return EM_FALSE;
}

void Listen(bool on) {
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, nullptr, EM_TRUE, on ? OnKey : nullptr);
    emscripten_set_keyup_callback(window, nullptr, EM_TRUE, on ? OnKey : nullptr);
    // The page's own focus and blur only: caught on their way down, those of
    // every button in the page would pause the game too.
    emscripten_set_blur_callback(window, nullptr, EM_FALSE, on ? OnBlur : nullptr);
    emscripten_set_focus_callback(window, nullptr, EM_FALSE, on ? OnFocus : nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, on ? OnVisibility : nullptr);
    emscripten_set_gamepadconnected_callback(nullptr, EM_TRUE, on ? OnPad : nullptr);
    emscripten_set_gamepaddisconnected_callback(nullptr, EM_TRUE, on ? OnPad : nullptr);
}

// ---- game controllers -------------------------------------------------------

// A controller as the browser's standard layout shows it, handed to the
// core, which maps it as on every platform. The Gamepad API is asked at
// every servicing; it tells of no presses in between.
enum {
    kA = 0,
    kB = 1,
    kY = 3,
    kRightShoulder = 5,
    kBack = 8,
    kStart = 9,
    kPadDown = 13,
    kPadRight = 15
};

pw::core::PadState PadStateOf(const EmscriptenGamepadEvent& pad) {
    auto button = [&](int b) { return b < pad.numButtons && pad.digitalButton[b] != 0; };
    auto axis = [&](int a) { return a < pad.numAxes ? static_cast<float>(pad.axis[a]) : 0.0f; };
    pw::core::PadState s;
    s.dpadright = button(kPadRight);
    s.dpaddown = button(kPadDown);
    s.south = button(kA);
    s.east = button(kB);
    s.rightshoulder = button(kRightShoulder);
    s.start = button(kStart);
    s.back = button(kBack);
    s.north = button(kY);
    s.stickx = axis(0);
    s.sticky = axis(1);
    return s;
}

void ReadPads(std::int64_t now) {
    if (page.pads && emscripten_sample_gamepad_data() == EMSCRIPTEN_RESULT_SUCCESS) {
        int n = emscripten_get_num_gamepads();
        static EmscriptenGamepadEvent pad;  // large; kept off the stack
        for (int i = 0; i < n && i < pw::core::kPadSlots; ++i) {
            if (emscripten_get_gamepad_status(i, &pad) == EMSCRIPTEN_RESULT_SUCCESS &&
                pad.connected) {
                pw::core::PadUpdate(i, PadStateOf(pad), now);
            } else {
                pw::core::PadGone(i);
            }
        }
    }
    pw::core::PadTick(now);
}

// Inactive means the tab is in the background or the page has lost the
// keyboard. A page that never had the keyboard at all (opened behind
// another window) still counts as active, or the game would never start.
bool Active() { return !page.hidden && !page.focuslost; }

}  // namespace

}  // namespace pw::web

void pw::core::ShowTitle(const char* utf8) { pw_web_title(utf8); }

void pw::core::ShowScreenNow() {
    if (pw::web::page.open) pw::web::Present();
}

using namespace pw::web;

int PlatformInit(void) {
    if (page.open) return 0;
    double w = 0, h = 0;
    if (emscripten_get_element_css_size(kCanvas, &w, &h) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::fprintf(stderr, "pinchwell: cannot open the window: the page has no %s canvas\n",
                     kCanvas);
        return -1;
    }
    std::size_t n = static_cast<std::size_t>(pw::core::TheWindowWish().width) *
                    pw::core::TheWindowWish().height;
    page.rgba.reset(new (std::nothrow) std::uint32_t[n]);
    if (!page.rgba ||
        !pw::core::OpenScreen(pw::core::TheWindowWish().width, pw::core::TheWindowWish().height)) {
        page.rgba.reset();
        std::fprintf(stderr, "pinchwell: cannot open the window: out of memory\n");
        return -1;
    }
    OpenFont();
    EmscriptenVisibilityChangeEvent v{};
    page.hidden = emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS && v.hidden;
    page.focuslost = false;
    page.held.reset();
    Listen(true);
    OpenSound();
    page.open = true;
    pw_web_title(pw::core::TheWindowWish().title);
    // The canvas shows black until the loading text is drawn.
    Present();
    return 0;
}

int PlatformEnd(void) {
    pw::core::GameEnds(stdout);
    // Escape with it: the player quits after all
    if (IsKeyDown(KEY_ESCAPE) != 0) pw::core::ForgetNewGame();
    if (!page.open) return 0;
    Listen(false);
    CloseSound();
    CloseFont();
    pw::core::ForgetGlyphs();
    pw::core::CloseScreen();
    page.rgba.reset();
    page.open = false;
    // a New game opens the page's cabinet again at once
    if (!pw::core::NewGameWanted()) pw_web_ended();
    return 0;
}

int ProcessWindowMessages(void) {
    if (!page.open || pw::core::NewGameWanted()) return -1;
    pw::core::BeginServicing();
    // the keyboard's events were taken as they came, while the game waited
    ReadPads(Now());
    if (!Active()) {
        // The whole game waits, silent, until the player comes back.
        PauseSound();
        while (!Active()) pw_web_sleep(1000, 1);
        ResumeSound();
        pw::core::RestartPace(&page.pace);
        Present();
    }
    pw::core::EndServicing();
    return pw::core::NewGameAsked(Now()) ? -1 : 0;
}

int FlipScreen(void) {
    if (!page.open) return 0;
    Present();
    pw::core::FrameShown();
    std::int64_t now = Now();
    std::int64_t deadline = pw::core::NextDeadline(&page.pace, now);
    // Even a late frame gives the page back, or the browser would show
    // nothing and hear no key.
    pw_web_sleep(deadline >= 0 ? static_cast<double>(deadline - now) / 1e6 : 0.0, 0);
    return 0;
}

unsigned int GetTickCount(void) {
    // A browser has no clock since the machine started: the wall clock in
    // milliseconds, wrapped, seeds the game as well.
    // (the game's demo keeps it; a demo played from a link gives its own)
    return pw::core::GameTick(
        static_cast<unsigned int>(static_cast<std::uint64_t>(emscripten_date_now())));
}
