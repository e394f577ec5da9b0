#!/usr/bin/python3
"""The Windows program under wine, in Xvfb, played through the keyboard and
read back from the screen with the window tests' own harness (tests/e2e).

    wine_e2e.py CASE --windows-build DIR --data DIR --prefix DIR [--linux-game PATH]

`prefix` makes a fresh wine prefix in DIR (the suite does it once per run,
before the other cases, and removes it after them); every other case runs
the program in that prefix. Every step has a timeout, and winedbg is
disabled, so a crash ends the case instead of hanging it. Exit status 0
when every check of the case held, 1 otherwise.
"""

import argparse
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import e2e  # noqa: E402
import pictures  # noqa: E402
import xsession  # noqa: E402
from xsession import Failure, check, log  # noqa: E402

# What Windows itself has: the program brings its C and C++ runtimes along.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "ole32.dll",
               "shlwapi.dll", "winmm.dll", "msacm32.dll", "advapi32.dll", "shell32.dll"}
# Lines wine's own host libraries write to the terminal (its sound and
# GStreamer layers), which are not the program's.
WINE_NOISE = re.compile(r"^(\(wine:\d+\): GStreamer|ALSA lib |\s*$)")


class Wine:
    def __init__(self, args):
        self.args = args
        self.prefix = args.prefix
        self.exe = os.path.join(args.windows_build, "pinchwell.exe")

    def env(self, audio=None, **extra):
        """The environment of a wine program. With audio (a file name) the
        program has a sound device, ALSA's file plugin, which writes what
        it plays to that file; without, it has none."""
        env = {"WINEPREFIX": self.prefix, "WINEDEBUG": "-all", "WINEARCH": "win64",
               # a crash must not start the debugger (it waits forever); no
               # runtime downloads for .NET or HTML; no menu entries or icons
               # written into the real home; no ALSA unless asked for, whose
               # absent card only makes noise (the game then finds no device,
               # and the game plays silent)
               "WINEDLLOVERRIDES": "winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
                                   + ("" if audio else ";winealsa.drv=d")}
        if audio:
            conf = audio + ".conf"
            with open(conf, "w") as f:
                f.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n'
                        % audio)
            env["ALSA_CONFIG_PATH"] = "/usr/share/alsa/alsa.conf:" + conf
        env.update(extra)
        return env

    def run(self, argv, timeout, cwd=None, display=None):
        env = dict(os.environ)
        env.update(self.env())
        if display:
            env["DISPLAY"] = display
        else:
            env.pop("DISPLAY", None)
        t0 = time.monotonic()
        try:
            p = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill_server()
            raise Failure("%s did not end within %d s" % (" ".join(argv), timeout))
        return p, time.monotonic() - t0

    def settle(self, timeout=60):
        """Waits for every program of the prefix to end (the server with
        them), as an installer's or uninstaller's own children must."""
        self.run(["wineserver", "-w"], timeout)

    def kill_server(self):
        """Ends the prefix's wine server, and waits until it has gone."""
        env = dict(os.environ)
        env.update(self.env())
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=30)
        subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=30)

    def keep_server(self):
        """Starts the prefix's wine server to stay until it is killed.

        A wine server that ends takes its programs with it: each ends with
        status 1 and not a word. Left to itself, the server ends a moment
        after its last program has; a program started just then can go
        with it, as `--version` once did between two programs of one
        session on a busy machine."""
        env = dict(os.environ)
        env.update(self.env())
        env.pop("DISPLAY", None)
        # the server goes on in the background holding what it was given,
        # so no pipe to read to its end
        rc = subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            timeout=30).returncode
        check(rc == 0, "wineserver -p: status %d" % rc)

    def session(self, name, wm=False, screen=xsession.SCREEN, keep_server=True,
                shared_memory=True):
        return WineSession(self, name, wm, screen, keep_server, shared_memory)

    def user_dir(self):
        return os.path.join(self.prefix, "drive_c", "users", pwd.getpwuid(os.getuid()).pw_name)


