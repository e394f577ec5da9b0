// What the platform asks of the window systems directly, under SDL.
//
// X11: a window destroyed under the game (a window manager's kill, `xdotool
// windowclose`) is a closed window, not a fatal protocol error; Xlib's own
// handler would end the program with status 1 on the first call that names
// the dead window. A lost connection to the X server (the server ended, a
// desktop session closed under the game, the window's client killed by
// xkill or `xdotool windowkill`) ends the game at once. Also asked of X11:
// the keys held right now, and full screen on an X server with no window
// manager.
//
// Wayland: a lost connection to the compositor ends the game at once too.
// SDL would report it as a quit, but its window decorations (libdecor) spin
// for ever on the next servicing of a connection that has failed, so the
// platform looks at the connection's error around every servicing, and
// waits on the connection itself while the game is paused.
//
// DEPENDENCIES: Xlib (linked), SDL's window-manager information
// (SDL_syswm.h); libwayland-client, found at run time in the library SDL
// itself loaded.
// LIMITATIONS: the keys held are read on X11 only (a Wayland compositor
// cannot be asked); on other window systems nothing here does anything.
#include "sdl_internal.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace pw::sdl {
namespace {

Display* display = nullptr;
Window watched = 0;
bool* closedflag = nullptr;

// The Wayland connection, when the window is on one, and the two calls of
// its client library that tell whether it still stands. SDL loads the
// library itself, and only on Wayland; this holds it as long as it watches.
struct Wayland {
    void* lib = nullptr;
    wl_display* display = nullptr;
    int (*geterror)(wl_display*) = nullptr;
    int (*getfd)(wl_display*) = nullptr;
};
Wayland wayland;

// The player's stderr as the program started: a decoder's chatter may hold
// descriptor 2 in a file of its own at the moment the display goes
// (QuietStderr), and the line must reach the player all the same.
int playerstderr = -1;

// The display is gone and the window with it: one line says so, then the
// program leaves on the spot (see OnXConnectionLost). Only write(2) is
// called on the way out: nothing that could wait on the dead display.
[[noreturn]] void Leave(const char* line) {
    ssize_t said = write(playerstderr >= 0 ? playerstderr : 2, line, std::strlen(line));
    (void)said;
    _exit(1);
}

void LeaveNow() { Leave("pinchwell: the Wayland compositor went away; the game ended\n"); }

int OnXError(Display*, XErrorEvent* e) {
    // every later call on the dead window fails the same way; all of them
    // only mean that it is gone
    if (e->error_code == BadWindow || e->error_code == BadDrawable) {
        if (closedflag != nullptr && (e->resourceid == watched || watched == 0)) *closedflag = true;
    }
    return 0;
}

// Nothing of X may be called once the connection is gone, not even to
// close the window: Xlib's own handler ends the program through exit(),
// whose destructors destroy the window on the dead connection and can spin
// there for ever, holding the lock. What the player keeps is already kept
// (a demo is written line by line, the hall of fame as a game enters it),
// so the game leaves on the spot with status 1, after one line; the lock
// goes with the process.
int OnXConnectionLost(Display*) { Leave("pinchwell: the X server went away; the game ended\n"); }

}  // namespace

void CatchXErrors() {
    // Before SDL starts: SDL keeps the handlers it finds and puts them back
    // as it quits, and its second connection to the server reports through
    // them too, so these stay in charge for the whole run.
    if (playerstderr < 0) playerstderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXConnectionLost);
}

void LeaveIfDisplayLost() {
    if (wayland.display != nullptr && wayland.geterror(wayland.display) != 0) LeaveNow();
}

bool WaitForDisplay(int timeoutms) {
    if (wayland.display == nullptr) return false;
    LeaveIfDisplayLost();
    pollfd p{wayland.getfd(wayland.display), POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, timeoutms) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
        LeaveNow();
    return true;
}

void WatchWindow(SDL_Window* window, bool* closed) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return;
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
        Wayland w;
        w.lib = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (w.lib == nullptr) return;
        w.geterror = reinterpret_cast<int (*)(wl_display*)>(dlsym(w.lib, "wl_display_get_error"));
        w.getfd = reinterpret_cast<int (*)(wl_display*)>(dlsym(w.lib, "wl_display_get_fd"));
        w.display = info.info.wl.display;
        if (w.geterror == nullptr || w.getfd == nullptr || w.display == nullptr) {
            dlclose(w.lib);
            return;
        }
        wayland = w;
        return;
    }
    if (info.subsystem != SDL_SYSWM_X11) return;
    display = info.info.x11.display;
    watched = info.info.x11.window;
    closedflag = closed;
}

void UnwatchWindow() {
    // Errors arrive late: those of destroying a window that was already
    // gone must reach this handler, not the one SDL puts back as it quits.
    if (display != nullptr) XSync(display, False);
    closedflag = nullptr;
    display = nullptr;
    watched = 0;
    if (wayland.lib != nullptr) dlclose(wayland.lib);
    wayland = Wayland{};
}

void CoverDisplayIfUnmanaged(SDL_Window* window, const SDL_Rect& bounds) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* dpy = info.info.x11.display;
    Window root = DefaultRootWindow(dpy);
    // A window manager that follows the desktop's conventions names itself
    // on the root window.
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        int got = XGetWindowProperty(dpy, root, check, 0, 1, False, AnyPropertyType, &type, &format,
                                     &count, &after, &data);
        if (data != nullptr) XFree(data);
        if (got == Success && count == 1) return;
    }
    XMoveResizeWindow(dpy, info.info.x11.window, bounds.x, bounds.y,
                      static_cast<unsigned>(bounds.w), static_cast<unsigned>(bounds.h));
    XRaiseWindow(dpy, info.info.x11.window);
    XFlush(dpy);
}

bool ReadPhysicalKeys(bool* held, int count) {
    if (display == nullptr) return false;
    char map[32];
    XQueryKeymap(display, map);
    // X key codes of the main block are the PC scan codes plus 8, whatever
    // the layout
    for (int pc = 1; pc < count && pc < 0x80; ++pc) {
        int code = pc + 8;
        held[pc] = (map[code / 8] & (1 << (code % 8))) != 0;
    }
    return true;
}

}  // namespace pw::sdl
