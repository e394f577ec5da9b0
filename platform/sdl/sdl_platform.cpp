// sdl_platform.cpp -- the cabinet on SDL2, for the Linux desktop: opening
// and closing the window, full screen, showing the picture at the window's
// size, its events, keys and game controllers, the frame pace and the
// clock. Pictures and glyphs are in sdl_draw.cpp, sound in sdl_sound.cpp,
// controllers in sdl_pads.cpp; the command line, the drawing, the scaling,
// the tap rule, the controllers' keys, the pace arithmetic and the sound
// slots are the core's (platform/core).
//
// DEPENDENCIES: SDL2 with SDL_image (PNG), SDL_mixer (WAV, MP3) and SDL_ttf;
// SDL's GameController API and its mapping database for controllers;
// fontconfig to find the Gothic face; Xlib for what SDL does not say about
// X11 (sdl_x11.cpp); POSIX for the lock, the clock and the sleeps.
// LIMITATIONS: full screen is the desktop's (no change of video mode:
// ChangeWindowMode's exclusive full screen is not built); the keys held
// across a pause are asked of the X server, so on Wayland a key still held
// when the game comes back reads as let go until pressed again.
#include "platform.h"
#include "core.h"
#include "demo.h"
#include "newgame.h"
#include "files.h"
#include "sdl_internal.h"
#include "sdl_options.h"
#include "sdl_platform_testing.h"