class WineSession(xsession.Session):
    """A private X server with the Windows program started through wine;
    with wm, under a window manager from Debian (twm)."""

    def __init__(self, wine, name, wm, screen, keep_server, shared_memory):
        super().__init__(wine.exe, wine.args.data, "wine-" + name, screen=screen,
                         launcher=["wine"], shared_memory=shared_memory)
        self.wine = wine
        self.wm = wm
        self.keep_server = keep_server

    def __enter__(self):
        super().__enter__()
        if self.keep_server:
            # one server for the whole session, none left from before
            try:
                self.wine.kill_server()
                self.wine.keep_server()
            except BaseException:
                self.close()
                raise
        if self.wm:
            self.helper(["env", "LC_ALL=C", "twm", "-f", os.path.join(HERE, "twmrc")])
            # twm's own windows (its menus and size box) show that it runs
            e2e.wait_until("twm starting", lambda: re.search(
                r"[1-9]\d* child", self.x(["xwininfo", "-root", "-children"])), 20)
        return self

    def start(self, data_dir=None, cwd=None, find_window=True, binary=None, audio=None, args=(),
              **env):
        env = dict(self.wine.env(audio), **env)
        if binary is not None:
            self.binary = binary
        g = super().start(data_dir=data_dir, cwd=cwd, find_window=False, args=args, **env)
        if find_window:
            g.find_window(timeout=20)
        return g

    def close(self):
        super().close()
        try:
            self.wine.kill_server()
        except (subprocess.TimeoutExpired, OSError):
            pass


def own_stderr(game):
    return [l for l in game.stderr().splitlines() if not WINE_NOISE.match(l)]


# ---- the cases --------------------------------------------------------------

def case_prefix(w, c):
    """A fresh wine prefix for this run."""
    shutil.rmtree(w.prefix, ignore_errors=True)
    p, took = w.run(["wineboot", "--init"], timeout=300)
    c.expect(p.returncode == 0, "wineboot --init: status %d" % p.returncode)
    w.settle(120)
    log("      the prefix took %.1f s" % took)
    c.expect(os.path.isdir(os.path.join(w.prefix, "drive_c", "windows")),
             "the prefix has its drive C:")


def case_window(w, c):
    """Title, client size, icon, Escape; nothing on stderr."""
    with w.session("window") as s:
        g = s.start()
        names = s.x(["xprop", "-id", str(g.window), "WM_NAME", "_NET_WM_NAME"])
        c.expect('_NET_WM_NAME(UTF8_STRING) = "Pinchwell ver0.8a"' in names,
                 "the title is Pinchwell ver0.8a: %s" % " | ".join(names.split("\n")))
        left, top, width, height = g.geometry()
        c.expect((width, height) == (640, 480), "client area %d x %d" % (width, height))
        icon = s.x(["xprop", "-id", str(g.window), "_NET_WM_ICON"])
        c.expect("Icon (" in icon, "the window shows the game's icon: %r" % icon[:60])
        e2e.drawn(g, g.geometry(), pictures.Cabinet(w.args.data), timeout=30)
        rc = g.quit(timeout=10)
        c.expect(rc == 0, "Escape ends the game with status %s" % rc)
        c.expect(own_stderr(g) == [], "nothing on stderr: %r" % own_stderr(g))


def cabinet_mask(cab):
    """What is not compared pixel for pixel: the scattered balls behind the
    glass, the blinking key hints, and the texts, whose glyphs GDI and
    FreeType shape a little differently (they are compared by their ink)."""
    mask = [False] * (640 * 480)
    for x0, y0, x1, y1 in pictures.HINT_BOXES + pictures.TEXT_BOXES:
        for y in range(y0, y1):
            for x in range(x0, x1):
                mask[y * 640 + x] = True
    x0, y0, x1, y1 = pictures.BALL_BOX
    for y in range(y0, y1):
        for x in range(x0, min(x1, 640)):
            if cab.glass(x, y):
                mask[y * 640 + x] = True
    return mask


def ink(shot, box):
    """The white pixels of a text: their rows, their first and last
    columns, and how many."""
    points = [(x, y) for y in range(box[1], box[3]) for x in range(box[0], box[2])
              if shot.pixel(x, y) == 0xFFFFFF]
    if not points:
        return set(), None, None, 0
    xs = [x for x, _ in points]
    return {y for _, y in points}, min(xs), max(xs), len(points)


