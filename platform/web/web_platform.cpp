// web_platform.cpp -- the cabinet in a browser tab, on Emscripten, as
// system.h asks of a system: the page's canvas as the window, its keys,
// focus and visibility, game controllers, and the clock. Pictures and glyphs
// are in web_draw.cpp, sound in web_sound.cpp, the browser calls Emscripten
// lacks in library_pinchwell.js; the frame's servicing, the pause, the pace,
// the key table, the tap rule, the drawing and the sound slots are the
// core's (platform/core).
//
// The game's own WinMain runs unchanged, built with Asyncify: the wait for
// the next frame deadline (and the wait while the page is in the
// background) gives the page back to the browser and comes back to the game
// where it was. Driving one RunFrame per browser callback instead would have
// meant a second copy of WinMain's start-up and loop in the platform, which
// the game could then quietly outgrow.
//
// DEPENDENCIES: Emscripten 3.1 (HTML5 API, Asyncify, its POSIX file system
// in memory), the page (index.html: <canvas id="screen">, Data/ beside it,
// fetched by pre.js), library_pinchwell.js.
// LIMITATIONS: needs WebAssembly SIMD (browsers since 2021), for the blend
// of the glass and the copy to the canvas. Keys let go while the page is in
// the background never reach it, so every key counts as let go when the page
// loses the keyboard; a key still held when it comes back reads as held
// again only once the browser repeats it or it is pressed again (a browser
// cannot be asked which keys are down). Each tab is a cabinet of its own (no
// one-copy rule). ChangeWindowMode's full screen is the page's (its button,
// F11, Alt+Enter), not the game's.
#include "core.h"
#include "damage.h"
#include "demo.h"
#include "newgame.h"
#include "overlay.h"
#include "platform.h"
#include "system.h"
#include "web_internal.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <new>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace pw::web {
namespace {

constexpr const char* kCanvas = "#screen";

// Z and X are also read by what their key types in the player's layout
// (the core's LabelKey): the event's key is the character typed, or a name
// ("Shift", "F5") for a key that types none. A character beyond ASCII is
// left out: it is none of the letters the game reads.
int LabelOf(const char* key) {
    if (key[0] == '\0' || key[1] != '\0') return 0;
    return pw::core::LabelKey(static_cast<unsigned char>(key[0]));
}

// The keys the cabinet answers to, by place: the game's, New game, the card
// of the controls and whole scales only.
bool CabinetKey(int place) {
    return pw::core::GameKeyBit(place) != 0 || place == pw::core::kNewGameKey ||
           place == pw::core::kControlsKey || place == pw::core::kWholeScalesKey;
}

struct Page {
    bool hidden = false;
    bool focuslost = false;
    bool pads = false;                      // a controller has been seen: worth asking about
    std::bitset<pw::core::kKeyCount> held;  // keyboard places held, as the events said
    int labels[pw::core::kKeyCount] = {};   // and what their labels typed
    std::unique_ptr<std::uint32_t[]> rgba;  // the screen as the canvas takes it
    unsigned fitchanges = 0;                // the sizing rule's mode the page last fitted
};
Page page;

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

// Copies what the frame changed into the canvas's RGBA picture and puts
// only those rectangles on the canvas. The page sizes the picture by the
// core's rule (pw_web_fit): when its mode changes (F9), the page fits it
// again.
void Present(const pw::core::Damage& damage) {
    const pw::core::Screen& s = pw::core::ComposedScreen();
    if (!page.rgba || s.pixels.empty()) return;
    if (page.fitchanges != pw::core::FitChanges()) {
        page.fitchanges = pw::core::FitChanges();
        pw_web_refit();
    }
    const pw::core::Rect all{0, 0, s.width, s.height};
    const pw::core::Rect* parts = damage.whole ? &all : damage.rects;
    for (int i = 0; i < (damage.whole ? 1 : damage.count); ++i) {
        const pw::core::Rect& r = parts[i];
        for (int y = r.y; y < r.y + r.h; ++y) {
            std::size_t at = static_cast<std::size_t>(y) * s.width + r.x;
            ToRgba(s.pixels.data() + at, page.rgba.get() + at, static_cast<std::size_t>(r.w));
        }
        pw_web_present(page.rgba.get(), s.width, s.height, r.x, r.y, r.w, r.h);
    }
    pw_web_presented();
}

// ---- events (they arrive while the game waits) ----------------------------

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    int place = pw::core::PlaceOfCode(e->code);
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
            page.labels[place] = label;
            pw::core::KeyboardKey(place, label, true);
        }
    }
    // F11 and Alt+Enter are the page's full screen (asked for while the
    // key's event is being handled, as browsers require).
    bool toggles = down && !e->repeat && pw::core::TogglesFullScreen(place, e->altKey != 0);
    if (toggles) pw_web_toggle_fullscreen();
    // The game's keys are the game's: F5 does not reload, Tab does not move
    // the focus. Every other key is the browser's as usual.
    return toggles || CabinetKey(place) || label != 0 ? EM_TRUE : EM_FALSE;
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
// every servicing; it tells of no presses in between. The game's buttons
// (core.h's PadButton, in its order) by the layout's numbers: the d-pad's
// right and down, A, B, the right shoulder, Start, Back, Y, the guide.
constexpr int kButtons[] = {15, 13, 0, 1, 5, 9, 8, 3, 16};
static_assert(std::size(kButtons) == pw::core::kPadButtonCount, "each of the game's buttons");

