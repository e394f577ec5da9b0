// sdl_platform.cpp -- the cabinet's window on SDL2: opening and closing it,
// its events and keys, the frame pace and the clock. Drawing lives in
// sdl_draw.cpp, sound in sdl_sound.cpp.
#include "platform.h"
#include "core.h"
#include "files.h"
#include "sdl_internal.h"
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

constexpr std::int64_t kSecond = 1000000000;
constexpr std::int64_t kFramesPerSecond = 60;
// A frame later than this (a stall, a drag of the window, a pause) starts
// the deadlines afresh instead of racing through the frames it missed.
constexpr std::int64_t kLateLimit = kSecond / 10;
// How long a paused game sleeps between looks at its window where it waits
// on the connection itself (Wayland), in milliseconds.
constexpr int kPausedWait = 100;

// What the game chose before PlatformInit.
struct Settings {
    int width = 640;
    int height = 480;
    char title[kUtf8Limit] = "Pinchwell";
};
Settings settings;

// Physical keys, by PC scan code (the DirectInput numbering for the keys
// beyond the main block), matched to SDL's position-based scancodes.
struct KeyName {
    int pc;
    SDL_Scancode sdl;
};
constexpr KeyName kKeys[] = {
    {0x01, SDL_SCANCODE_ESCAPE},       {0x02, SDL_SCANCODE_1},
    {0x03, SDL_SCANCODE_2},            {0x04, SDL_SCANCODE_3},
    {0x05, SDL_SCANCODE_4},            {0x06, SDL_SCANCODE_5},
    {0x07, SDL_SCANCODE_6},            {0x08, SDL_SCANCODE_7},
    {0x09, SDL_SCANCODE_8},            {0x0A, SDL_SCANCODE_9},
    {0x0B, SDL_SCANCODE_0},            {0x0C, SDL_SCANCODE_MINUS},
    {0x0D, SDL_SCANCODE_EQUALS},       {0x0E, SDL_SCANCODE_BACKSPACE},
    {0x0F, SDL_SCANCODE_TAB},          {0x10, SDL_SCANCODE_Q},
    {0x11, SDL_SCANCODE_W},            {0x12, SDL_SCANCODE_E},
    {0x13, SDL_SCANCODE_R},            {0x14, SDL_SCANCODE_T},
    {0x15, SDL_SCANCODE_Y},            {0x16, SDL_SCANCODE_U},
    {0x17, SDL_SCANCODE_I},            {0x18, SDL_SCANCODE_O},
    {0x19, SDL_SCANCODE_P},            {0x1A, SDL_SCANCODE_LEFTBRACKET},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET}, {0x1C, SDL_SCANCODE_RETURN},
    {0x1D, SDL_SCANCODE_LCTRL},        {0x1E, SDL_SCANCODE_A},
    {0x1F, SDL_SCANCODE_S},            {0x20, SDL_SCANCODE_D},
    {0x21, SDL_SCANCODE_F},            {0x22, SDL_SCANCODE_G},
    {0x23, SDL_SCANCODE_H},            {0x24, SDL_SCANCODE_J},
    {0x25, SDL_SCANCODE_K},            {0x26, SDL_SCANCODE_L},
    {0x27, SDL_SCANCODE_SEMICOLON},    {0x28, SDL_SCANCODE_APOSTROPHE},
    {0x29, SDL_SCANCODE_GRAVE},        {0x2A, SDL_SCANCODE_LSHIFT},
    {0x2B, SDL_SCANCODE_BACKSLASH},    {0x2C, SDL_SCANCODE_Z},
    {0x2D, SDL_SCANCODE_X},            {0x2E, SDL_SCANCODE_C},
    {0x2F, SDL_SCANCODE_V},            {0x30, SDL_SCANCODE_B},
    {0x31, SDL_SCANCODE_N},            {0x32, SDL_SCANCODE_M},
    {0x33, SDL_SCANCODE_COMMA},        {0x34, SDL_SCANCODE_PERIOD},
    {0x35, SDL_SCANCODE_SLASH},        {0x36, SDL_SCANCODE_RSHIFT},
    {0x37, SDL_SCANCODE_KP_MULTIPLY},  {0x38, SDL_SCANCODE_LALT},
    {0x39, SDL_SCANCODE_SPACE},        {0x3A, SDL_SCANCODE_CAPSLOCK},
    {0x3B, SDL_SCANCODE_F1},           {0x3C, SDL_SCANCODE_F2},
    {0x3D, SDL_SCANCODE_F3},           {0x3E, SDL_SCANCODE_F4},
    {0x3F, SDL_SCANCODE_F5},           {0x40, SDL_SCANCODE_F6},
    {0x41, SDL_SCANCODE_F7},           {0x42, SDL_SCANCODE_F8},
    {0x43, SDL_SCANCODE_F9},           {0x44, SDL_SCANCODE_F10},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR}, {0x46, SDL_SCANCODE_SCROLLLOCK},
    {0x47, SDL_SCANCODE_KP_7},         {0x48, SDL_SCANCODE_KP_8},
    {0x49, SDL_SCANCODE_KP_9},         {0x4A, SDL_SCANCODE_KP_MINUS},
    {0x4B, SDL_SCANCODE_KP_4},         {0x4C, SDL_SCANCODE_KP_5},
    {0x4D, SDL_SCANCODE_KP_6},         {0x4E, SDL_SCANCODE_KP_PLUS},
    {0x4F, SDL_SCANCODE_KP_1},         {0x50, SDL_SCANCODE_KP_2},
    {0x51, SDL_SCANCODE_KP_3},         {0x52, SDL_SCANCODE_KP_0},
    {0x53, SDL_SCANCODE_KP_PERIOD},    {0x57, SDL_SCANCODE_F11},
    {0x58, SDL_SCANCODE_F12},          {0x9C, SDL_SCANCODE_KP_ENTER},
    {0x9D, SDL_SCANCODE_RCTRL},        {0xB5, SDL_SCANCODE_KP_DIVIDE},
    {0xB8, SDL_SCANCODE_RALT},         {0xC7, SDL_SCANCODE_HOME},
    {0xC8, SDL_SCANCODE_UP},           {0xC9, SDL_SCANCODE_PAGEUP},
    {0xCB, SDL_SCANCODE_LEFT},         {0xCD, SDL_SCANCODE_RIGHT},
    {0xCF, SDL_SCANCODE_END},          {0xD0, SDL_SCANCODE_DOWN},
    {0xD1, SDL_SCANCODE_PAGEDOWN},     {0xD2, SDL_SCANCODE_INSERT},
    {0xD3, SDL_SCANCODE_DELETE},
};
constexpr int kKeyCount = 256;

