"""A private X server with the game in it, driven as a player would.

Each Session starts its own Xvfb on a display number the server picks
itself (-displayfd), gives the game its own runtime folder (and its own
one-copy lock, in the folder PINCHWELL_TEST_LOCK_DIR names) and a working folder holding Data/, and on leaving
ends the game and the server whatever happened. Both children are tied to
this process: should it be killed, they die with it.
"""

import array
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

import pictures

TITLE = "Pinchwell ver0.8a"
# A screen on which the window opens at 1x: the sizing rule's picture in 90 %
# of its width and 85 % of its height would be 1.06x, and a whole 1x fills
# that room well.
SCREEN = (800, 600)
HERE = os.path.dirname(os.path.abspath(__file__))

_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # PR_SET_PDEATHSIG: SIGKILL when the test runner goes away
    _libc.prctl(1, signal.SIGKILL, 0, 0, 0)
    os.setsid()


def _end(proc):
    """Kills a child started with _die_with_parent (its whole group) and
    reaps it."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()


def midpoint(action):
    """Runs action(); returns its result and the middle of the time it took
    (what a key press or a screenshot is timed by)."""
    t0 = time.monotonic()
    result = action()
    return result, (t0 + time.monotonic()) / 2


class Failure(Exception):
    pass


def check(ok, message):
    if not ok:
        raise Failure(message)


def log(message):
    print(message, flush=True)


class Game:
    """One run of the game binary."""

    def __init__(self, session, cwd, env, stdout, stderr, args=()):
        self.session = session
        self.started = time.monotonic()
        self.stderr_path = stderr
        self.proc = subprocess.Popen(session.launcher + [session.binary] + list(args),
                                     cwd=cwd, env=env,
                                     stdin=subprocess.DEVNULL,
                                     stdout=open(stdout, "wb"), stderr=open(stderr, "wb"),
                                     preexec_fn=_die_with_parent)
        self.window = None

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        """The exit status, or None if still running after the timeout."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def kill(self):
        _end(self.proc)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # utime and stime are fields 14 and 15 of the line
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def find_window(self, timeout=5.0):
        """Waits for the game's top-level window (its title) to be mapped."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            check(self.alive(), "the game exited with %s before its window appeared; stderr: %r"
                  % (self.proc.returncode, self.stderr()))
            if self.look_for_window() is not None:
                return self.window
            time.sleep(0.02)
        raise Failure("no window titled %r within %.1f s" % (TITLE, timeout))

    def look_for_window(self):
        """One look for the game's mapped window; its id, or None."""
        out = self.session.x(["xdotool", "search", "--onlyvisible", "--name",
                              "^%s$" % TITLE.replace(".", "\\.")], check_rc=False)
        ids = out.split()
        if ids:
            self.window = int(ids[0])
            return self.window
        return None

    def geometry(self):
        """(left, top, width, height) of the client area on the root window.
        A window gone since it was found (SDL makes its window again for an
        OpenGL renderer) is looked for again."""
        deadline = time.monotonic() + 10
        while True:
            try:
                return self._geometry()
            except Failure:
                if time.monotonic() > deadline or self.look_for_window() is None:
                    raise
                time.sleep(0.02)

    def _geometry(self):
        out = self.session.x(["xwininfo", "-id", str(self.window)])
        values = {}
        for line in out.splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                values[k.strip()] = v.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def shot(self, geometry=None):
        """A screenshot of the window's client area, read from the root
        window as xwd -root does."""
        left, top, w, h = geometry or self.geometry()
        return self.session.grab(left, top, w, h)

    def quit(self, timeout=5.0):
        """Escape, as a player quits; returns the exit status."""
        self.session.key("Escape")
        rc = self.wait(timeout)
        check(rc is not None, "the game did not end within %.1f s of Escape\n%s"
              % (timeout, self.describe()))
        return rc

    def describe(self):
        """What a game that will not end is doing: its state, who has the
        keyboard focus, and every thread's stack (when gdb is there)."""
        lines = []
        try:
            with open("/proc/%d/status" % self.pid) as f:
                lines += [l.strip() for l in f if l.startswith(("State:", "Threads:"))]
            with open("/proc/%d/wchan" % self.pid) as f:
                lines.append("wchan: " + f.read().strip())
        except OSError as e:
            lines.append("no /proc entry: %s" % e)
        focus = self.session.x(["xdotool", "getwindowfocus"], check_rc=False).strip()
        lines.append("focus: %s (the game's window: %s)" % (focus, self.window))
        if shutil.which("gdb"):
            r = subprocess.run(["gdb", "-batch", "-nx", "-p", str(self.pid),
                                "-ex", "thread apply all bt 30"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            lines += [l for l in r.stdout.decode(errors="replace").splitlines()
                      if l.startswith(("#", "Thread"))]
        return "\n".join("    " + l for l in lines)


class Session:
    def __init__(self, binary, data_dir, name="case", screen=SCREEN, launcher=(),
                 shared_memory=True):
        # launcher: what the binary is started through (wine, for the
        # Windows program), or nothing; shared_memory=False: an X server
        # without its shared-memory extension (MIT-SHM)
        self.binary = binary
        self.screen = screen
        self.xvfb_args = [] if shared_memory else ["-extension", "MIT-SHM"]
        self.launcher = list(launcher)
        self.tmp = tempfile.mkdtemp(prefix="pinchwell-e2e-%s-" % name)
        self.runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.data_dir = data_dir
        self.games = []
        self.helpers = []
        self.xvfb = None
        self.display = None
        self._xlib = None

    # ---- the X server ----------------------------------------------------

    def __enter__(self):
        try:
            self._start_x()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start_x(self):
        # PW_E2E_DISPLAYS (say "93,94") keeps the servers to those display
        # numbers, the first one free, on a machine shared with others;
        # without it Xvfb picks any free one itself
        numbers = [n.strip() for n in os.environ.get("PW_E2E_DISPLAYS", "").split(",") if n.strip()]
        for i, number in enumerate(numbers):
            try:
                return self._start_xvfb([":" + number])
            except Failure:
                if self.xvfb.poll() is None:
                    self.xvfb.kill()
                    self.xvfb.wait()
                if i == len(numbers) - 1:
                    raise
        self._start_xvfb([])

    def _start_xvfb(self, display):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb"] + display + ["-displayfd", str(w), "-screen", "0", "%dx%dx24" % self.screen,
             "-nolisten", "tcp", "-noreset"] + self.xvfb_args,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.tmp, "xvfb.log"), "wb"),
            pass_fds=(w,), preexec_fn=_die_with_parent)
        os.close(w)
        text = b""
        deadline = time.monotonic() + 15
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            check(left > 0 and self.xvfb.poll() is None, "Xvfb did not start: %s" %
                  open(os.path.join(self.tmp, "xvfb.log"), errors="replace").read()[-500:])
            ready, _, _ = select.select([r], [], [], left)
            if ready:
                part = os.read(r, 64)
                if not part:
                    break
                text += part
        os.close(r)
        check(text.strip().isdigit(), "Xvfb gave no display number")
        self.display = ":" + text.decode().strip()

    def kill_x(self, sig):
        """Kills the X server under everything on it; returns once it is gone."""
        if self._xlib is not None:
            self._xlib = None  # its connection died with the server
        self.xvfb.send_signal(sig)
        self.xvfb.wait()

    def restart_x(self):
        """A new X server on a new display, for the games started after."""
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.kill_x(signal.SIGKILL)
        self._start_x()

    def env(self, **extra):
        """The environment the game runs in: this display, its own lock
        folder, and none of the caller's SDL settings (nor a lock folder
        of the caller's)."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("SDL_") and k not in ("WAYLAND_DISPLAY", "XAUTHORITY",
                                                         "PINCHWELL_TEST_LOCK_DIR")}
        env["DISPLAY"] = self.display
        # the runtime folder is where a Wayland compositor puts its socket;
        # the one-copy lock goes into the folder only tests may name, so
        # that sessions running at once each have their own
        env["XDG_RUNTIME_DIR"] = self.runtime
        env["PINCHWELL_TEST_LOCK_DIR"] = self.runtime
        env["SDL_AUDIODRIVER"] = "dummy"
        # a game that enters the hall of fame keeps it in the session, never
        # in the home of whoever runs the tests
        env["XDG_DATA_HOME"] = os.path.join(self.tmp, "data")
        for k, v in extra.items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        return env

    def x(self, args, check_rc=True, timeout=10):
        """Runs an X client (xdotool, xwininfo...) on this display."""
        p = subprocess.run(args, env=self.env(), capture_output=True, timeout=timeout)
        if check_rc and p.returncode != 0:
            raise Failure("%s failed (%d): %s" % (" ".join(args), p.returncode,
                                                  p.stderr.decode(errors="replace").strip()))
        return p.stdout.decode(errors="replace")

    def grab(self, left, top, width, height):
        """The root window's pixels in the rectangle (XGetImage, as xwd
        -root reads them)."""
        if self._xlib is None:
            self._xlib = _Xlib(self.display)
        return self._xlib.grab(left, top, width, height)

    # ---- keys ------------------------------------------------------------

    def key(self, name):
        """A tap: pressed and released within one frame."""
        self.x(["xdotool", "key", name])

    def keydown(self, name, window=None):
        """Presses the key (XTEST), or sends the press to one window;
        returns when it was pressed."""
        return self._key_event("keydown", name, window)

    def keyup(self, name, window=None):
        return self._key_event("keyup", name, window)

    def _key_event(self, action, name, window):
        if window is None:
            return fake_key(self.display, name, action == "keydown")
        args = ["xdotool", action, "--window", str(window)]
        return midpoint(lambda: self.x(args + [name]))[1]

    def hold(self, name, seconds):
        """Holds a key for the given time; returns the time it was measured
        held (from the middle of the press call to the middle of the
        release call)."""
        down = self.keydown(name)
        time.sleep(max(0.0, seconds - 0.005))
        up = self.keyup(name)
        return up - down

    # ---- the game --------------------------------------------------------

    def workdir(self, data_dir=None, name="play"):
        """A working folder with Data/ as the given folder (a link), or none
        at all for data_dir=False."""
        d = os.path.join(self.tmp, name)
        os.makedirs(d, exist_ok=True)
        link = os.path.join(d, "Data")
        if os.path.islink(link):
            os.unlink(link)
        elif os.path.isdir(link):
            shutil.rmtree(link)
        source = self.data_dir if data_dir is None else data_dir
        if source:
            os.symlink(os.path.abspath(source), link)
        return d

    def start(self, data_dir=None, cwd=None, find_window=True, args=(), stderr=None, **env):
        # stderr: where the game's stderr goes (os.devnull: nowhere anyone
        # reads, as from a desktop's menu); its own file by default
        n = len(self.games)
        cwd = cwd or self.workdir(data_dir)
        g = Game(self, cwd, self.env(**env),
                 os.path.join(self.tmp, "game%d.out" % n),
                 stderr or os.path.join(self.tmp, "game%d.err" % n), args)
        self.games.append(g)
        if find_window:
            g.find_window()
        return g

    def window_manager(self, name="twm"):
        """Starts a window manager from Debian on this display and waits for
        it to run: twm (no EWMH: it keeps no active window) or openbox
        (EWMH); False when it is not installed."""
        if shutil.which(name) is None:
            return False
        if name == "twm":
            self.helper(["env", "LC_ALL=C", "twm", "-f",
                         os.path.join(HERE, "..", "wine", "twmrc")])
            # twm's own windows (its menus and size box) show that it runs
            test = lambda: re.search(r"[1-9]\d* child",
                                     self.x(["xwininfo", "-root", "-children"]))
        else:
            self.helper([name, "--sm-disable"] if name == "openbox" else [name])
            test = lambda: "window id" in self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                  check_rc=False)
        deadline = time.monotonic() + 20
        while not test():
            check(time.monotonic() < deadline, "%s did not start within 20 s" % name)
            time.sleep(0.05)
        return True

    def helper(self, args):
        """Another X client on this display (ended with the session)."""
        p = subprocess.Popen(args, env=self.env(), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             preexec_fn=_die_with_parent)
        self.helpers.append(p)
        return p

    def close_window(self, window):
        """What a window manager's close box does: WM_DELETE_WINDOW sent to
        the window as a WM_PROTOCOLS client message."""
        send_delete_window(self.display, window)

    def close(self):
        if self._xlib is not None:
            self._xlib.close()
            self._xlib = None
        for g in self.games:
            g.kill()
        for p in self.helpers:
            _end(p)
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if os.environ.get("PW_E2E_KEEP") != "1":
            shutil.rmtree(self.tmp, ignore_errors=True)
        else:
            log("kept %s" % self.tmp)


# ---- Xlib: screenshots and WM_DELETE_WINDOW --------------------------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


def _x11():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


class _Xlib:
    def __init__(self, display):
        self.x11 = _x11()
        self.dpy = self.x11.XOpenDisplay(display.encode())
        check(self.dpy, "cannot open display %s" % display)
        self.root = self.x11.XDefaultRootWindow(self.dpy)

    def grab(self, left, top, width, height):
        im = self.x11.XGetImage(self.dpy, self.root, left, top, width, height,
                                0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
        check(bool(im), "XGetImage of %dx%d+%d+%d failed" % (width, height, left, top))
        try:
            i = im.contents
            check(i.bits_per_pixel == 32 and i.byte_order == 0 and
                  (i.red_mask, i.green_mask, i.blue_mask) == (0xFF0000, 0xFF00, 0xFF),
                  "unexpected screen format: %d bits a pixel" % i.bits_per_pixel)
            raw = ctypes.string_at(i.data, i.bytes_per_line * height)
            pixels = []
            for y in range(height):
                row = array.array("I", raw[y * i.bytes_per_line:y * i.bytes_per_line + width * 4])
                pixels.extend(v & 0xFFFFFF for v in row)
        finally:
            self.x11.XFree(im.contents.data)
            self.x11.XFree(im)
        return pictures.Shot(width, height, pixels)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


def fake_key(display, name, down):
    """Presses or releases the key of a keysym (as the keyboard maps it now)
    through XTEST, from this process; returns the middle of the time the
    server took to take it, which a spawned xdotool would blur by its own
    start-up on a busy machine."""
    x11 = _x11()
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst = ctypes.CDLL("libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, "cannot open display %s" % display)
    try:
        keysym = x11.XStringToKeysym(name.encode())
        code = x11.XKeysymToKeycode(dpy, keysym) if keysym else 0
        check(code != 0, "no key for %r on this keyboard" % name)
        t0 = time.monotonic()
        check(xtst.XTestFakeKeyEvent(dpy, code, 1 if down else 0, 0) != 0,
              "XTEST refused the key %r" % name)
        x11.XSync(dpy, 0)
        return (t0 + time.monotonic()) / 2
    finally:
        x11.XCloseDisplay(dpy)


def send_delete_window(display, window):
    x11 = _x11()
    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, "cannot open display %s" % display)
    try:
        ev = _Event()
        ev.client.type = 33  # ClientMessage
        ev.client.window = window
        ev.client.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        ev.client.format = 32
        ev.client.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        ev.client.data[1] = 0  # CurrentTime
        check(x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev)) != 0, "XSendEvent failed")
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)