// The standard layout's axes run from -1 (left, up) to 1 (right, down).
pw::core::PadReading ReadingOf(const EmscriptenGamepadEvent& pad) {
    pw::core::PadReading r;
    for (int b = 0; b < pw::core::kPadButtonCount; ++b)
        r.buttons[b] = kButtons[b] < pad.numButtons && pad.digitalButton[kButtons[b]] != 0;
    auto axis = [&](int a) {
        return pw::core::PadAxis{a < pad.numAxes ? pad.axis[a] : 0.0, -1, 1};
    };
    r.stickx = axis(0);
    r.sticky = axis(1);
    return r;
}

void ReadPads(std::int64_t now) {
    if (page.pads && emscripten_sample_gamepad_data() == EMSCRIPTEN_RESULT_SUCCESS) {
        int n = emscripten_get_num_gamepads();
        static EmscriptenGamepadEvent pad;  // large; kept off the stack
        for (int i = 0; i < n && i < pw::core::kPadSlots; ++i) {
            if (emscripten_get_gamepad_status(i, &pad) == EMSCRIPTEN_RESULT_SUCCESS &&
                pad.connected) {
                pw::core::PadUpdate(i, pw::core::PadStateOf(ReadingOf(pad)), now);
            } else {
                pw::core::PadGone(i);
            }
        }
    }
}

}  // namespace

}  // namespace pw::web

using namespace pw::web;

// library_pinchwell.js: the link's demo, or null; the caller frees it.
extern "C" char* pw_web_link_demo();
// library_pinchwell.js: a word to the page ('replay', 'game').
extern "C" void pw_web_tell(const char* what);

// The page's side (demo_link.js): the game's demo, New game and the end.
extern "C" {
// The demo of the game being played (closed at this frame) or just ended.
EMSCRIPTEN_KEEPALIVE const char* pw_demo_text() {
    static std::string saved;
    saved = pw::core::DemoText();
    return saved.c_str();
}
// The page's New game button: no hold.
EMSCRIPTEN_KEEPALIVE void pw_new_game() { pw::core::AskNewGame(); }
// Whether the result has been shown (the page then offers the game).
EMSCRIPTEN_KEEPALIVE int pw_game_over() { return pw::core::GameIsOver() ? 1 : 0; }

// The page's side (page.js): the picture's size in a stage of areaw x
// areah screen pixels, by the one rule of every system (core.h), its width
// a whole number of the page's steps: width, height, the whole scale (0
// when sharp bilinear) and the whole number the page's copy is scaled up by.
EMSCRIPTEN_KEEPALIVE const int* pw_web_fit(int areaw, int areah, int step) {
    static int fit[4];
    const pw::core::WindowWish& wish = pw::core::TheWindowWish();
    const pw::core::Rect r = pw::core::FitPicture(areaw, areah, wish.width, wish.height,
                                                  pw::core::WholeScalesOnly(), step);
    const bool whole = r.w % wish.width == 0 && r.h % wish.height == 0 && r.w >= wish.width;
    fit[0] = r.w;
    fit[1] = r.h;
    fit[2] = whole ? r.w / wish.width : 0;
    fit[3] = std::max(1, (r.w + wish.width - 1) / wish.width);
    return fit;
}
// The "?" button: the card of the controls, up or down.
EMSCRIPTEN_KEEPALIVE void pw_web_controls() { pw::core::ToggleControls(); }
// The touch buttons shown or not: the card names them where they are.
EMSCRIPTEN_KEEPALIVE void pw_web_touch(int on) { pw::core::UseTouchNames(on != 0); }
}

