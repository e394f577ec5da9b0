// What the platform asks of X11 directly: a window destroyed under the game
// (a window manager's kill, `xdotool windowclose`) is a closed window, not a
// fatal protocol error (Xlib's own handler would end the program with
// status 1 on the first call that names the dead window); the keys held
// right now; and full screen on an X server with no window manager.
#include "sdl_internal.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace pw::sdl {
namespace {

Display* display = nullptr;
Window watched = 0;
bool* closedflag = nullptr;

int OnXError(Display*, XErrorEvent* e) {
    // every later call on the dead window fails the same way; all of them
    // only mean that it is gone
    if (e->error_code == BadWindow || e->error_code == BadDrawable) {
        if (closedflag != nullptr && (e->resourceid == watched || watched == 0)) *closedflag = true;
    }
    return 0;
}

}  // namespace

void CatchXErrors() {
    // Before SDL starts: SDL keeps the handler it finds and puts it back as
    // it quits, and its second connection to the server reports through it
    // too, so this one stays in charge for the whole run.
    XSetErrorHandler(OnXError);
}

void WatchWindow(SDL_Window* window, bool* closed) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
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