#include <SDL_image.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pw::sdl {
namespace {

// How long a paused game sleeps between looks at its window where it waits
// on the connection itself (Wayland), in milliseconds.
constexpr int kPausedWait = 100;

// The command line (the game's own wishes are the core's: TheWindowWish).
struct Settings {
    Options options;
};
Settings settings;

// Physical keys, by PC scan code (the DirectInput numbering for the keys
// beyond the main block), matched to SDL's position-based scancodes.
struct KeyName {
    int pc;
    SDL_Scancode sdl;
};
constexpr KeyName kKeys[] = {
    {0x01, SDL_SCANCODE_ESCAPE},
    {0x02, SDL_SCANCODE_1},
    {0x03, SDL_SCANCODE_2},
    {0x04, SDL_SCANCODE_3},
    {0x05, SDL_SCANCODE_4},
    {0x06, SDL_SCANCODE_5},
    {0x07, SDL_SCANCODE_6},
    {0x08, SDL_SCANCODE_7},
    {0x09, SDL_SCANCODE_8},
    {0x0A, SDL_SCANCODE_9},
    {0x0B, SDL_SCANCODE_0},
    {0x0C, SDL_SCANCODE_MINUS},
    {0x0D, SDL_SCANCODE_EQUALS},
    {0x0E, SDL_SCANCODE_BACKSPACE},
    {0x0F, SDL_SCANCODE_TAB},
    {0x10, SDL_SCANCODE_Q},
    {0x11, SDL_SCANCODE_W},
    {0x12, SDL_SCANCODE_E},
    {0x13, SDL_SCANCODE_R},
    {0x14, SDL_SCANCODE_T},
    {0x15, SDL_SCANCODE_Y},
    {0x16, SDL_SCANCODE_U},
    {0x17, SDL_SCANCODE_I},
    {0x18, SDL_SCANCODE_O},
    {0x19, SDL_SCANCODE_P},
    {0x1A, SDL_SCANCODE_LEFTBRACKET},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET},
    {0x1C, SDL_SCANCODE_RETURN},
    {0x1D, SDL_SCANCODE_LCTRL},
    {0x1E, SDL_SCANCODE_A},
    {0x1F, SDL_SCANCODE_S},
    {0x20, SDL_SCANCODE_D},
    {0x21, SDL_SCANCODE_F},
    {0x22, SDL_SCANCODE_G},
    {0x23, SDL_SCANCODE_H},
    {0x24, SDL_SCANCODE_J},
    {0x25, SDL_SCANCODE_K},
    {0x26, SDL_SCANCODE_L},
    {0x27, SDL_SCANCODE_SEMICOLON},
    {0x28, SDL_SCANCODE_APOSTROPHE},
    {0x29, SDL_SCANCODE_GRAVE},
    {0x2A, SDL_SCANCODE_LSHIFT},
    {0x2B, SDL_SCANCODE_BACKSLASH},
    {0x2C, SDL_SCANCODE_Z},
    {0x2D, SDL_SCANCODE_X},
    {0x2E, SDL_SCANCODE_C},
    {0x2F, SDL_SCANCODE_V},
    {0x30, SDL_SCANCODE_B},
    {0x31, SDL_SCANCODE_N},
    {0x32, SDL_SCANCODE_M},
    {0x33, SDL_SCANCODE_COMMA},
    {0x34, SDL_SCANCODE_PERIOD},
    {0x35, SDL_SCANCODE_SLASH},
    {0x36, SDL_SCANCODE_RSHIFT},
    {0x37, SDL_SCANCODE_KP_MULTIPLY},
    {0x38, SDL_SCANCODE_LALT},
    {0x39, SDL_SCANCODE_SPACE},
    {0x3A, SDL_SCANCODE_CAPSLOCK},
    {0x3B, SDL_SCANCODE_F1},
    {0x3C, SDL_SCANCODE_F2},
    {0x3D, SDL_SCANCODE_F3},
    {0x3E, SDL_SCANCODE_F4},
    {0x3F, SDL_SCANCODE_F5},
    {0x40, SDL_SCANCODE_F6},
    {0x41, SDL_SCANCODE_F7},
    {0x42, SDL_SCANCODE_F8},
    {0x43, SDL_SCANCODE_F9},
    {0x44, SDL_SCANCODE_F10},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR},
    {0x46, SDL_SCANCODE_SCROLLLOCK},
    {0x47, SDL_SCANCODE_KP_7},
    {0x48, SDL_SCANCODE_KP_8},
    {0x49, SDL_SCANCODE_KP_9},
    {0x4A, SDL_SCANCODE_KP_MINUS},
    {0x4B, SDL_SCANCODE_KP_4},
    {0x4C, SDL_SCANCODE_KP_5},
    {0x4D, SDL_SCANCODE_KP_6},
    {0x4E, SDL_SCANCODE_KP_PLUS},
    {0x4F, SDL_SCANCODE_KP_1},
    {0x50, SDL_SCANCODE_KP_2},
    {0x51, SDL_SCANCODE_KP_3},
    {0x52, SDL_SCANCODE_KP_0},
    {0x53, SDL_SCANCODE_KP_PERIOD},
    {0x57, SDL_SCANCODE_F11},
    {0x58, SDL_SCANCODE_F12},
    {0x9C, SDL_SCANCODE_KP_ENTER},
    {0x9D, SDL_SCANCODE_RCTRL},
    {0xB5, SDL_SCANCODE_KP_DIVIDE},
    {0xB8, SDL_SCANCODE_RALT},
    {0xC7, SDL_SCANCODE_HOME},
    {0xC8, SDL_SCANCODE_UP},
    {0xC9, SDL_SCANCODE_PAGEUP},
    {0xCB, SDL_SCANCODE_LEFT},
    {0xCD, SDL_SCANCODE_RIGHT},
    {0xCF, SDL_SCANCODE_END},
    {0xD0, SDL_SCANCODE_DOWN},
    {0xD1, SDL_SCANCODE_PAGEDOWN},
    {0xD2, SDL_SCANCODE_INSERT},
    {0xD3, SDL_SCANCODE_DELETE},
};
int PcScanCode(SDL_Scancode code) {
    for (const KeyName& k : kKeys) {
        if (k.sdl == code) return k.pc;
    }
    return 0;
}

// The game's letters read by label as well: the key that types z or x in
// the player's layout holds Z or X, wherever it sits.
int LabelKey(SDL_Keycode sym) {
    if (sym == SDLK_z) return KEY_Z;
    if (sym == SDLK_x) return KEY_X;
    return 0;
}

