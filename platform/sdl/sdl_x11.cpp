// What the platform asks of the window systems directly, under SDL.
//
// X11: a window destroyed under the game (a window manager's kill, `xdotool
// windowclose`) is a closed window, not a fatal protocol error; Xlib's own
// handler would end the program with status 1 on the first call that names
// the dead window. A lost connection to the X server (the server ended, a
// desktop session closed under the game, the window's client killed by
// xkill or `xdotool windowkill`) ends the game at once.
//
// Wayland: SDL reports a lost connection to the compositor as a quit; the
// platform tells it from a player's quit by the display's error.
#include "sdl_internal.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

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

// Nothing of X may be called once the connection is gone, not even to
// close the window: Xlib's own handler ends the program through exit(),
// whose destructors destroy the window on the dead connection and can spin
// there for ever, holding the lock. Nothing was saved that could be lost, so
// the game leaves on the spot with status 1; the lock goes with the process.
int OnXConnectionLost(Display*) { _exit(1); }

}  // namespace

void CatchXErrors() {
    // Before SDL starts: SDL keeps the handlers it finds and puts them back
    // as it quits, and its second connection to the server reports through
    // them too, so these stay in charge for the whole run.
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXConnectionLost);
}

void LeaveIfDisplayLost(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info)) return;
    if (info.subsystem != SDL_SYSWM_WAYLAND) return;
    // SDL loads the Wayland client library itself, and only on Wayland
    void* lib = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (lib == nullptr) return;
    using GetError = int (*)(wl_display*);
    auto geterror = reinterpret_cast<GetError>(dlsym(lib, "wl_display_get_error"));
    bool lost = geterror != nullptr && geterror(info.info.wl.display) != 0;
    dlclose(lib);
    // the compositor is gone and the window with it: leave as on X11
    if (lost) _exit(1);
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