int PcScanCode(SDL_Scancode code) {
    for (const KeyName& k : kKeys) {
        if (k.sdl == code) return k.pc;
    }
    return 0;
}

// The keyboard as the game sees it. held follows the key events; pressed
// remembers a press, so that a tap shorter than a frame still reaches each
// place the game reads keys, once. The game services messages more than
// once a frame and reads different keys after each servicing (Escape after
// the first, the crane's keys after the second): a tap that comes in at a
// frame's second servicing is kept up to the next frame's second one, so
// the next Escape check sees it too.
struct Keys {
    bool held[kKeyCount] = {};
    bool pressed[kKeyCount] = {};
    long long pressframe[kKeyCount] = {};  // the frame whose servicing saw the press
    int pressservicing[kKeyCount] = {};    // and which of its servicings
    bool seen[kKeyCount] = {};             // what IsKeyDown reports
};
Keys keys;

void ForgetKeys() { keys = Keys{}; }

struct Platform {
    bool open = false;
    int lockfd = -1;
    WindowPtr window;
    RendererPtr renderer;
    TexturePtr texture;
    bool front = true;  // drawing goes to the visible screen
    bool closed = false;
    bool hidden = false;
    bool minimized = false;
    bool focuslost = false;
    long long frame = 0;  // FlipScreens so far
    int servicing = 0;    // ProcessWindowMessages calls since the last one
    // Frame deadlines: pacestart + paceframes / 60 s.
    bool pacing = false;
    std::int64_t pacestart = 0;
    std::int64_t paceframes = 0;
};
Platform platform;

std::atomic<bool> waiting{false};

std::int64_t MonotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kSecond + ts.tv_nsec;
}