struct Platform {
    bool open = false;
    int lockfd = -1;
    WindowPtr window;
    // The window's surface as last drawn into (SDL's own, renewed when the
    // window changes size) and where the picture lies on it.
    SDL_Surface* surface = nullptr;
    int surfacew = 0;
    int surfaceh = 0;
    bool relayout = true;
    pw::core::Rect picture;
    // Only for a window surface not in the game's 0x00RRGGBB: the picture
    // is scaled here first and converted on its way to the window.
    SurfacePtr staging;
    // The window's place and size before full screen, to go back to.
    bool fullscreen = false;
    int windowx = 0;
    int windowy = 0;
    int windoww = 0;
    int windowh = 0;
    bool closed = false;
    bool hidden = false;
    bool minimized = false;
    bool focuslost = false;
    // the window kept open through a New game, the screen closed
    bool kept = false;
    pw::core::Pace pace;
};
Platform platform;

std::atomic<bool> waiting{false};

std::int64_t MonotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * pw::core::kSecond + ts.tv_nsec;
}

void SleepUntil(std::int64_t deadline) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / pw::core::kSecond);
    ts.tv_nsec = static_cast<long>(deadline % pw::core::kSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

// The terminal gets only the platform's own lines (a failed start, a file
// that cannot be used), so SDL's own log goes nowhere.
void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

// The one line a failed start prints.
void Complain(const char* what, const char* why) {
    std::fprintf(stderr, "pinchwell: %s: %s\n", what, why);
}

void ReleaseLock() {
    if (platform.lockfd >= 0) close(platform.lockfd);
    platform.lockfd = -1;
}

// Undoes whatever PlatformInit got as far as.
void TearDown() {
    CloseSound();
    CloseDrawing();
    CloseControllers();
    platform.staging.reset();
    platform.window.reset();
    UnwatchWindow();
    SDL_Quit();
    SDL_LogSetOutputFunction(nullptr, nullptr);
    ReleaseLock();
    pw::core::ForgetWhatWasSaid();
    pw::core::ForgetKeys();
    platform = Platform{};
    waiting = false;
}

// The icon the window manager shows for the window (its task bar, its
// switcher); without it the window still opens.
void ShowIcon(SDL_Window* window) {
    SDL_RWops* bytes = SDL_RWFromConstMem(kWindowIcon, static_cast<int>(kWindowIconSize));
    if (bytes == nullptr) return;
    SurfacePtr icon(IMG_Load_RW(bytes, 1));
    if (icon) SDL_SetWindowIcon(window, icon.get());
}

// The window's size and its smallest, on the display it opens on (as
// large as the picture itself where that display cannot be asked).
pw::core::Opening WindowSize() {
    const pw::core::WindowWish& wish = pw::core::TheWindowWish();
    SDL_Rect usable{0, 0, wish.width, wish.height};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = SDL_Rect{0, 0, wish.width, wish.height};
    return pw::core::WindowOpening(usable.w, usable.h, settings.options.scale, wish.width,
                                   wish.height);
}

void CoverDisplay() {
    SDL_Window* w = platform.window.get();
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &bounds) == 0)
        CoverDisplayIfUnmanaged(w, bounds);
}

