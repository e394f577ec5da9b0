// sdl_platform.cpp -- the cabinet's window on SDL2, for the Linux desktop:
// opening and closing it, full screen, showing the picture at the window's
// size, and its events, keys and controllers, as system.h asks of a system.
// Pictures and glyphs are in sdl_draw.cpp, sound in sdl_sound.cpp,
// controllers in sdl_pads.cpp, what SDL does not say about X11 and Wayland
// in sdl_x11.cpp; the frame's servicing, the pause, the pace, the key table,
// the tap rule, the drawing, the scaling and the sound slots are the core's
// (platform/core), the lock, the clock and the file reading POSIX's
// (platform/posix).
//
// DEPENDENCIES: SDL2 with SDL_image (PNG), SDL_mixer (WAV, MP3) and SDL_ttf;
// libmpg123, the MP3 decoder SDL_mixer streams through, for the looping
// tune decoded whole; SDL's GameController API and its mapping database
// for controllers;
// fontconfig to find the Gothic face; Xlib for what SDL does not say about
// X11 (sdl_x11.cpp).
// LIMITATIONS: full screen is the desktop's (no change of video mode:
// ChangeWindowMode's exclusive full screen is not built); the keys held
// across a pause are asked of the X server, so on Wayland a key still held
// when the game comes back reads as let go until pressed again.
#include "platform.h"
#include "core.h"
#include "damage.h"
#include "files.h"
#include "sdl_internal.h"
#include "posix.h"
#include "sdl_platform_testing.h"
#include "system.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pw::sdl {
namespace {

// How long a paused game waits at most between looks at its window and its
// door (posix.h), in milliseconds.
constexpr int kPausedWait = 100;

// The game's letters read by label as well (the core's LabelKey): a
// keycode is the character its key types, unless it is one of SDL's own
// names for a key that types none.
int LabelOf(SDL_Keycode sym) {
    if (sym <= 0 || (sym & SDLK_SCANCODE_MASK) != 0) return 0;
    return pw::core::LabelKey(static_cast<char32_t>(sym));
}

struct Platform {
    int lockfd = -1;
    int door = -1;  // where a second start asks for the window (posix.h)
    WindowPtr window;
    // The window's surface as last drawn into (SDL's own, renewed when the
    // window changes size) and where the picture lies on it.
    SDL_Surface* surface = nullptr;
    int surfacew = 0;
    int surfaceh = 0;
    bool relayout = true;
    pw::core::Rect picture;
    unsigned fitchanges = 0;  // the sizing rule's mode as laid out (F9)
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
};
Platform platform;

// The tests' look between two servicings (sdl_platform_testing.h).
void (*servicinghook)() = nullptr;

// The terminal gets only the platform's own lines (a failed start, a file
// that cannot be used), so SDL's own log goes nowhere.
void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

// The one line a failed start prints.
void Complain(const char* what, const char* why) {
    std::fprintf(stderr, "pinchwell: %s: %s\n", what, why);
}

void ReleaseLock() {
    // the door goes while the lock is still held: nobody else makes one
    pw::posix::CloseDoor(platform.door);
    platform.door = -1;
    if (platform.lockfd >= 0) close(platform.lockfd);
    platform.lockfd = -1;
}

// A second start rang at the door: the window shown again and made the
// active one, and the second start told whether the desktop was asked.
void ServiceDoor() {
    pw::posix::Ring ring;
    while (pw::posix::HeardRing(platform.door, &ring)) {
        bool asked = ShowWindowAgain(platform.window.get(), ring.startupid, ring.token);
        pw::posix::Answer(&ring, asked);
        FocusIfAsked(platform.window.get());
    }
}

// The second start: the running copy is asked to show its window; where it
// cannot be, and the line already said reaches nobody (started from a
// desktop's menu), a dialog says so.
void AskForTheRunningCopy() {
    if (pw::posix::AskRunningCopyToShowItself() || !pw::posix::NobodyReadsStderr()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "Pinchwell",
                             "Pinchwell is already running, but its window could\n"
                             "not be brought to the front: look for it among\n"
                             "your windows.",
                             nullptr);
}

// Undoes whatever OpenSystem got as far as.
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
    return pw::core::WindowOpening(usable.w, usable.h, pw::core::TheOptions().scale, wish.width,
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
    if (pw::core::TheOptions().fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    platform.window.reset(
        SDL_CreateWindow(pw::core::TheWindowWish().title, SDL_WINDOWPOS_CENTERED_DISPLAY(0),
                         SDL_WINDOWPOS_CENTERED_DISPLAY(0), size.w, size.h, flags));
    if (!platform.window) return false;
    SDL_SetWindowMinimumSize(platform.window.get(), size.minw, size.minh);
    platform.fullscreen = pw::core::TheOptions().fullscreen;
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
    const pw::core::Screen& screen = pw::core::ComposedScreen();
    platform.surface = s;
    platform.surfacew = s->w;
    platform.surfaceh = s->h;
    platform.relayout = false;
    platform.fitchanges = pw::core::FitChanges();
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

// Scales what the frame changed into the window's surface and shows only
// that: the damaged rectangles, or, when the damage is whole or the window
// has a new surface, the whole window. Allocates nothing unless the window
// has changed size since the last time.
void Present(const pw::core::Damage& damage) {
    SDL_Window* window = platform.window.get();
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (s == nullptr) return;
    bool fresh = platform.relayout || s != platform.surface || s->w != platform.surfacew ||
                 s->h != platform.surfaceh || platform.fitchanges != pw::core::FitChanges();
    if (fresh && !Layout(s)) return;
    bool whole = fresh || damage.whole;
    const pw::core::Screen& screen = pw::core::ComposedScreen();
    const pw::core::Rect place = platform.picture;
    const pw::core::Rect all{0, 0, screen.width, screen.height};
    const pw::core::Rect* parts = whole ? &all : damage.rects;
    const int count = whole ? 1 : std::min(damage.count, pw::core::kDamageRects);
    SDL_Rect shown[pw::core::kDamageRects];
    int n = 0;
    if (platform.staging) {
        SDL_Surface* st = platform.staging.get();
        for (int i = 0; i < count; ++i) {
            pw::core::Rect r =
                pw::core::ShowScaledPart(screen, static_cast<std::uint32_t*>(st->pixels), st->pitch,
                                         pw::core::Rect{0, 0, place.w, place.h}, parts[i]);
            if (r.w <= 0 || r.h <= 0) continue;
            SDL_Rect from{r.x, r.y, r.w, r.h};
            SDL_Rect to{place.x + r.x, place.y + r.y, r.w, r.h};
            SDL_BlitSurface(st, &from, s, &to);
            shown[n++] = SDL_Rect{place.x + r.x, place.y + r.y, r.w, r.h};
        }
    } else {
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
        for (int i = 0; i < count; ++i) {
            pw::core::Rect r = pw::core::ShowScaledPart(
                screen, static_cast<std::uint32_t*>(s->pixels), s->pitch, place, parts[i]);
            if (r.w > 0 && r.h > 0) shown[n++] = SDL_Rect{r.x, r.y, r.w, r.h};
        }
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    }
    // Around the picture nothing changes from frame to frame.
    if (whole) {
        SDL_UpdateWindowSurface(window);
    } else if (n > 0) {
        SDL_UpdateWindowSurfaceRects(window, shown, n);
    }
}

// The whole picture, as drawing to the visible screen shows it.
void PresentAll() {
    pw::core::Damage all;
    all.whole = false;
    all.count = 1;
    all.rects[0] =
        pw::core::Rect{0, 0, pw::core::ComposedScreen().width, pw::core::ComposedScreen().height};
    Present(all);
}

// Shows the window's surface again as it is (the window was uncovered).
void Repaint() {
    SDL_Surface* s = SDL_GetWindowSurface(platform.window.get());
    if (s != nullptr && s == platform.surface && !platform.relayout && s->w == platform.surfacew &&
        s->h == platform.surfaceh) {
        SDL_UpdateWindowSurface(platform.window.get());
    } else {
        PresentAll();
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
    pw::core::ShowWholeNextFrame();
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
        case SDL_WINDOWEVENT_SHOWN:
            platform.hidden = false;
            FocusIfAsked(platform.window.get());
            break;
        case SDL_WINDOWEVENT_MINIMIZED: platform.minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            platform.minimized = false;
            FocusIfAsked(platform.window.get());
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: platform.focuslost = false; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys let go elsewhere never send their release here.
            platform.focuslost = true;
            pw::core::ForgetKeys();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Repaint();
            FocusIfAsked(platform.window.get());
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            platform.relayout = true;
            pw::core::ShowWholeNextFrame();
            break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        if (e.key.repeat != 0) break;
        bool down = e.type == SDL_KEYDOWN;
        int k = pw::core::PlaceOfUsb(e.key.keysym.scancode);
        if (down && pw::core::TogglesFullScreen(k, (e.key.keysym.mod & KMOD_ALT) != 0))
            ToggleFullscreen();
        if (k == 0) break;
        pw::core::KeyboardKey(k, down ? LabelOf(e.key.keysym.sym) : 0, down);
        break;
    }
    case SDL_AUDIODEVICEADDED:
        if (e.adevice.iscapture == 0) SoundDeviceAdded();
        break;
    // a device the program has open is named (the sound's: it opens no
    // other); one it has not is 0
    case SDL_AUDIODEVICEREMOVED:
        if (e.adevice.iscapture == 0 && e.adevice.which != 0) SoundDeviceRemoved();
        break;
    default: ControllerEvent(e, pw::core::Now()); break;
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

}  // namespace

unsigned int ReadScreenPixel(int x, int y) { return pw::core::ScreenPixel(x, y); }

SDL_Window* TheWindow() { return platform.window.get(); }

bool IsWaitingForActive() { return pw::core::WaitingForActive(); }

void SetServicingHook(void (*hook)()) { servicinghook = hook; }

void UseSystemFolders(const char* runtime, const char* tmp) {
    pw::posix::UseSystemFolders(runtime, tmp);
}

}  // namespace pw::sdl

using namespace pw::sdl;

// ---- the program's start ----------------------------------------------------------

// Started with standard input, output or error closed, the next file opened
// would take its number: the lock, a font, the X connection, and a line
// meant for the terminal would go into it. Each closed one is opened on
// /dev/null first, before anything else can open a file.
void pw::core::ReadyProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null < 0) return;  // nothing better to put there
        // the lowest free number is fd itself, as the ones below are open
        if (null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// A desktop program is handed its demos on the command line only.
bool pw::core::HandedDemo(Handed*) { return false; }

// The game finds Data/ where it was started; the launcher starts it in its
// data folder.
void pw::core::ReadyData() {}

// ---- the window's life ------------------------------------------------------------

void pw::core::ShowTitle(const char* utf8) {
    if (platform.window) SDL_SetWindowTitle(platform.window.get(), utf8);
}

bool pw::core::OpenSystem() {
    if (!pw::posix::TakeLock(&platform.lockfd)) {
        AskForTheRunningCopy();
        return false;
    }
    SDL_LogSetOutputFunction(DiscardLog, nullptr);
    if (!OpenWindow()) {
        Complain("cannot open the window", SDL_GetError());
        TearDown();
        return false;
    }
    OpenDrawing();
    OpenSound();
    if (platform.lockfd >= 0) platform.door = pw::posix::OpenDoor();
    return true;
}

void pw::core::CloseSystem() { TearDown(); }

void pw::core::PollEvents() {
    ServiceEvents();
    ServiceDoor();
    if (servicinghook != nullptr) servicinghook();
}

bool pw::core::WindowClosed() { return platform.closed; }

// Inactive means minimised, hidden, or having lost the keyboard. A window
// that never got the keyboard at all (a bare X server without a window
// manager) still counts as active, or the game would never start there.
bool pw::core::WindowActive() {
    return !platform.hidden && !platform.minimized && !platform.focuslost;
}

void pw::core::WaitForChange() {
    // On Wayland the connection itself is waited on, so that a compositor
    // gone meanwhile ends the game rather than leaving it asleep; elsewhere
    // SDL's events. Either way a while at most, for a second start ringing
    // at the door (a minimised window is what it most often asks for).
    if (!WaitForDisplay(kPausedWait)) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, kPausedWait) != 0) HandleEvent(e);
    }
    ServiceEvents();
    ServiceDoor();
}

// A key still held from before the pause counts as held: SDL let go of
// every key when the keyboard went elsewhere and tells of the ones still
// down only some events later, which the game would read as a release (and
// Z let go starts a play).
bool pw::core::ReadHeldKeys(bool* held, int* labels, int count) {
    if (!ReadPhysicalKeys(held, count)) return false;
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        int place = PlaceOfUsb(code);
        if (place > 0 && place < count)
            labels[place] = LabelOf(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(code)));
    }
    return true;
}

void pw::core::ShowFrame(const Damage& damage) {
    if (platform.window) Present(damage);
}
