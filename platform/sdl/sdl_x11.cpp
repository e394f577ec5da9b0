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
// A second start of the game asks for the window (posix.h's door): on X11
// it is mapped again if minimised (ICCCM's way out of the iconic state),
// raised, and made the active window through the window manager
// (_NET_ACTIVE_WINDOW, with the time of the second start's launch from its
// startup id, so that a window manager that guards against windows stealing
// the focus lets it have it); the launch is then reported complete
// (_NET_STARTUP_INFO "remove"), so that the launcher's busy pointer ends. A
// window manager that keeps no active window (no EWMH: twm) gets the
// keyboard given to the window once it is shown again. On Wayland the
// second start's activation token activates the window through the
// compositor's xdg_activation_v1, where it has one.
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
// cannot be asked); on Wayland a window is brought to the front only with
// a token from the desktop (a start from a terminal has none) and only by a
// compositor that has xdg_activation_v1; on other window systems nothing
// here does anything.
#include "sdl_internal.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client-core.h>

#include "xdg_activation.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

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

// After a second start asked for the window where the window manager keeps
// no active window: the keyboard goes to the window once it is shown.
bool focuswanted = false;

// The compositor's xdg_activation_v1, bound the first time a second start
// asks for the window on Wayland.
struct Activation {
    bool looked = false;
    wl_proxy* manager = nullptr;
    std::uint32_t name = 0;  // the global's, as the registry named it
};
Activation activation;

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
    // the activation object went with SDL's connection
    activation = Activation{};
    focuswanted = false;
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

namespace {

// ---- a second start asked for the window: X11 --------------------------------

Atom AtomOf(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

// Whether the window manager follows the desktop's conventions (EWMH) and
// keeps the active window (_NET_ACTIVE_WINDOW among what it supports).
bool KeepsActiveWindow(Display* dpy, Window root) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool keeps = false;
    if (XGetWindowProperty(dpy, root, AtomOf(dpy, "_NET_SUPPORTED"), 0, 4096, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const Atom active = AtomOf(dpy, "_NET_ACTIVE_WINDOW");
        const auto* atoms = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) keeps = keeps || atoms[i] == active;
    }
    if (data != nullptr) XFree(data);
    return keeps;
}

// The time of the launch a startup id carries ("..._TIME12345"), or 0.
unsigned long LaunchTime(const std::string& id) {
    std::size_t at = id.rfind("_TIME");
    if (at == std::string::npos) return 0;
    unsigned long t = 0;
    for (std::size_t i = at + 5; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i)
        t = t * 10 + static_cast<unsigned long>(id[i] - '0');
    return t;
}

// The startup notification's "remove" for the id: the launch is over. The
// message goes to the root window in pieces of 20 bytes, the first as
// _NET_STARTUP_INFO_BEGIN, the rest as _NET_STARTUP_INFO, the last ending
// with the terminating nul.
void LaunchComplete(Display* dpy, Window root, Window from, const std::string& id) {
    std::string text = "remove: ID=\"";
    for (char c : id) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    text += '"';
    text += '\0';
    Atom begin = AtomOf(dpy, "_NET_STARTUP_INFO_BEGIN"), more = AtomOf(dpy, "_NET_STARTUP_INFO");
    for (std::size_t at = 0; at < text.size(); at += 20) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.message_type = at == 0 ? begin : more;
        e.xclient.display = dpy;
        e.xclient.window = from;
        e.xclient.format = 8;
        for (std::size_t i = 0; i < 20 && at + i < text.size(); ++i)
            e.xclient.data.b[i] = text[at + i];
        XSendEvent(dpy, root, False, PropertyChangeMask, &e);
    }
}