bool OpenWindow() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A windowed game: leave the desktop's compositor alone.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The desktop finds the game's menu entry and icon by the window's
    // class (X11: the program's name, as the entry's StartupWMClass says)
    // or its application id (Wayland: the entry's own name); the sound
    // server lists the game by name. A player's own setting wins.
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", "org.example.pinchwell", 0);
    SDL_SetHint(SDL_HINT_APP_NAME, "Pinchwell");
    CatchXErrors();
    {
        // SDL tries each window system in turn, and a failed one can print
        // its own complaint (Wayland's client library does when there is no
        // runtime directory); the game's one line says what went wrong.
        QuietStderr quiet;
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // The picture goes straight into the window's own surface. On X11 (and
    // offscreen) that is plain memory shown with the window system's image
    // calls, and SDL would otherwise start GL behind it. Wayland has no such
    // surface of its own: there SDL must show it through a renderer. A
    // renderer named in SDL_RENDER_DRIVER carries the window surface
    // instead (SDL_RENDER_VSYNC included), and SDL_FRAMEBUFFER_ACCELERATION
    // in the environment decides over all of this. SDL reads the hint when
    // the first surface is made, after SDL_Init.
    const char* renderer = std::getenv("SDL_RENDER_DRIVER");
    bool ownsurface = driver != nullptr &&
                      (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "offscreen") == 0 ||
                       std::strcmp(driver, "dummy") == 0);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, renderer != nullptr && renderer[0] != '\0'
                                                       ? renderer
                                                   : ownsurface ? "0"
                                                                : "1");
    // With no display SDL falls back on its invisible offscreen driver: a
    // game nobody can see is no window, unless that driver was asked for.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool invisible = driver != nullptr &&
                     (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
        SDL_SetError("no display found (DISPLAY and WAYLAND_DISPLAY are unset or unusable)");
        return false;
    }
    const pw::core::Opening size = WindowSize();
    // Where the compositor scales windows the window asks for its pixels,
    // and the picture is scaled to those.
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    platform.window.reset(
        SDL_CreateWindow(pw::core::TheWindowWish().title, SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                         SDL_WINDOWPOS_CENTERED_DISPLAY(0), size.w, size.h, flags));
    if (!platform.window) return false;
    SDL_SetWindowMinimumSize(platform.window.get(), size.minw, size.minh);
    platform.fullscreen = settings.options.fullscreen;
    platform.windowx = platform.windowy = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0));
    platform.windoww = size.w;
    platform.windowh = size.h;
    WatchWindow(platform.window.get(), &platform.closed);
    ShowIcon(platform.window.get());
    if (platform.fullscreen) {
        CoverDisplay();
        SDL_ShowCursor(SDL_DISABLE);
    }
    // The window's own surface, shown without vsync: FlipScreen keeps the
    // pace, whatever the display's rate.
    if (SDL_GetWindowSurface(platform.window.get()) == nullptr) return false;
    OpenControllers();
    return true;
}

// Makes ready the window's new surface (the first, or one of a new size):
// where the picture goes on it, black around.
bool Layout(SDL_Surface* s) {
    const pw::core::Screen& screen = pw::core::TheScreen();
    platform.surface = s;
    platform.surfacew = s->w;
    platform.surfaceh = s->h;
    platform.relayout = false;
    platform.picture = pw::core::PictureRect(s->w, s->h, screen.width, screen.height);
    Uint32 f = s->format->format;
    bool direct = f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
    platform.staging.reset();
    if (direct && (!SDL_MUSTLOCK(s) || SDL_LockSurface(s) == 0)) {
        pw::core::ClearAround(static_cast<std::uint32_t*>(s->pixels), s->pitch, s->w, s->h,
                              platform.picture);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    } else {
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    }
    if (!direct && platform.picture.w > 0) {
        platform.staging.reset(SDL_CreateRGBSurfaceWithFormat(
            0, platform.picture.w, platform.picture.h, 32, SDL_PIXELFORMAT_RGB888));
        if (!platform.staging) {
            platform.relayout = true;
            return false;
        }
    }
    return true;
}

// Scales the screen into the window's surface and shows it. Allocates
// nothing unless the window has changed size since the last time.
void Present() {
    SDL_Window* window = platform.window.get();
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (s == nullptr) return;
    bool whole = platform.relayout || s != platform.surface || s->w != platform.surfacew ||
                 s->h != platform.surfaceh;
    if (whole && !Layout(s)) return;
    const pw::core::Screen& screen = pw::core::TheScreen();
    SDL_Rect r{platform.picture.x, platform.picture.y, platform.picture.w, platform.picture.h};
    if (platform.staging) {
        SDL_Surface* st = platform.staging.get();
        pw::core::ShowScaled(screen, static_cast<std::uint32_t*>(st->pixels), st->pitch,
                             pw::core::Rect{0, 0, r.w, r.h});
        SDL_BlitSurface(st, nullptr, s, &r);
    } else {
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
        pw::core::ShowScaled(screen, static_cast<std::uint32_t*>(s->pixels), s->pitch,
                             platform.picture);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    }
    // Around the picture nothing changes from frame to frame.
    if (whole || r.w <= 0) {
        SDL_UpdateWindowSurface(window);
    } else {
        SDL_UpdateWindowSurfaceRects(window, &r, 1);
    }
}