// ---- the program's start ----------------------------------------------------------

// The page stays when the game returns: nothing to make ready.
void pw::core::ReadyProcess() {}

// A page opened with a demo in its link plays that demo.
bool pw::core::HandedDemo(Handed* handed) {
    char* link = pw_web_link_demo();
    if (link == nullptr) return false;
    handed->name = "the link's demo";
    handed->text.assign(link);
    std::free(link);
    return true;
}

// Data/ is the page's, fetched into the file system in memory by pre.js.
void pw::core::ReadyData() {}

// ---- the window's life ------------------------------------------------------------

void pw::core::ShowTitle(const char* utf8) { pw_web_title(utf8); }

bool pw::core::OpenSystem() {
    double w = 0, h = 0;
    if (emscripten_get_element_css_size(kCanvas, &w, &h) != EMSCRIPTEN_RESULT_SUCCESS) {
        std::fprintf(stderr, "pinchwell: cannot open the window: the page has no %s canvas\n",
                     kCanvas);
        return false;
    }
    const WindowWish& wish = TheWindowWish();
    std::size_t n = static_cast<std::size_t>(wish.width) * wish.height;
    page.rgba.reset(new (std::nothrow) std::uint32_t[n]);
    if (!page.rgba) {
        std::fprintf(stderr, "pinchwell: cannot open the window: out of memory\n");
        return false;
    }
    OpenFont();
    EmscriptenVisibilityChangeEvent v{};
    page.hidden = emscripten_get_visibility_status(&v) == EMSCRIPTEN_RESULT_SUCCESS && v.hidden;
    page.focuslost = false;
    page.held.reset();
    Listen(true);
    OpenSound();
    pw_web_title(wish.title);
    return true;
}

void pw::core::CloseSystem() {
    Listen(false);
    CloseSound();
    CloseFont();
    page.rgba.reset();
    pw_web_ended();
}

// The keyboard's events were taken as they came, while the game waited.
void pw::core::PollEvents() { ReadPads(Now()); }

// A page is never closed under the game: its tab goes, and the game with it.
bool pw::core::WindowClosed() { return false; }

// Inactive means the tab is in the background or the page has lost the
// keyboard. A page that never had the keyboard at all (opened behind
// another window) still counts as active, or the game would never start.
bool pw::core::WindowActive() { return !page.hidden && !page.focuslost; }

// Focus and visibility wake the wait early.
void pw::core::WaitForChange() { pw_web_sleep(1000, 1); }

// A browser cannot be asked which keys are down: the page's own record,
// which forgot everything when the page lost the keyboard.
bool pw::core::ReadHeldKeys(bool* held, int* labels, int count) {
    for (int place = 0; place < count && place < kKeyCount; ++place) {
        held[place] = page.held[place];
        labels[place] = page.held[place] ? page.labels[place] : 0;
    }
    return true;
}

void pw::core::ShowFrame(const Damage& damage) { Present(damage); }

std::int64_t pw::core::Now() {
    // performance.now(): monotonic, in milliseconds with a fraction
    return static_cast<std::int64_t>(emscripten_get_now() * 1e6);
}

namespace {

// At the first frame of each game the page hears which game it shows: a
// replay (a link's demo) or one played here. Its frames count from 1
// again after a New game.
void TellGameOnScreen() {
    static long long last = 0;
    long long now = pw::core::FrameNow();
    if (last == 0 || now <= last) pw_web_tell(pw::core::DemoPlaying() ? "replay" : "game");
    last = now;
}

}  // namespace

// Even a late frame gives the page back, or the browser would show nothing
// and hear no key.
void pw::core::WaitUntil(std::int64_t deadline) {
    // the end of every frame, shown or not (a frame that changed nothing
    // puts nothing on the canvas): counted for the page, and a canvas that
    // lost its picture meanwhile gets the next frame whole
    pw_web_frame();
    TellGameOnScreen();
    if (pw_web_picture_lost()) pw::core::ShowWholeNextFrame();
    double ms = deadline >= 0 ? static_cast<double>(deadline - Now()) / 1e6 : 0.0;
    pw_web_sleep(ms > 0 ? ms : 0.0, 0);
}

// A browser has no clock since the machine started: the wall clock in
// milliseconds, wrapped, seeds the game.
unsigned int pw::core::MachineTicks() {
    return static_cast<unsigned int>(static_cast<std::uint64_t>(emscripten_date_now()));
}