def case_pixels(w, c):
    """The first idle frames equal the Linux build's, outside the balls."""
    check(w.args.linux_game, "--linux-game is needed")
    cab = pictures.Cabinet(w.args.data)
    # each once its cabinet is drawn (which the model frame knows outside the texts)
    with xsession.Session(w.args.linux_game, w.args.data, "linux-pixels") as s:
        g = s.start()
        linux = e2e.drawn(g, g.geometry(), cab)
        g.quit()
    with w.session("pixels") as s:
        g = s.start()
        windows = e2e.drawn(g, g.geometry(), cab, timeout=30)
        rc = g.quit(timeout=10)
    mask = cabinet_mask(cab)
    bad = [(i % 640, i // 640, windows.pixels[i], linux.pixels[i]) for i in range(640 * 480)
           if not mask[i] and windows.pixels[i] != linux.pixels[i]]
    compared = 640 * 480 - sum(mask)
    c.expect(not bad, "%d pixels compared, %d differ from the Linux build's: %s"
             % (compared, len(bad), e2e.describe_bad(bad)))
    # the texts: on the same baseline, as tall and as wide within a pixel
    # (wine's bold grows a glyph by a row upwards too), with about as much
    # ink
    for box in pictures.TEXT_BOXES:
        wr, wl, wx, wn = ink(windows, box)
        lr, ll, lx, ln = ink(linux, box)
        c.expect(wn > 100 and ln > 100 and max(wr) == max(lr) and abs(min(wr) - min(lr)) <= 1
                 and abs(wl - ll) <= 1 and abs(wx - lx) <= 1
                 and 0.75 * ln <= wn <= 1.33 * ln,
                 "the text at %s: rows %s-%s (Linux %s-%s), columns %s-%s (%s-%s), "
                 "%d pixels of ink (%d)" % (box[:2], min(wr, default=None), max(wr, default=None),
                                            min(lr, default=None), max(lr, default=None),
                                            wl, wx, ll, lx, wn, ln))
    c.expect(rc == 0, "quits with status %s" % rc)


def case_close(w, c):
    """The close box ends the game with 0; a second copy gives 255."""
    with w.session("close") as s:
        cab = pictures.Cabinet(w.args.data)
        g = s.start()
        e2e.drawn(g, g.geometry(), cab, timeout=30)
        s.close_window(g.window)
        rc = g.wait(10)
        c.expect(rc == 0, "WM_DELETE_WINDOW ends the game with status %s" % rc)
        first = s.start()
        e2e.drawn(first, first.geometry(), cab, timeout=30)
        second = s.start(find_window=False)
        rc = second.wait(20)
        c.expect(rc == 255, "a second copy exits with status %s" % rc)
        lines = own_stderr(second)
        c.expect(len(lines) == 1 and "already running" in lines[0],
                 "the second copy says one line: %r" % lines)
        out = s.x(["xdotool", "search", "--onlyvisible", "--name", "^Pinchwell"],
                  check_rc=False).split()
        c.expect(out == [str(first.window)], "only the first window is on screen: %s" % out)
        rc = first.quit(timeout=10)
        c.expect(rc == 0, "the first copy quits with status %s" % rc)


def case_pace(w, c):
    """Z held 3 s moves the crane a pixel a frame for the time it was held."""
    with w.session("pace") as s:
        data, cab = e2e.crane_data(s, w.args.data)
        e2e.pace_round(c, s, s.start(data_dir=data), cab, tolerance=9, quit_timeout=10)


def case_layout(w, c):
    """On a German keyboard both the key labelled Z (where a US keyboard has
    Y) and the key in Z's place move the crane."""
    with w.session("layout") as s:
        s.x(["setxkbmap", "de"])
        data, cab = e2e.crane_data(s, w.args.data)
        # a play takes one move of the crane: a game for each key
        for keysym, what in (("z", "the key labelled Z"), ("y", "the key in Z's place")):
            e2e.pace_round(c, s, s.start(data_dir=data), cab, key=keysym, what=what,
                           seconds=1.0, tolerance=15, stays=False, quit_timeout=10)


def case_pause(w, c):
    """Minimised under a window manager: no frame runs and the sound stops;
    restored, both go on."""
    # The crane is found in shots taken while it moves. Wine's X driver
    # hands the window's picture to the X server through shared memory and
    # draws the next frame into it without waiting for the server to have
    # read it, so a shot can mix two frames (3 and 8 of some 400 shots of
    # the moving crane here, none without the extension, none from the
    # Linux game): this case's server goes without it.
    with w.session("pause", wm=True, shared_memory=False) as s:
        data, cab = e2e.crane_data(s, w.args.data)
        audio = os.path.join(s.tmp, "audio.raw")
        g = s.start(data_dir=data, audio=audio)
        # ALSA's file plugin writes only what the game's stream plays
        e2e.pause_round(c, s, g, cab, audio,
                        lambda win: s.x(["xdotool", "windowminimize", "--sync", str(win)]),
                        hidden_bytes=0, tolerance=20, spread=90, quit_timeout=10)


def case_sound_moves(w, c):
    """The system's default output changes while the tune plays: the sound
    opens the new default at once and goes on there, and nothing is said.
    Wine names its default in the registry and tells every program that
    listens when the name changes; the one device here is ALSA's file
    plugin, which starts its file afresh each time the game opens it."""
    key = r"HKCU\Software\Wine\Drivers\winealsa.drv"
    with w.session("sound_moves") as s:
        audio = os.path.join(s.tmp, "audio.raw")
        g = s.start(audio=audio)
        try:
            # a few seconds of sound: far more than the game's stream queues
            e2e.wait_until("the tune playing", lambda: e2e.audio_size(audio) > 1 << 20, 30,
                           seen=lambda: e2e.audio_size(audio), game=g)
            before = e2e.audio_size(audio)
            p, _ = w.run(["wine", "reg", "add", key, "/v", "DefaultOutput", "/d",
                          "Pinchwell test output", "/f"], timeout=60)
            c.expect(p.returncode == 0, "wine's default output is renamed: status %d"
                     % p.returncode)
            e2e.wait_until("the new default opened (%d bytes before it)" % before,
                           lambda: e2e.audio_size(audio) < before, 20,
                           seen=lambda: e2e.audio_size(audio), game=g)
            again = e2e.audio_size(audio)
            e2e.wait_until("the sound going on", lambda: e2e.audio_size(audio) > again + 65536,
                           20, seen=lambda: e2e.audio_size(audio), game=g)
            rc = g.quit(timeout=10)
            c.expect(rc == 0, "Escape ends the game with status %s" % rc)
            c.expect(own_stderr(g) == [], "nothing said: %r" % own_stderr(g))
        finally:
            g.kill()
            w.run(["wine", "reg", "delete", key, "/v", "DefaultOutput", "/f"], timeout=60)


# ---- any screen --------------------------------------------------------------
# The window's frame is wine's own, so only the client area is measured: the
# picture's place in it is the same as on Linux.

def case_scale(w, c):
    """--scale 2: a 1280 x 960 client area of 2 x 2 blocks, the cabinet a 1x
    run shows."""
    with w.session("scale", screen=(1920, 1080)) as s:
        cab = pictures.Cabinet(w.args.data)
        one = s.start(args=["--scale", "1"])
        geo = one.geometry()
        c.expect(geo[2:] == (640, 480), "--scale 1: client area %d x %d" % geo[2:])
        small = e2e.drawn(one, geo, cab, timeout=30)
        c.expect(one.quit(timeout=10) == 0, "the 1x run quits")
        g = s.start(args=["--scale", "2"])
        geo = g.geometry()
        c.expect(geo[2:] == (1280, 960), "--scale 2: client area %d x %d" % geo[2:])
        e2e.expect_picture(c, cab, e2e.drawn(g, geo, cab, 2, timeout=30), 0, 0, 2, "--scale 2",
                           same_as=small)
        rc = g.quit(timeout=10)
        c.expect(rc == 0, "quits with status %s" % rc)
        c.expect(own_stderr(g) == [], "nothing on stderr: %r" % own_stderr(g))


def case_scale_default(w, c):
    """No option on 1280 x 1024, 1920 x 1080, 2560 x 1440 and 3840 x 2160
    screens: the client area opens at the size the sizing rule gives (1.8x
    to 3.83x), in the middle of the screen, sharp; with --whole-scales at a
    whole scale."""
    # the caption makes the frame taller above than below
    def centred(screen, geo):
        top = (screen[1] - geo[3]) // 2
        return geo[0] == (screen[0] - geo[2]) // 2 and top - 10 <= geo[1] <= top + 60

    e2e.default_windows(c, lambda name, screen: w.session(name, screen=screen),
                        pictures.Cabinet(w.args.data), lambda g: g.quit(timeout=10), centred,
                        timeout=30)


def case_fullscreen(w, c):
    """Full screen and back, as e2e.full_screen_round says; nothing on
    stderr."""
    with w.session("fullscreen", screen=(1920, 1080)) as s:
        first = []

        def quit(g):
            first.append(g)
            return g.quit(timeout=10)
        e2e.full_screen_round(c, s, pictures.Cabinet(w.args.data), quit, None)
        err = own_stderr(first[0])
        c.expect(err == [], "nothing on stderr: %r" % err)


def case_resize(w, c):
    """A window resized to 1400 x 1000 shows the picture at 2x, centred (a
    whole scale that fills it well); at 900 x 700 sharp bilinear at 1.41x,
    900 x 675, centred."""
    with w.session("resize", screen=(1920, 1080)) as s:
        cab = pictures.Cabinet(w.args.data)
        g = s.start(args=["--scale", "1"])
        e2e.drawn(g, g.geometry(), cab, timeout=30)
        # moved first, so that all of it stays on the screen to be read back
        s.x(["xdotool", "windowmove", "--sync", str(g.window), "100", "40"])
        for size, rect in (((1400, 1000), (60, 20, 1280, 960)), ((900, 700), (0, 12, 900, 675))):
            s.x(["xdotool", "windowsize", "--sync", str(g.window)] + [str(v) for v in size])
            geo = e2e.wait_geometry(g, (None, None) + size)
            c.expect(geo[2:] == size, "the window is %d x %d: %s" % (size + (geo,)))
            e2e.expect_in(c, cab, e2e.drawn_in(g, geo, cab, rect, timeout=30), rect,
                          "%d x %d" % size)
        rc = g.quit(timeout=10)
        c.expect(rc == 0, "quits with status %s" % rc)


def case_second_start(w, c):
    """Under a window manager (twm): a second start of the Windows program
    while one runs minimised shows the running window again, in front with
    the keyboard, and exits 255 with its one line; the card of the controls
    comes with F1 and goes with the next key."""
    with w.session("second_start", wm=True) as s:
        cab = pictures.Cabinet(w.args.data)
        card = e2e.Card(w.args.data)
        g = s.start(args=["--scale", "1"])
        geo = g.geometry()
        e2e.drawn(g, geo, cab, timeout=30)
        s.key("F1")
        card.wait(s, g, geo, True, "F1 bringing the card up", timeout=30)
        c.expect(True, "F1 brings the card up")
        s.key("space")
        card.wait(s, g, geo, False, "a key taking it down", timeout=30)
        c.expect(True, "any key takes it down")
        s.x(["xdotool", "windowminimize", "--sync", str(g.window)])
        e2e.wait_until("the window minimised",
                       lambda: e2e.map_state(s, g.window) == "IsUnMapped", 20)
        second = s.start(find_window=False)
        rc = second.wait(60)
        if rc is None:
            second.kill()
        lines = own_stderr(second)
        c.expect(rc == 255 and len(lines) == 1 and "already running" in lines[0],
                 "the second start exits with status %s and its line: %r" % (rc, lines))
        e2e.wait_until("the window shown again",
                       lambda: e2e.map_state(s, g.window) == "IsViewable", 20)
        c.expect(True, "the minimised window is shown again")

        def focused():
            focus = s.x(["xdotool", "getwindowfocus"]).strip()
            tree = s.x(["xwininfo", "-id", str(g.window), "-tree"])
            return focus == str(g.window) or ("%#x" % int(focus)) in tree
        c.expect(e2e.wait_until("the keyboard at the window", focused, 20),
                 "the window has the keyboard")
        e2e.drawn(g, g.geometry(), cab, timeout=30)
        rc = g.quit(timeout=10)
        c.expect(rc == 0, "the first copy quits with status %s" % rc)


def case_options(w, c):
    """--help and --version answer and exit; an unknown option or a bad
    scale is named in one line, exit status 2, and no window opens."""
    with w.session("options") as s:
        for argv, status, said in ((["--help"], 0, ("--scale N", "--fullscreen", "--version")),
                                   (["--version"], 0, ("pinchwell %s\n" % w.args.version,)),
                                   (["--bogus"], 2, ("'--bogus'",)), (["--scale", "12"], 2, ("'12'",))):
            g = s.start(args=argv, find_window=False)
            rc = g.wait(30)
            with open(os.path.join(s.tmp, "game%d.out" % (len(s.games) - 1)), "rb") as f:
                stdout = f.read().decode(errors="replace").replace("\r\n", "\n")
            err = own_stderr(g)
            label = " ".join(argv)
            c.expect(rc == status, "%s: exit status %s" % (label, rc))
            if status == 0:
                c.expect(all(t in stdout for t in said) and not err,
                         "%s: prints %r, nothing on stderr: %r %r" % (label, said, stdout[:80], err))
            else:
                c.expect(len(err) == 1 and all(t in err[0] for t in said) and stdout == "",
                         "%s: one line naming it: %r %r" % (label, err, stdout[:80]))
            c.expect(g.look_for_window() is None, "%s: no window" % label)


def case_broken(w, c):
    """Each file of Data/ missing, empty or random bytes: the game runs, draws
    what it has, says so in one line about the file, and quits with 0."""
    plays = {"Huseikai01-1.wav": ("play",), "sei_ge_coin_watasu03.mp3": ("coin",),
             "\u30a8\u30e9\u30fc4.wav": ("error",)}
    with w.session("broken") as s:
        # only a picture broken changes what the credit digits look like
        digits = e2e.CreditDigits(pictures.Cabinet(w.args.data))
        for name in e2e.IMAGES + e2e.SOUNDS:
            for how in ("missing", "empty", "random"):
                label = "%s %s" % (name, how)
                d = os.path.join(s.tmp, "broken")
                shutil.rmtree(d, ignore_errors=True)
                e2e.doctor(w.args.data, d, name, how)
                cab = pictures.Cabinet(d)
                # every picture is loaded at the start, the tune too, and
                # the sounds of the play as it goes: one line for each
                # of them that is not there; at most that one line for
                # any other file
                asked = name in e2e.IMAGES or name in plays or name == "color drop.mp3"
                must = asked and (how == "missing" or name in e2e.IMAGES)
                g = None
                try:
                    g = s.start(cwd=s.workdir(d, "broken-play"))
                    geo = g.geometry()
                    bad = e2e.wait_drawn(g, geo, cab, timeout=20)
                    for note in e2e.play_briefly(s, g, geo, digits if name in e2e.SOUNDS else None,
                                                 plays.get(name, ())):
                        log("note  %s: %s" % (label, note))
                    if must:
                        try:
                            e2e.wait_until("the line about %s" % name, lambda: own_stderr(g), 5)
                        except Failure:
                            pass  # reported with the lines below
                    alive = g.alive()
                    rc = g.quit(timeout=10) if alive else g.wait(1)
                    err = own_stderr(g)
                    _, about = e2e.said_about("\n".join(err), name, s.tmp)
                    said = about and (len(err) == 1 if must else len(err) <= 1)
                    c.expect(not bad and alive and rc == 0 and said,
                             "%s: drawn as expected %s, ran %s, exit %s, stderr %r"
                             % (label, not bad, alive, rc, err[:3]))
                except Failure as e:
                    c.expect(False, "%s: %s" % (label, e))
                finally:
                    if g is not None:
                        g.kill()


def case_decode(w, c):
    """The platform's own checks: each MP3 through Media Foundation and ACM
    to its exact length, files, pictures, glyphs."""
    p, took = w.run(["wine", os.path.join(w.args.windows_build, "pinchwell-wintest.exe")], timeout=180,
                    cwd=w.args.source)
    out = p.stdout.decode(errors="replace").replace("\r\n", "\n")
    for line in out.splitlines():
        log("      " + line)
    if p.returncode != 0:
        for line in p.stderr.decode(errors="replace").splitlines()[-20:]:
            log("      stderr: " + line)
    c.expect(p.returncode == 0 and re.search(r"^\d+ passed, 0 failed$", out, re.M) is not None,
             "pinchwell-wintest.exe: status %d in %.1f s" % (p.returncode, took))


def case_installer(w, c):
    """/S installs for this user with a Start-menu entry; the installed game
    starts and quits; the uninstaller leaves nothing behind."""
    installer = os.path.join(w.args.windows_build, "Pinchwell-%s-win64.exe" % w.args.version)
    check(os.path.isfile(installer), "no installer at %s" % installer)
    home = w.user_dir()
    folder = os.path.join(home, "AppData", "Local", "Programs", "Pinchwell")
    shortcut = os.path.join(home, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                            "Programs", "Pinchwell.lnk")
    key = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Pinchwell]"

    def registered():
        with open(os.path.join(w.prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
            text = f.read()
        return key in text, "[Software\\\\Pinchwell]" in text

    p, took = w.run(["wine", installer, "/S"], timeout=120)
    w.settle()
    c.expect(p.returncode == 0, "the installer ends with status %d (%.1f s)" % (p.returncode, took))
    for name in ("pinchwell.exe", "Uninstall.exe", "ipag.ttf", "IPA_Font_License_Agreement_v1.0.txt",
                 "LICENSE.txt", "README.txt", os.path.join("Data", "bg.png"),
                 os.path.join("Data", "\u30a8\u30e9\u30fc4.wav")):
        c.expect(os.path.isfile(os.path.join(folder, name)), "installed: %s" % name)
    c.expect(os.path.isfile(shortcut), "the Start menu has Pinchwell")
    c.expect(registered() == (True, True), "it is listed among the installed programs")
    with w.session("installed") as s:
        # started from elsewhere, it still finds its Data\ beside it
        g = s.start(binary=os.path.join(folder, "pinchwell.exe"), cwd=s.tmp)
        try:
            e2e.drawn(g, g.geometry(), pictures.Cabinet(w.args.data), timeout=30)
            c.expect(True, "the installed game draws its cabinet")
        except Failure as e:
            c.expect(False, "the installed game draws its cabinet: %s" % e)
        rc = g.quit(timeout=10)
        c.expect(rc == 0, "the installed game quits with status %s" % rc)
    p, took = w.run(["wine", os.path.join(folder, "Uninstall.exe"), "/S"], timeout=120)
    w.settle()
    c.expect(p.returncode == 0, "the uninstaller ends with status %d" % p.returncode)
    left = [os.path.join(r, f) for r, _, fs in os.walk(folder) for f in fs] if os.path.exists(folder) else []
    c.expect(not os.path.exists(folder), "the game's folder is gone (left: %s)" % left[:5])
    c.expect(not os.path.exists(shortcut), "the Start menu entry is gone")
    c.expect(registered() == (False, False), "no registry key is left")


def case_package(w, c):
    """The program imports only system DLLs; the zip holds what a player
    needs."""
    p = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", w.exe], capture_output=True, timeout=60)
    dlls = re.findall(r"DLL Name: (\S+)", p.stdout.decode(errors="replace"))
    c.expect(p.returncode == 0 and dlls, "objdump reads the program's imports: %s" % dlls)
    foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS]
    c.expect(not foreign, "only system DLLs are imported (not: %s)" % foreign)
    z = os.path.join(w.args.windows_build, "Pinchwell-%s-win64.zip" % w.args.version)
    p = subprocess.run(["unzip", "-Z1", z], capture_output=True, timeout=60)
    names = set(p.stdout.decode("utf-8", errors="replace").split("\n"))
    top = "Pinchwell-%s-win64/" % w.args.version
    for name in ("pinchwell.exe", "ipag.ttf", "IPA_Font_License_Agreement_v1.0.txt", "LICENSE.txt",
                 "README.txt", "Data/bg.png", "Data/color drop.mp3", "Data/\u30a8\u30e9\u30fc4.wav"):
        c.expect(top + name in names, "the zip has %s" % name)


CASES = {
    "prefix": case_prefix,
    "window": case_window,
    "pixels": case_pixels,
    "close": case_close,
    "pace": case_pace,
    "pause": case_pause,
    "sound_moves": case_sound_moves,
    "layout": case_layout,
    "broken": case_broken,
    "scale": case_scale,
    "scale_default": case_scale_default,
    "fullscreen": case_fullscreen,
    "resize": case_resize,
    "second_start": case_second_start,
    "options": case_options,
    "decode": case_decode,
    "installer": case_installer,
    "package": case_package,
}


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(2))
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--windows-build", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--linux-game")
    ap.add_argument("--version", required=True, help="the version the build gave the program")
    args = ap.parse_args()
    for k in ("windows_build", "data", "source", "prefix"):
        setattr(args, k, os.path.abspath(getattr(args, k)))
    if args.linux_game:
        args.linux_game = os.path.abspath(args.linux_game)
    w = Wine(args)

    def run(c):
        if args.case not in ("prefix", "package"):
            check(os.path.isdir(os.path.join(args.prefix, "drive_c")),
                  "no wine prefix at %s (the prefix case makes it)" % args.prefix)
        return CASES[args.case](w, c)

    return e2e.run_case(args.case, CASES[args.case], run)


if __name__ == "__main__":
    sys.exit(main())