// Shows the window's surface again as it is (the window was uncovered).
void Repaint() {
    SDL_Surface* s = SDL_GetWindowSurface(platform.window.get());
    if (s != nullptr && s == platform.surface && !platform.relayout && s->w == platform.surfacew &&
        s->h == platform.surfaceh) {
        SDL_UpdateWindowSurface(platform.window.get());
    } else {
        Present();
    }
}

// F11 and Alt+Enter: between the window and the desktop's full screen.
void ToggleFullscreen() {
    SDL_Window* w = platform.window.get();
    if (!platform.fullscreen) {
        SDL_GetWindowPosition(w, &platform.windowx, &platform.windowy);
        SDL_GetWindowSize(w, &platform.windoww, &platform.windowh);
        if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
        CoverDisplay();
        SDL_ShowCursor(SDL_DISABLE);
    } else {
        if (SDL_SetWindowFullscreen(w, 0) != 0) return;
        // A window manager gives the window its earlier size and place back;
        // without one nothing does.
        SDL_SetWindowSize(w, platform.windoww, platform.windowh);
        SDL_SetWindowPosition(w, platform.windowx, platform.windowy);
        SDL_ShowCursor(SDL_ENABLE);
    }
    platform.fullscreen = !platform.fullscreen;
    platform.relayout = true;
}

bool TogglesFullscreen(const SDL_KeyboardEvent& k) {
    if (k.keysym.scancode == SDL_SCANCODE_F11) return true;
    bool enter =
        k.keysym.scancode == SDL_SCANCODE_RETURN || k.keysym.scancode == SDL_SCANCODE_KP_ENTER;
    return enter && (k.keysym.mod & KMOD_ALT) != 0;
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        LeaveIfDisplayLost();  // a lost compositor is no player's quit
        platform.closed = true;
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: platform.closed = true; break;
        case SDL_WINDOWEVENT_HIDDEN: platform.hidden = true; break;
        case SDL_WINDOWEVENT_SHOWN: platform.hidden = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: platform.minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: platform.minimized = false; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: platform.focuslost = false; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys let go elsewhere never send their release here.
            platform.focuslost = true;
            pw::core::ForgetKeys();
            break;
        case SDL_WINDOWEVENT_EXPOSED: Repaint(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: platform.relayout = true; break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.repeat != 0) break;
        bool down = e.type == SDL_KEYDOWN;
        if (down && TogglesFullscreen(e.key)) ToggleFullscreen();
        int k = PcScanCode(e.key.keysym.scancode);
        if (k == 0) break;
        pw::core::KeyboardKey(k, down ? LabelKey(e.key.keysym.sym) : 0, down);
        break;
    }
    default: ControllerEvent(e, MonotonicNow()); break;
    }
}

// SDL's queued events, each handled. SDL reads the window system once,
// before they are taken: every SDL_PollEvent would read it again, and on
// Wayland each read must first make sure the connection still stands.
void ServiceEvents() {
    LeaveIfDisplayLost();
    SDL_PumpEvents();
    LeaveIfDisplayLost();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) HandleEvent(e);
}

// Inactive means minimised, hidden, or having lost the keyboard. A window
// that never got the keyboard at all (a bare X server without a window
// manager) still counts as active, or the game would never start there.
bool Active() { return !platform.hidden && !platform.minimized && !platform.focuslost; }

}  // namespace

void UseOptions(const Options& options) { settings.options = options; }

unsigned int ReadScreenPixel(int x, int y) { return pw::core::ScreenPixel(x, y); }

SDL_Window* TheWindow() { return platform.window.get(); }

bool IsWaitingForActive() { return waiting; }

}  // namespace pw::sdl

void pw::core::ShowTitle(const char* utf8) {
    if (pw::sdl::platform.window) SDL_SetWindowTitle(pw::sdl::platform.window.get(), utf8);
}