void SleepUntil(std::int64_t deadline) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / kSecond);
    ts.tv_nsec = static_cast<long>(deadline % kSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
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
    platform.texture.reset();
    platform.renderer.reset();
    platform.window.reset();
    UnwatchWindow();
    SDL_Quit();
    SDL_LogSetOutputFunction(nullptr, nullptr);
    ReleaseLock();
    pw::core::ForgetWhatWasSaid();
    ForgetKeys();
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

bool OpenWindow() {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A windowed game: leave the desktop's compositor alone.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window's own surface is plain memory shown with the window
    // system's image calls; SDL would otherwise start GL behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    CatchXErrors();
    {
        // SDL tries each window system in turn, and a failed one can print
        // its own complaint (Wayland's client library does when there is no
        // runtime directory); the game's one line says what went wrong.
        QuietStderr quiet;
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    }
    // With no display SDL falls back on its invisible offscreen driver: a
    // game nobody can see is no window, unless that driver was asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool invisible = driver != nullptr &&
                     (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
        SDL_SetError("no display found (DISPLAY and WAYLAND_DISPLAY are unset or unusable)");
        return false;
    }
    platform.window.reset(SDL_CreateWindow(settings.title, SDL_WINDOWPOS_CENTERED,
                                           SDL_WINDOWPOS_CENTERED, settings.width,
                                           settings.height, 0));
    if (!platform.window) return false;
    WatchWindow(platform.window.get(), &platform.closed);
    ShowIcon(platform.window.get());
    // No vsync: FlipScreen keeps the pace, whatever the display's rate. The
    // picture is already drawn in software and is shown unscaled, so the
    // software renderer is all it needs, and it starts in a millisecond where
    // a GL one can take a quarter of a second.
    platform.renderer.reset(
        SDL_CreateRenderer(platform.window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!platform.renderer) {
        platform.renderer.reset(
            SDL_CreateRenderer(platform.window.get(), -1, SDL_RENDERER_ACCELERATED));
    }
    if (!platform.renderer) return false;
    platform.texture.reset(SDL_CreateTexture(platform.renderer.get(), SDL_PIXELFORMAT_RGB888,
                                             SDL_TEXTUREACCESS_STREAMING, settings.width,
                                             settings.height));
    if (!platform.texture) return false;
    SDL_SetTextureBlendMode(platform.texture.get(), SDL_BLENDMODE_NONE);
    return true;
}

// Shows what the window's texture holds (the last picture uploaded).
void Repaint() {
    SDL_Renderer* r = platform.renderer.get();
    // the texture covers the whole window, so nothing needs clearing first
    SDL_RenderCopy(r, platform.texture.get(), nullptr, nullptr);
    SDL_RenderPresent(r);
}

void Present() {
    const Screen& s = TheScreen();
    SDL_UpdateTexture(platform.texture.get(), nullptr, s.pixels.data(),
                      s.width * static_cast<int>(sizeof(std::uint32_t)));
    Repaint();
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
            ForgetKeys();
            break;
        case SDL_WINDOWEVENT_EXPOSED: Repaint(); break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.repeat != 0) break;
        int k = PcScanCode(e.key.keysym.scancode);
        if (k == 0) break;
        bool down = e.type == SDL_KEYDOWN;
        keys.held[k] = down;
        if (down) {
            keys.pressed[k] = true;
            keys.pressframe[k] = platform.frame;
            keys.pressservicing[k] = platform.servicing;
        }
        break;
    }
    default:
        break;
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

void ScreenChanged() {
    if (platform.open && platform.front) Present();
}

unsigned int ReadScreenPixel(int x, int y) {
    const Screen& s = TheScreen();
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    return s.pixels[static_cast<std::size_t>(y) * s.width + x] & 0xFFFFFFu;
}

bool IsWaitingForActive() { return waiting; }

}  // namespace pw::sdl

using namespace pw::sdl;

int ChangeWindowMode(int) { return 0; }

int SetScreenMode(int width, int height, int, int) {
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return -1;
    settings.width = width;
    settings.height = height;
    return 0;
}

int SetTitleText(const char* text) {
    if (text == nullptr) text = "";
    pw::DecodeCp932(text, settings.title, sizeof settings.title);
    if (platform.window) SDL_SetWindowTitle(platform.window.get(), settings.title);
    return 0;
}

int PlatformInit(void) {
    if (platform.open) return 0;
    if (!TakeLock(&platform.lockfd)) return -1;
    SDL_LogSetOutputFunction(DiscardLog, nullptr);
    if (!OpenWindow()) {
        Complain("cannot open the window", SDL_GetError());
        TearDown();
        return -1;
    }
    if (!OpenDrawing(settings.width, settings.height)) {
        Complain("cannot open the window", "out of memory");
        TearDown();
        return -1;
    }
    OpenSound();
    platform.open = true;
    platform.front = true;
    // The window opens black, and stays so until the loading text is drawn.
    Present();
    return 0;
}

int PlatformEnd(void) {
    if (!platform.open && platform.lockfd < 0) return 0;
    TearDown();
    return 0;
}

int ProcessWindowMessages(void) {
    if (!platform.open) return -1;
    if (platform.closed) return -1;
    // A tap is over once every servicing of a frame has seen it.
    for (int k = 0; k < kKeyCount; ++k) {
        long long frames = platform.frame - keys.pressframe[k];
        if (frames >= 2 || (frames == 1 && platform.servicing >= keys.pressservicing[k]))
            keys.pressed[k] = false;
    }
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
        if (!platform.closed && ReadPhysicalKeys(keys.held, kKeyCount)) {
            for (bool& p : keys.pressed) p = false;
        }
        ResumeSound();
        platform.pacing = false;
        if (!platform.closed) Repaint();
    }
    for (int k = 0; k < kKeyCount; ++k) keys.seen[k] = keys.held[k] || keys.pressed[k];
    ++platform.servicing;
    return platform.closed ? -1 : 0;
}

int SelectBackBuffer(void) {
    platform.front = false;
    return 0;
}

int FlipScreen(void) {
    if (!platform.open) return 0;
    Present();
    ++platform.frame;
    platform.servicing = 0;
    std::int64_t now = MonotonicNow();
    if (!platform.pacing) {
        platform.pacing = true;
        platform.pacestart = now;
        platform.paceframes = 0;
        return 0;
    }
    ++platform.paceframes;
    std::int64_t deadline =
        platform.pacestart + platform.paceframes * kSecond / kFramesPerSecond;
    if (now > deadline + kLateLimit) {
        platform.pacestart = now;
        platform.paceframes = 0;
        return 0;
    }
    if (now < deadline) SleepUntil(deadline);
    return 0;
}

int IsKeyDown(int key) {
    if (key <= 0 || key >= kKeyCount) return 0;
    return keys.seen[key] ? 1 : 0;
}

unsigned int GetTickCount(void) {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                       static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<unsigned int>(ms);
}