bool ShowOnX11(Display* dpy, Window win, const std::string& id) {
    Window root = DefaultRootWindow(dpy);
    if (!id.empty()) {
        XChangeProperty(dpy, win, AtomOf(dpy, "_NET_STARTUP_ID"), AtomOf(dpy, "UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(id.data()),
                        static_cast<int>(id.size()));
    }
    // mapped again if minimised; raised if not
    XMapRaised(dpy, win);
    // the window manager's active window (which also shows a minimised one)
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.message_type = AtomOf(dpy, "_NET_ACTIVE_WINDOW");
    e.xclient.display = dpy;
    e.xclient.window = win;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // asked by the program itself
    e.xclient.data.l[1] = static_cast<long>(LaunchTime(id));
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    if (!id.empty()) LaunchComplete(dpy, root, win, id);
    focuswanted = !KeepsActiveWindow(dpy, root);
    XFlush(dpy);
    return true;
}

// ---- a second start asked for the window: Wayland --------------------------------
//
// xdg_activation_v1 (xdg_activation.h) for its one request made here:
// activate, with the second start's token and the window's surface; the
// client library is the one SDL loaded.

struct WaylandCalls {
    wl_proxy* (*marshal)(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t,
                         std::uint32_t, ...);
    int (*listen)(wl_proxy*, void (**)(void), void*);
    wl_event_queue* (*makequeue)(wl_display*);
    void (*endqueue)(wl_event_queue*);
    void* (*wrap)(void*);
    void (*unwrap)(void*);
    void (*setqueue)(wl_proxy*, wl_event_queue*);
    int (*roundtrip)(wl_display*, wl_event_queue*);
    void (*destroy)(wl_proxy*);
    int (*flush)(wl_display*);
    std::uint32_t (*version)(wl_proxy*);
    const wl_interface* registry;
};

bool LoadCalls(void* lib, WaylandCalls* c) {
    auto get = [&](auto* out, const char* name) {
        *out = reinterpret_cast<std::remove_pointer_t<decltype(out)>>(dlsym(lib, name));
        return *out != nullptr;
    };
    return get(&c->marshal, "wl_proxy_marshal_flags") && get(&c->listen, "wl_proxy_add_listener") &&
           get(&c->makequeue, "wl_display_create_queue") &&
           get(&c->endqueue, "wl_event_queue_destroy") &&
           get(&c->wrap, "wl_proxy_create_wrapper") &&
           get(&c->unwrap, "wl_proxy_wrapper_destroy") && get(&c->setqueue, "wl_proxy_set_queue") &&
           get(&c->roundtrip, "wl_display_roundtrip_queue") &&
           get(&c->destroy, "wl_proxy_destroy") && get(&c->flush, "wl_display_flush") &&
           get(&c->version, "wl_proxy_get_version") && get(&c->registry, "wl_registry_interface");
}

void OnGlobal(void* data, wl_proxy*, std::uint32_t name, const char* interface, std::uint32_t) {
    if (std::string(interface) == "xdg_activation_v1") static_cast<Activation*>(data)->name = name;
}
void OnGlobalGone(void*, wl_proxy*, std::uint32_t) {}

// The compositor's xdg_activation_v1, bound once on a queue of its own (so
// that none of SDL's events are handled here); null where it has none.
wl_proxy* ActivationManager(const WaylandCalls& c, wl_display* display) {
    if (activation.looked) return activation.manager;
    activation.looked = true;
    wl_event_queue* queue = c.makequeue(display);
    if (queue == nullptr) return nullptr;
    auto* wrapped = static_cast<wl_proxy*>(c.wrap(display));
    if (wrapped != nullptr) {
        c.setqueue(wrapped, queue);
        // wl_display.get_registry, request 1
        wl_proxy* registry = c.marshal(wrapped, 1, c.registry, c.version(wrapped), 0, nullptr);
        if (registry != nullptr) {
            static void (*listener[])(void) = {reinterpret_cast<void (*)(void)>(OnGlobal),
                                               reinterpret_cast<void (*)(void)>(OnGlobalGone)};
            c.listen(registry, listener, &activation);
            c.roundtrip(display, queue);
            if (activation.name != 0) {
                // wl_registry.bind, request 0: name, then the new id's
                // interface, version and object
                activation.manager = c.marshal(registry, 0, &xdg::kActivation, 1, 0,
                                               activation.name, xdg::kActivation.name, 1u, nullptr);
            }
            c.destroy(registry);
        }
        c.unwrap(wrapped);
    }
    // the bound object's own events would go to the queue: it has none
    if (activation.manager != nullptr) c.setqueue(activation.manager, nullptr);
    c.endqueue(queue);
    return activation.manager;
}

bool ShowOnWayland(const SDL_SysWMinfo& info, const std::string& token) {
    if (token.empty() || wayland.lib == nullptr) return false;
    static WaylandCalls calls{};
    static bool loaded = LoadCalls(wayland.lib, &calls);
    if (!loaded) return false;
    wl_proxy* manager = ActivationManager(calls, info.info.wl.display);
    if (manager == nullptr) return false;
    calls.marshal(manager, xdg::kActivate, nullptr, 1, 0, token.c_str(),
                  reinterpret_cast<wl_proxy*>(info.info.wl.surface));
    calls.flush(info.info.wl.display);
    return true;
}

}  // namespace

bool ShowWindowAgain(SDL_Window* window, const std::string& startupid, const std::string& token) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info)) return false;
    if (info.subsystem == SDL_SYSWM_X11)
        return ShowOnX11(info.info.x11.display, info.info.x11.window, startupid);
    if (info.subsystem == SDL_SYSWM_WAYLAND) return ShowOnWayland(info, token);
    return false;
}

void FocusIfAsked(SDL_Window*) {
    if (!focuswanted || display == nullptr) return;
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, watched, &a) == 0 || a.map_state != IsViewable) return;
    focuswanted = false;
    XSetInputFocus(display, watched, RevertToParent, CurrentTime);
    XFlush(display);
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