void pw::core::ShowScreenNow() {
    if (pw::sdl::platform.open) pw::sdl::Present();
}

using namespace pw::sdl;

int PlatformInit(void) {
    if (platform.open && platform.kept) {
        // A new game in the window kept open: only the screen opens again,
        // black until the loading text is drawn.
        platform.kept = false;
        if (!pw::core::OpenScreen(pw::core::TheWindowWish().width,
                                  pw::core::TheWindowWish().height)) {
            Complain("cannot open the window", "out of memory");
            TearDown();
            return -1;
        }
        platform.relayout = true;
        pw::core::RestartPace(&platform.pace);
        Present();
        return 0;
    }
    if (platform.open) return 0;
    if (!TakeLock(&platform.lockfd)) return -1;
    SDL_LogSetOutputFunction(DiscardLog, nullptr);
    if (!OpenWindow()) {
        Complain("cannot open the window", SDL_GetError());
        TearDown();
        return -1;
    }
    if (!OpenDrawing(pw::core::TheWindowWish().width, pw::core::TheWindowWish().height)) {
        Complain("cannot open the window", "out of memory");
        TearDown();
        return -1;
    }
    OpenSound();
    platform.open = true;
    // The window opens black, and stays so until the loading text is drawn.
    Present();
    return 0;
}

int PlatformEnd(void) {
    pw::core::GameEnds(stdout);
    // Escape or a closed window with it: the player quits after all
    if (platform.closed || IsKeyDown(KEY_ESCAPE) != 0) pw::core::ForgetNewGame();
    if (platform.open && !platform.kept && pw::core::NewGameWanted()) {
        // The window, the lock, the devices and full screen stay for the
        // next game; what the game loaded goes.
        StopSounds();
        pw::core::ForgetGlyphs();
        pw::core::CloseScreen();
        platform.kept = true;
        return 0;
    }
    if (!platform.open && platform.lockfd < 0) return 0;
    TearDown();
    return 0;
}

int ProcessWindowMessages(void) {
    if (!platform.open) return -1;
    if (platform.closed || pw::core::NewGameWanted()) return -1;
    pw::core::BeginServicing();
    ServiceEvents();
    if (!platform.closed && !Active()) {
        // The whole game waits, silent, until the player comes back.
        PauseSound();
        waiting = true;
        while (!platform.closed && !Active()) {
            if (!WaitForDisplay(kPausedWait)) {
                SDL_Event e;
                if (SDL_WaitEvent(&e) == 0) break;
                HandleEvent(e);
            }
            ServiceEvents();
        }
        waiting = false;
        // A key still held from before the pause counts as held: SDL let go
        // of every key when the keyboard went elsewhere and tells of the
        // ones still down only some events later, which the game would
        // read as a release (and Z let go starts a play).
        bool held[pw::core::kKeyCount] = {};
        if (!platform.closed && ReadPhysicalKeys(held, pw::core::kKeyCount)) {
            int labels[pw::core::kKeyCount] = {};
            for (const KeyName& k : kKeys) labels[k.pc] = LabelKey(SDL_GetKeyFromScancode(k.sdl));
            pw::core::KeyboardHeldNow(held, 0x80, labels);
        }
        ResumeSound();
        pw::core::RestartPace(&platform.pace);
        if (!platform.closed) Repaint();
    }
    pw::core::PadTick(MonotonicNow());
    pw::core::EndServicing();
    bool newgame = pw::core::NewGameAsked(MonotonicNow());
    return platform.closed || newgame ? -1 : 0;
}

int FlipScreen(void) {
    if (!platform.open) return 0;
    // a fast demo shows only its last frame, and waits for no deadline
    bool show = pw::core::FrameToShow();
    if (show) Present();
    pw::core::FrameShown();
    if (!show) return 0;
    std::int64_t deadline = pw::core::NextDeadline(&platform.pace, MonotonicNow());
    if (deadline >= 0) SleepUntil(deadline);
    return 0;
}

unsigned int GetTickCount(void) {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                       static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return pw::core::GameTick(static_cast<unsigned int>(ms));
}
