#!/usr/bin/python3
"""The game in a real X window, played through the keyboard and read back
from the screen.

    e2e.py CASE --game PATH --data DIR [--game-version X.Y.Z]

--game-version is the version the build gave the game (the options case
checks that --version prints it).

Each case starts its own Xvfb and ends everything it started. Exit status 0
when every check of the case held, 1 otherwise, with each finding printed.
"""

import argparse
import fcntl
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import wave
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pictures  # noqa: E402
import xsession  # noqa: E402
from xsession import Failure, check, log  # noqa: E402

FPS = 60
IMAGES = ["bg.png", "digit.png", "catcher.png", "ball.png"]
SOUNDS = ["color drop.mp3", "sei_ge_coin_watasu03.mp3", "\u30a8\u30e9\u30fc4.wav",
          "Huseikai01-1.wav", "cat1a.mp3", "ta_ge_quiz_yes01.mp3"]


class Checks:
    """Collects findings so one run reports every check that failed."""

    def __init__(self):
        self.failed = []

    def expect(self, ok, message):
        log(("ok    " if ok else "FAIL  ") + message)
        if not ok:
            self.failed.append(message)
        return ok


# A case that cannot run on this machine (ctest's SKIP_RETURN_CODE).
SKIPPED = 77


def run_case(name, case, run):
    """Runs one case of a test script and reports it: its first line, every
    check, then the outcome. run(checks) runs the case; a Failure it raises
    is one more failed check. The exit status: 0, 1, or SKIPPED."""
    c = Checks()
    log("case %s: %s" % (name, (case.__doc__ or "").strip().split("\n")[0]))
    try:
        if run(c) == SKIPPED:
            return SKIPPED
    except Failure as e:
        c.expect(False, str(e))
    if c.failed:
        log("%d check(s) failed" % len(c.failed))
        return 1
    log("all checks held")
    return 0


# ---- pictures drawn here, for Data/ folders that lack something -----------

def write_png(path, width, height, pixels):
    """RGBA, 8 bits a channel; pixels as 0xAARRGGBB."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for p in pixels[y * width:(y + 1) * width]:
            rows += bytes(((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(rows)))
                + chunk(b"IEND", b""))


def fill(pixels, width, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        pixels[y * width + x0:y * width + x1] = [colour] * (x1 - x0)


def draw_test_crane(path):
    """A crane of six pictures: a rod, a half-clear bar and two jaws."""
    w, h = 768, 480
    px = [0] * (w * h)
    for p in range(6):
        o = p * 128
        fill(px, w, o + 60, 0, o + 68, 420, 0xFFDCDCDC)
        fill(px, w, o + 20, 400, o + 108, 430, 0xB4FFFF00)
        fill(px, w, o + 20 + 4 * p, 430, o + 30 + 4 * p, 480, 0xFF00FF00)
        fill(px, w, o + 98 - 4 * p, 430, o + 108 - 4 * p, 480, 0xFF00FF00)
    write_png(path, w, h, px)


def draw_test_cabinet(path):
    """A cabinet with clear glass over the crane's band and bright key hints."""
    w, h = 768, 960
    px = [0xFF283C78] * (w * h)
    fill(px, w, 20, 0, 620, 400, 0)
    fill(px, w, 20, 100, 620, 110, 0x80FF0000)
    fill(px, w, 20, 480, 620, 880, 0)
    fill(px, w, 640, 0, 704, 48, 0xFFC8C800)
    fill(px, w, 702, 0, 752, 60, 0xFF00C8C8)
    write_png(path, w, h, px)


def write_tone(path, seconds=4.0):
    """A loud square wave as a WAV file (the mixer reads it whatever the name)."""
    rate = 44100
    frames = bytearray()
    for i in range(int(rate * seconds)):
        v = 12000 if (i // 50) % 2 else -12000
        frames += struct.pack("<hh", v, v)
    with wave.open(path, "wb") as wf:
        wf.setnchannels(2)
        wf.setsampwidth(2)
        wf.setframerate(rate)
        wf.writeframes(bytes(frames))


def copy_data(source, dest):
    os.makedirs(dest, exist_ok=True)
    if source and os.path.isdir(source):
        for name in os.listdir(source):
            p = os.path.join(source, name)
            if os.path.isfile(p):
                shutil.copyfile(p, os.path.join(dest, name))
    return dest


def crane_data(session, data):
    """The Data/ folder to find the crane with: the real one when its crane
    shows through the glass, else a copy with drawn crane and cabinet."""
    cab = pictures.Cabinet(data)
    if cab.catcher is not None and crane_visible(cab):
        return data, cab
    log("note  Data/ shows no crane in the band at the start; using a copy with a drawn "
        "crane and cabinet")
    d = copy_data(data, os.path.join(session.tmp, "crane-data"))
    draw_test_crane(os.path.join(d, "catcher.png"))
    cab = pictures.Cabinet(d)
    if not crane_visible(cab):
        draw_test_cabinet(os.path.join(d, "bg.png"))
        cab = pictures.Cabinet(d)
    return d, cab


def crane_visible(cab, x=180):
    a = cab.frame(catcherx=-1000).pixels
    b = cab.frame(catcherx=x).pixels
    y0, y1 = pictures.CRANE_ROWS
    changed = sum(1 for i in range(y0 * 640, y1 * 640) if a[i] != b[i])
    return changed >= 200


# ---- helpers --------------------------------------------------------------

def crane_at(game, cab, expect, spread=40):
    """The crane's x in a screenshot, searched within expect +- spread."""
    shot = game.shot()
    x, err, changed, runner = pictures.locate_crane(shot, cab, expect - spread, expect + spread)
    log("      crane found at x=%d (mean error %.3f a pixel, %d pixels of crane, "
        "next best %.3f)" % (x, err, changed, runner))
    check(changed >= 50, "the crane is not visible on screen near x=%d" % expect)
    check(err < 0.5 and runner > err + 0.05,
          "no match for the crane near x=%d (best x=%d, error %.3f, next %.3f)"
          % (expect, x, err, runner))
    return x


def first_content(session, game, timeout=5.0):
    """Seconds from the start of the game to the first non-black pixel of
    its window (the loading text or the first frame)."""
    deadline = game.started + timeout
    geo = None
    while time.monotonic() < deadline:
        check(game.alive(), "the game exited early: %r" % game.stderr())
        if geo is None:
            if game.look_for_window() is not None:
                geo = game.geometry()
            continue
        t = time.monotonic()
        shot = session.grab(*geo)
        if any(shot.pixels):
            return t - game.started
    raise Failure("the window stayed black for %.1f s" % timeout)


def cpu_share(game, seconds):
    c0, t0 = game.cpu_seconds(), time.monotonic()
    time.sleep(seconds)
    c1, t1 = game.cpu_seconds(), time.monotonic()
    return (c1 - c0) / (t1 - t0)


def describe_bad(bad, limit=5):
    return ", ".join("(%d,%d) %06x not %06x" % b for b in bad[:limit])


_models = {}


def model(cab):
    """The first frame of a Data/ folder's pictures and the mask of what it
    cannot know, worked out once for the same pictures."""
    key = tuple(tuple(p.pixels) + (p.width, p.alpha) if p is not None else None
                for p in (cab.bg, cab.digit, cab.catcher, cab.ball))
    if key not in _models:
        _models[key] = (cab.frame(credit=0), pictures.unknown_mask(cab))
    return _models[key]


def drawn(g, geo, cab, n=1, left=0, top=0, timeout=20.0):
    """Waits for the window to show the cabinet as its pictures make it, at
    n x n from (left, top) of the client area; returns the last screenshot.
    Fails with the pixels still off (the first frame comes once the
    pictures are loaded, which a busy machine takes longer to do)."""
    expected, mask = model(cab)
    deadline = time.monotonic() + timeout
    while True:
        shot = g.shot(geo)
        bad = ["the picture does not fit the window"]
        if left + 640 * n <= shot.width and top + 480 * n <= shot.height:
            picture = pictures.unscale(shot, left, top, n)[0] if n > 1 or left or top else shot
            bad = pictures.compare(picture, expected, mask)
            if not bad:
                return shot
        check(g.alive(), "the game ended before it showed its cabinet: %r" % g.stderr()[:300])
        check(time.monotonic() < deadline, "the cabinet at %dx was not on screen within %.0f s "
              "(%d pixels off: %s)" % (n, timeout, len(bad), describe_bad(bad)
                                       if isinstance(bad[0], tuple) else bad[0]))
        time.sleep(0.05)


def in_frame_loop(pid):
    """Whether the game's main thread waits for its next frame: the
    absolute sleep on the monotonic clock of the frame pacing, which the
    game enters only once it is running (after its window and Data/)."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
    except OSError:
        return False
    # clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, ...) on x86-64 and arm64
    return len(fields) >= 3 and fields[0] in ("230", "115") and fields[1:3] == ["0x1", "0x1"]


def running(g, timeout=20.0):
    """Waits for the game to be in its frame loop."""
    wait_until("the game running its frames", lambda: in_frame_loop(g.pid), timeout,
               seen=lambda: "syscall %s" % _syscall(g.pid), game=g)


def _syscall(pid):
    try:
        with open("/proc/%d/syscall" % pid) as f:
            return f.read().strip()
    except OSError as e:
        return str(e)


def crane_still(s, g, geo, timeout=10.0):
    """Waits for the crane band to stay the same over 0.1 s (the crane has
    stopped, a key let go having been read)."""
    y0, y1 = pictures.CRANE_ROWS
    last = [None]

    def same():
        time.sleep(0.1)
        now = s.grab(geo[0], geo[1] + y0, 640, y1 - y0).pixels
        was, last[0] = last[0], now
        return was == now
    wait_until("the crane standing still", same, timeout, game=g)


# ---- the cases ------------------------------------------------------------

def case_window(args, c):
    """Title, size, first frame, Escape."""
    with xsession.Session(args.game, args.data, "window") as s:
        g = s.start(find_window=False)
        # how soon is bench/startup.sh's to measure; here only that it comes
        t = first_content(s, g, timeout=20.0)
        log("      first picture %.3f s after the start" % t)
        names = s.x(["xprop", "-id", str(g.window), "WM_NAME", "_NET_WM_NAME"])
        c.expect('WM_NAME(STRING) = "Pinchwell ver0.8a"' in names
                 and '_NET_WM_NAME(UTF8_STRING) = "Pinchwell ver0.8a"' in names,
                 "title is Pinchwell ver0.8a: %s" % " | ".join(names.split("\n")))
        left, top, w, h = g.geometry()
        c.expect((w, h) == (640, 480), "client area %d x %d" % (w, h))
        hints = s.x(["xprop", "-id", str(g.window), "WM_NORMAL_HINTS"])
        c.expect("minimum size: 640 by 480" in hints and "maximum size" not in hints,
                 "the window can grow but never shrinks below 640 x 480: %s"
                 % " | ".join(hints.split("\n")))
        icon = s.x(["xprop", "-id", str(g.window), "_NET_WM_ICON"])
        c.expect("Icon (64 x 64)" in icon, "the window has its 64 x 64 icon: %r" % icon[:80])
        drawn(g, g.geometry(), pictures.Cabinet(args.data))
        rc = g.quit()
        c.expect(rc == 0, "Escape ends the game with status %s" % rc)
        c.expect(g.stderr() == "", "nothing on stderr: %r" % g.stderr())


def case_close(args, c):
    """The window manager's close box, and the window destroyed under it."""
    with xsession.Session(args.game, args.data, "close") as s:
        cab = pictures.Cabinet(args.data)
        g = s.start()
        drawn(g, g.geometry(), cab)
        s.close_window(g.window)
        rc = g.wait(5)
        c.expect(rc == 0, "WM_DELETE_WINDOW ends the game with status %s" % rc)
        c.expect(g.stderr() == "", "nothing on stderr after the close: %r" % g.stderr())
        g = s.start()
        drawn(g, g.geometry(), cab)
        s.x(["xdotool", "windowclose", str(g.window)])
        rc = g.wait(5)
        c.expect(rc == 0, "xdotool windowclose ends the game with status %s (stderr %r)"
                 % (rc, g.stderr()[:200]))
        g.kill()


def case_one_copy(args, c):
    """A second copy gives way to the first."""
    with xsession.Session(args.game, args.data, "one-copy") as s:
        cab = pictures.Cabinet(args.data)
        digits = CreditDigits(cab, (0, 1))
        first = s.start()
        geo = first.geometry()
        drawn(first, geo, cab)
        second = s.start(find_window=False)
        t0 = time.monotonic()
        rc = second.wait(20)
        took = time.monotonic() - t0
        c.expect(rc == 255, "the second copy exits with status %s" % rc)
        # at once, not after a wait for the lock (a busy machine takes a while
        # to start a program at all)
        c.expect(took < 5.0, "the second copy exits at once (%.2f s)" % took)
        lines = second.stderr().splitlines()
        c.expect(len(lines) == 1, "the second copy says one line: %r" % lines)
        out = s.x(["xdotool", "search", "--onlyvisible", "--name", "^Pinchwell"],
                  check_rc=False).split()
        c.expect(out == [str(first.window)], "only the first window is on screen: %s" % out)
        # the first copy still plays: a coin changes its credit digits
        s.key("F5")
        try:
            digits.wait(s, first, geo, (1,), "the first copy taking a coin")
            c.expect(True, "the first copy still takes a coin")
        except Failure as e:
            c.expect(False, str(e))
        c.expect(first.alive(), "the first copy is still running")
        rc = first.quit()
        c.expect(rc == 0, "the first copy quits with status %s" % rc)


class Card:
    """The card of the controls on screen, told by the plain part of its
    field (right of the keys' texts, above the rules) as card.png has it."""

    FIELD = (360, 100, 520, 220)  # in the card's picture
    PLACE = (48, 60)              # the card's corner on a 640 x 480 screen

    def __init__(self, data):
        pic = pictures.load_picture(os.path.join(data, "card.png"))
        check(pic is not None, "no card.png in %s" % data)
        x0, y0, x1, y1 = self.FIELD
        self.want = [pic.pixels[y * pic.width + x] & 0xFFFFFF
                     for y in range(y0, y1) for x in range(x0, x1)]

    def shown(self, s, geo):
        x0, y0, x1, y1 = self.FIELD
        got = s.grab(geo[0] + self.PLACE[0] + x0, geo[1] + self.PLACE[1] + y0, x1 - x0,
                     y1 - y0).pixels
        same = sum(1 for a, b in zip(got, self.want) if pictures.channel_diff(a, b) <= 2)
        return same >= 0.98 * len(self.want)

    def wait(self, s, g, geo, up, what, timeout=20.0):
        """Waits for the card to be up (or down); returns when it was seen so."""
        return wait_until(what, lambda: (self.shown(s, geo) == up) and time.monotonic(), timeout,
                          game=g)


def case_card(args, c):
    """The card of the controls: a new cabinet left untouched shows it by
    itself once ten seconds of frames have run, never before, and the next
    key takes it down; F1 shows it at any time; the key that takes it down
    is not the game's (F5 drops no coin) until let go and pressed again."""
    with xsession.Session(args.game, args.data, "card") as s:
        cab = pictures.Cabinet(args.data)
        card = Card(args.data)
        digits = CreditDigits(cab, (0, 1))
        g = s.start(find_window=False)
        first = g.started + first_content(s, g, timeout=20.0)
        geo = g.geometry()
        drawn(g, geo, cab)
        c.expect(not card.shown(s, geo), "no card at the start")
        came = card.wait(s, g, geo, True, "the card coming by itself", timeout=60)
        # the first frame comes after the first picture; 600 frames at 60 a
        # second cannot have run sooner than ten seconds after it
        c.expect(came - first >= 9.9, "the card came by itself %.2f s after the first picture, "
                 "not before ten seconds of frames" % (came - first))
        s.key("space")
        card.wait(s, g, geo, False, "any key taking the card down")
        c.expect(True, "any key takes it down")
        s.key("F1")
        card.wait(s, g, geo, True, "F1 bringing the card up")
        c.expect(True, "F1 brings it up")
        s.key("F5")
        card.wait(s, g, geo, False, "F5 taking the card down")
        c.expect(digits.read(s, geo) == 0, "the F5 that took the card down dropped no coin")
        s.key("F5")
        digits.wait(s, g, geo, (1,), "a coin after the card")
        c.expect(True, "the next F5 drops a coin")
        c.expect(g.alive(), "the game still runs")
        rc = g.quit()
        c.expect(rc == 0, "quits with status %s" % rc)


def dialogs(s):
    """The windows titled "Pinchwell" alone (the game's dialog; its own
    window's title has the version too)."""
    out = s.x(["xwininfo", "-root", "-children"])
    return [int(w, 16) for w in re.findall(r'(0x[0-9a-f]+) "Pinchwell":', out)]


def map_state(s, window):
    out = s.x(["xwininfo", "-id", str(window)])
    return out.split("Map State:")[1].split()[0]


def second_start(c, s, first, label, env=None, stderr=None):
    """Starts the game again while first runs: it must exit 255 with its one
    line (where its stderr is read); returns its exit status."""
    second = s.start(find_window=False, stderr=stderr, **(env or {}))
    rc = second.wait(20)
    if rc is None:
        second.kill()
    c.expect(rc == 255, "%s: the second start exits with status %s" % (label, rc))
    if stderr is None:
        lines = second.stderr().splitlines()
        c.expect(len(lines) == 1 and "already running" in lines[0],
                 "%s: the second start says its one line: %r" % (label, lines))
    return rc


def case_second_start(args, c):
    """A second start brings the running cabinet's window to the front and
    exits 255 with its one line: under twm (which keeps no active window) a
    minimised window is shown again and given the keyboard; under openbox
    (EWMH) a minimised one, or one behind another window, is shown and made
    the active window, with the launch's startup id; with no running copy
    to answer and nobody reading its line, a dialog says so."""
    cab = pictures.Cabinet(args.data)
    with xsession.Session(args.game, args.data, "second-start") as s:
        check(s.window_manager("twm"), "twm is not installed")
        g = s.start()
        geo = g.geometry()
        drawn(g, geo, cab)
        s.x(["xdotool", "windowminimize", "--sync", str(g.window)])
        wait_until("the window minimised", lambda: map_state(s, g.window) == "IsUnMapped", 10)
        wait_until("the minimised game waiting", lambda: not in_frame_loop(g.pid), 10, game=g)
        second_start(c, s, g, "twm, minimised")
        wait_until("the window shown again", lambda: map_state(s, g.window) == "IsViewable", 10)
        focus = wait_until("the window given the keyboard", lambda: s.x(
            ["xdotool", "getwindowfocus"]).strip() == str(g.window), 10)
        c.expect(focus, "twm: the minimised window is shown again and has the keyboard")
        running(g)
        c.expect(True, "twm: the game runs again")
        c.expect(g.quit() == 0, "twm: the first copy quits")
    with xsession.Session(args.game, args.data, "second-start-ewmh") as s:
        if not s.window_manager("openbox"):
            log("note  openbox is not installed: the EWMH rounds are left out")
        else:
            g = s.start()
            geo = g.geometry()
            drawn(g, geo, cab)
            active = lambda: s.x(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).split()[-1]
            s.helper(["xlogo"])
            wait_until("another window active", lambda: int(active(), 16) not in (0, g.window), 10)
            second_start(c, s, g, "openbox, behind another window",
                         {"DESKTOP_STARTUP_ID": "pinchwell-test-1_TIME0"})
            ok = wait_until("the game's window active", lambda: int(active(), 16) == g.window, 10)
            c.expect(ok, "openbox: the window behind another is the active window")
            ids = s.x(["xprop", "-id", str(g.window), "_NET_STARTUP_ID"])
            c.expect('"pinchwell-test-1_TIME0"' in ids,
                     "the window carries the launch's startup id: %r" % ids.strip())
            s.x(["xdotool", "windowminimize", "--sync", str(g.window)])
            wait_until("the window minimised", lambda: map_state(s, g.window) == "IsUnMapped", 10)
            second_start(c, s, g, "openbox, minimised")
            wait_until("the window shown again", lambda: map_state(s, g.window) == "IsViewable",
                       10)
            ok = wait_until("the game's window active", lambda: int(active(), 16) == g.window, 10)
            c.expect(ok, "openbox: the minimised window is shown again and active")
            running(g)
            c.expect(g.quit() == 0, "openbox: the first copy quits")
    with xsession.Session(args.game, args.data, "second-start-dialog") as s:
        # a lock held by something that is no cabinet: nobody answers
        fd = os.open(os.path.join(s.runtime, "pinchwell.lock"), os.O_RDONLY | os.O_CREAT, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            second = s.start(find_window=False)
            rc = second.wait(20)
            c.expect(rc == 255 and "already running" in second.stderr() and not dialogs(s),
                     "a line read by someone: no dialog, status %s" % rc)
            second = s.start(find_window=False, stderr=os.devnull)
            dialog = wait_until("a dialog saying the window could not be brought to the front",
                                lambda: dialogs(s), 20, game=second)
            c.expect(True, "nobody reads the line: a dialog says so")
            s.close_window(dialog[0])
            rc = second.wait(20)
            c.expect(rc == 255, "closed, the second start exits with status %s" % rc)
        finally:
            os.close(fd)


def case_second_start_wayland(args, c):
    """On Wayland, under sway (whose compositor activates a window for a
    launcher's token, xdg_activation_v1): a second start handed an
    activation token, as a desktop's launcher hands it, makes the running
    cabinet's window the focused one instead of another program's, and exits
    255 with its one line; one started without a token cannot have it
    raised, and says its line all the same."""
    if shutil.which("sway") is None or shutil.which("weston-flower") is None or not args.token:
        log("note  sway, weston-flower or the token tool is missing: the case cannot run here")
        return SKIPPED
    with xsession.Session(args.game, args.data, "second-start-wayland") as s:
        # sway will not run as root: then everything here runs as nobody,
        # in a folder of nobody's
        user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] \
            if os.geteuid() == 0 else []
        os.chmod(s.tmp, 0o711)
        home = os.path.join(s.tmp, "wayland")
        runtime = os.path.join(home, "run")
        os.mkdir(home, 0o700)
        os.mkdir(runtime, 0o700)
        copy_data(args.data, os.path.join(home, "Data"))
        with open(os.path.join(home, "sway.conf"), "w") as f:
            f.write("output HEADLESS-1 resolution 1280x1024\nfocus_on_window_activation focus\n")
        if user:
            for root, dirs, files in os.walk(home):
                for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(name, 65534, 65534)
        base = ["env", "-i", "PATH=/usr/bin:/bin", "HOME=" + home, "XDG_RUNTIME_DIR=" + runtime]
        sway = subprocess.Popen(user + base + ["WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                               "WLR_RENDERER=pixman", "sway", "-c",
                                               os.path.join(home, "sway.conf")],
                                cwd=home, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(s.tmp, "sway.log"), "wb"),
                                preexec_fn=xsession._die_with_parent)
        s.helpers.append(sway)
        wait_until("sway starting", lambda: sway.poll() is not None or any(
            n.startswith("sway-ipc.") for n in os.listdir(runtime)) and os.path.exists(
            os.path.join(runtime, "wayland-1")), 20)
        check(sway.poll() is None, "sway did not start: %s"
              % open(os.path.join(s.tmp, "sway.log"), errors="replace").read()[-500:])
        ipc = [n for n in os.listdir(runtime) if n.startswith("sway-ipc.")][0]
        client = user + base + ["WAYLAND_DISPLAY=wayland-1", "SWAYSOCK=" + os.path.join(runtime, ipc),
                                "SDL_VIDEODRIVER=wayland", "SDL_AUDIODRIVER=dummy",
                                "PINCHWELL_TEST_LOCK_DIR=" + runtime]

        def run(extra, command, **kw):
            return subprocess.Popen(client + extra + command, cwd=home, stdin=subprocess.DEVNULL,
                                    preexec_fn=xsession._die_with_parent, **kw)

        def focused():
            out = subprocess.run(client + ["swaymsg", "-t", "get_tree"], capture_output=True,
                                 timeout=10).stdout
            found = []

            def walk(node):
                if node.get("focused") and node.get("app_id"):
                    found.append(node["app_id"])
                for n in node.get("nodes", []) + node.get("floating_nodes", []):
                    walk(n)
            walk(json.loads(out or b"{}"))
            return found[0] if found else None

        first = run([], [args.game], stdout=subprocess.DEVNULL,
                    stderr=open(os.path.join(s.tmp, "first.err"), "wb"))
        s.helpers.append(first)
        wait_until("the cabinet focused on Wayland",
                   lambda: focused() == "org.example.pinchwell", 20, seen=focused)
        s.helpers.append(run([], ["weston-flower"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL))
        wait_until("another program's window focused",
                   lambda: focused() not in (None, "org.example.pinchwell"), 20, seen=focused)

        def second(extra, label):
            p = run(extra, [args.game], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                _, err = p.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                _, err = p.communicate()
            lines = err.decode(errors="replace").splitlines()
            c.expect(p.returncode == 255 and len(lines) == 1 and "already running" in lines[0],
                     "%s: the second start exits with status %s and its line: %r"
                     % (label, p.returncode, lines))
        second([], "no token")
        c.expect(focused() != "org.example.pinchwell", "no token: the other window keeps the focus")
        token = subprocess.run(client + [args.token], capture_output=True, timeout=20)
        check(token.returncode == 0, "no activation token: %r" % token.stderr)
        second(["XDG_ACTIVATION_TOKEN=" + token.stdout.decode().strip()], "a launcher's token")
        ok = wait_until("the cabinet focused again", lambda: focused() == "org.example.pinchwell",
                        10, seen=focused)
        c.expect(ok, "a launcher's token: the running cabinet's window is the focused one")
        c.expect(first.poll() is None, "the first copy still runs")


def lock_of_user():
    """Where the one-copy lock of this user lives, whatever the environment
    says: the user's runtime folder when it is there, theirs and 0700, else
    the user's own 0700 folder in /tmp."""
    uid = os.geteuid()
    run = "/run/user/%d" % uid
    try:
        st = os.stat(run)
        if st.st_uid == uid and (st.st_mode & 0o7777) == 0o700:
            return os.path.join(run, "pinchwell.lock")
    except OSError:
        pass
    return "/tmp/pinchwell-%d/pinchwell.lock" % uid


def holds(g, path):
    """Whether the game has the file open."""
    fds = "/proc/%d/fd" % g.pid
    try:
        return any(os.readlink(os.path.join(fds, fd)) == path for fd in os.listdir(fds))
    except OSError:
        return False


# Set, to the lock folder, in the mount namespace of the case's own.
PRIVATE_LOCK = "PINCHWELL_E2E_PRIVATE_LOCK"


def in_private_lock(args, case, folder):
    """Runs the case again in a private mount namespace whose copy of the
    lock folder is an empty one of its own (private_lock.sh), and returns
    its exit status: a game this user has open meanwhile keeps its lock,
    and the case's games still lock at the real path."""
    if shutil.which("unshare") is None:
        log("skip: no unshare here for a lock folder of the case's own")
        return SKIPPED
    ns = ["unshare", "--mount", "--propagation", "private", "--"]
    back = []
    if os.geteuid() != 0:
        # root of a user namespace of the user's own to mount, then the user
        # again in one inside it, as the game must be
        ns[1:1] = ["--user", "--map-root-user"]
        back = ["unshare", "--user", "--map-user=%d" % os.geteuid(),
                "--map-group=%d" % os.getegid(), "--"]
    if subprocess.run(ns + back + ["true"], capture_output=True).returncode != 0:
        log("skip: no private mount namespace to be had here (%s)" % " ".join(ns + back))
        return SKIPPED
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "private_lock.sh")
    again = [sys.executable, os.path.abspath(__file__), case, "--game", args.game,
             "--data", args.data]
    env = dict(os.environ, **{PRIVATE_LOCK: folder})
    inner = subprocess.Popen(ns + ["bash", script, folder] + back + again, env=env)
    try:
        return inner.wait()
    finally:
        # a case ended from outside ends the one inside (its X server, its games)
        if inner.poll() is None:
            inner.terminate()
            inner.wait()


def case_one_copy_environments(args, c):
    """Two copies of one user meet at one lock, however each was started: from
    a desktop session (XDG_RUNTIME_DIR) or a bare shell, with one TMPDIR or
    another. The games take the user's real lock (no folder named for
    tests), in a mount namespace where the lock's folder is the case's own,
    so that a game the user is playing meanwhile is neither in the way nor
    disturbed."""
    lock = lock_of_user()
    folder = os.path.dirname(lock)
    if os.environ.get(PRIVATE_LOCK) != folder:
        rc = in_private_lock(args, "one-copy-environments", folder)
        if rc == SKIPPED:
            return SKIPPED
        c.expect(rc == 0, "the case in a lock folder of its own: exit status %s" % rc)
        return None
    log("      this user's lock: %s, in a folder of the case's own" % lock)
    c.expect(os.path.ismount(folder) and not os.listdir(folder),
             "%s is an empty folder of the case's own" % folder)
    with xsession.Session(args.game, args.data, "one-copy-environments") as s:
        elsewhere = os.path.join(s.tmp, "elsewhere")
        os.mkdir(elsewhere, 0o700)
        real = {"PINCHWELL_TEST_LOCK_DIR": None}
        ways = (
            ("a session's runtime folder, then none", {"XDG_RUNTIME_DIR": s.runtime},
             {"XDG_RUNTIME_DIR": None}),
            ("none, then a session's runtime folder", {"XDG_RUNTIME_DIR": None},
             {"XDG_RUNTIME_DIR": s.runtime}),
            ("one TMPDIR, then another", {"XDG_RUNTIME_DIR": None, "TMPDIR": s.tmp},
             {"XDG_RUNTIME_DIR": None, "TMPDIR": elsewhere}),
        )
        for label, one, two in ways:
            first = s.start(**dict(real, **one))
            running(first)
            c.expect(holds(first, lock), "%s: the first copy holds %s" % (label, lock))
            second = s.start(find_window=False, **dict(real, **two))
            rc = second.wait(20)
            if rc is None:
                second.kill()
            lines = second.stderr().splitlines()
            c.expect(rc == 255 and len(lines) == 1 and "already running" in lines[0],
                     "%s: the second copy gives way (status %s, stderr %r)" % (label, rc, lines))
            rc = first.quit()
            c.expect(rc == 0, "%s: the first copy quits with status %s" % (label, rc))


def case_no_display(args, c):
    """No display at all: a clean refusal, also from a bare environment
    with no runtime directory (as `env -i` leaves it)."""
    tmp = os.path.join(os.environ.get("TMPDIR", "/tmp"), "pinchwell-e2e-nodisplay-%d" % os.getpid())
    os.makedirs(os.path.join(tmp, "runtime"), mode=0o700, exist_ok=True)
    try:
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY") and not k.startswith("SDL_")}
        env["XDG_RUNTIME_DIR"] = os.path.join(tmp, "runtime")
        env["PINCHWELL_TEST_LOCK_DIR"] = os.path.join(tmp, "runtime")
        # (the lock folder only tests name: bare but for that)
        bare = {"TMPDIR": tmp, "PINCHWELL_TEST_LOCK_DIR": os.path.join(tmp, "runtime")}
        for name, e in (("a session", env), ("a bare environment", bare)):
            refuse_without_display(args, c, tmp, name, e)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def refuse_without_display(args, c, tmp, name, env):
    p = subprocess.Popen([args.game], cwd=tmp, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         preexec_fn=xsession._die_with_parent)
    try:
        out, err = p.communicate(timeout=5)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, 9)
        out, err = p.communicate()
        c.expect(False, "%s, no display: the game was still running after 5 s" % name)
        return
    lines = err.decode(errors="replace").splitlines()
    c.expect(p.returncode == 255, "%s, no display: the exit status is %s" % (name, p.returncode))
    c.expect(len(lines) == 1, "%s, no display: one line on stderr: %r" % (name, lines))
    c.expect(out == b"", "%s, no display: nothing on stdout: %r" % (name, out[:200]))


def pace_round(c, s, g, cab, key="z", what="Z", seconds=3.0, tolerance=6, cpu=False,
               stays=True, quit_timeout=5.0, behind=0.0):
    """One pixel a frame while the key is held, for the time it was held
    (measured, not the time asked for); with cpu, an idle game barely uses
    the CPU; with stays, the crane stays put once the key is let go. The
    window and wine cases share it; g is a game just started with cab's
    Data/."""
    geo = g.geometry()
    digits = CreditDigits(cab, (0, 1))
    drawn(g, geo, cab)
    if cpu:
        # An idle game waits for its frames instead of spinning (which
        # takes a whole core); what it costs is bench/'s to measure.
        share = cpu_share(g, 3.0)
        c.expect(share < 0.30, "idle the game uses %.1f %% of one core (under 30 %%)"
                 % (share * 100))
    x0 = crane_at(g, cab, 0)
    c.expect(x0 == 0, "the crane starts at x=0 (found %d)" % x0)
    s.key("F5")
    digits.wait(s, g, geo, (1,), "a coin")
    held = s.hold(key, seconds)
    crane_still(s, g, geo)
    want = held * FPS
    # behind: the share of the frames a renderer drawn by the processor may
    # miss on a busy machine (the crane then moves less, never more)
    lo, hi = want * (1 - behind) - tolerance, want + tolerance
    x1 = crane_at(g, cab, round((lo + hi) / 2), spread=max(40, round((hi - lo) / 2) + 20))
    moved = x1 - x0
    c.expect(lo <= moved <= hi,
             "%s held %.3f s moved the crane %d px (%.1f expected at 60 a second, %.0f to %.0f)"
             % (what, held, moved, want, lo, hi))
    if stays:
        time.sleep(0.5)  # half a second to see that nothing moves
        x2 = crane_at(g, cab, x1)
        c.expect(x2 == x1, "the crane stays put once %s is let go (%d, then %d)" % (what, x1, x2))
    rc = g.quit(timeout=quit_timeout)
    c.expect(rc == 0, "quits with status %s" % rc)


def case_pace(args, c, driver=None, vsync=None, cpu=True, behind=0.0):
    """One pixel a frame while Z is held, with no vsync to lean on (SDL's
    software renderer); an idle game barely uses the CPU."""
    with xsession.Session(args.game, args.data, "pace") as s:
        data, cab = crane_data(s, args.data)
        g = s.start(data_dir=data, SDL_RENDER_DRIVER=driver, SDL_RENDER_VSYNC=vsync)
        pace_round(c, s, g, cab, cpu=cpu, behind=behind)


def case_pace_vsync(args, c):
    """SDL's GL renderer with vsync asked for: the pace must not follow the
    display (the default software renderer has no vsync at all)."""
    # GL drawn by the CPU (as under Xvfb) costs more than the game's own
    # renderer, so the idle CPU share is checked in the plain pace case only,
    # and a busy machine makes it miss frames (a quarter of them and more
    # at a load of 16 on two cores): up to 40 % are let go, where a pace
    # that waited for the display on top of its own deadline would lose half
    case_pace(args, c, driver="opengl", vsync="1", cpu=False, behind=0.4)


def audio_segment(path, start, end):
    """Bytes start..end of the disk driver's output (16-bit stereo)."""
    with open(path, "rb") as f:
        f.seek(start)
        return f.read(max(0, end - start))


def silent(data):
    return data.count(0) == len(data)


def audio_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def pause_round(c, s, g, cab, audio, minimise, hidden_bytes, tolerance, spread=60,
                quit_timeout=5.0):
    """Minimised (by minimise(window)) with Z held: no frame runs and the
    sound is paused; restored, both go on, Z still held. g is a game just
    started with cab's Data/, its sound written to the file audio as it is
    played (hidden_bytes of it at least while minimised: a device that goes
    on writing silence). The window and wine cases share it."""
    geo = g.geometry()
    digits = CreditDigits(cab, (0, 1))
    drawn(g, geo, cab)
    s.x(["xdotool", "windowfocus", "--sync", str(g.window)])
    s.key("F5")
    digits.wait(s, g, geo, (1,), "a coin")
    down = s.keydown("z")
    time.sleep(1.0)  # Z held a second in sight
    shot_b, tb = xsession.midpoint(lambda: g.shot(geo))
    _, tu = xsession.midpoint(lambda: minimise(g.window))
    a_unmap = audio_size(audio)
    # the pause is taken at the next frame; what the device had by then
    # plays out first
    time.sleep(0.5)
    a_hidden = audio_size(audio)
    time.sleep(1.5)  # and a second and a half minimised
    a_map = audio_size(audio)
    _, tm = xsession.midpoint(lambda: (s.x(["xdotool", "windowmap", "--sync", str(g.window)]),
                                       s.x(["xdotool", "windowfocus", "--sync", str(g.window)])))
    geo = wait_geometry(g, (None, None, 640, 480))
    shot_c, tc = xsession.midpoint(lambda: g.shot(geo))
    time.sleep(1.0)  # a second restored, Z still held
    shot_d, td = xsession.midpoint(lambda: g.shot(geo))
    s.keyup("z")
    time.sleep(0.5)
    a_end = audio_size(audio)

    def find(shot, expect, lo=None):
        lo = expect - spread if lo is None else lo
        x, err, changed, _ = pictures.locate_crane(shot, cab, lo, expect + spread)
        check(changed >= 50 and err < 0.5, "the crane is not on screen between x=%d and %d "
              "(best %d, error %.3f, %d pixels)" % (lo, expect + spread, x, err, changed))
        return x

    xb = find(shot_b, round((tb - down) * FPS))
    # frames shown between the screenshot and the minimise, and after the restore
    shown = (tu - tb) + (tc - tm)
    xc = find(shot_c, xb + round(shown * FPS))
    log("      crane at %d before the minimise, %d after it; %.2f s shown, %.2f s hidden"
        % (xb, xc, shown, tm - tu))
    c.expect(abs((xc - xb) - shown * FPS) <= tolerance,
             "no frames while minimised: the crane moved %d px across it (%.0f for the "
             "time shown, %.0f had it run on)" % (xc - xb, shown * FPS, (tc - tb) * FPS))
    # from where it stood (it may not have moved on at all) to well past
    xd = find(shot_d, xc + round((td - tc) * FPS), lo=xc - 5)
    c.expect(abs((xd - xc) - (td - tc) * FPS) <= tolerance,
             "restored with Z still held the crane moves on: %d px in %.2f s (%.0f expected)"
             % (xd - xc, td - tc, (td - tc) * FPS))
    # the sound as the device was given it, a raw stream of 16-bit stereo
    before = audio_segment(audio, 0, a_unmap)
    hidden = audio_segment(audio, a_hidden, a_map)
    after = audio_segment(audio, a_map, a_end)
    c.expect(len(before) > 0 and not silent(before),
             "music plays before the minimise (%d bytes)" % len(before))
    c.expect(len(hidden) >= hidden_bytes and silent(hidden),
             "silence while minimised (%d bytes, %d not zero)"
             % (len(hidden), len(hidden) - hidden.count(0)))
    c.expect(len(after) > 0 and not silent(after),
             "music plays again after the restore (%d bytes)" % len(after))
    rc = g.quit(timeout=quit_timeout)
    c.expect(rc == 0, "quits with status %s" % rc)


def case_pause(args, c):
    """Minimised: no frame runs and the sound is paused; restored, it goes on."""
    with xsession.Session(args.game, args.data, "pause") as s:
        data, cab = crane_data(s, args.data)
        music = os.path.join(data, "color drop.mp3")
        if not os.path.isfile(music):
            log("note  Data/ has no music; the sound check plays a drawn tone as the music")
            if data == args.data:
                data = copy_data(args.data, os.path.join(s.tmp, "tone-data"))
            write_tone(os.path.join(data, "color drop.mp3"))
        audio = os.path.join(s.tmp, "audio.raw")
        g = s.start(data_dir=data, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio)
        # SDL's disk driver goes on writing silence, 176400 bytes a second
        pause_round(c, s, g, cab, audio,
                    lambda w: s.x(["xdotool", "windowunmap", "--sync", str(w)]),
                    hidden_bytes=44100 * 4, tolerance=15)


def case_unfocused(args, c):
    """Another window takes the keyboard: the game stands still (the key
    hint stops blinking) until it gets the keyboard back."""
    with xsession.Session(args.game, args.data, "unfocused") as s:
        data = args.data
        cab = pictures.Cabinet(data)
        if not hint_visible(cab):
            log("note  the key hint does not show with Data/; using a copy with a drawn cabinet")
            data = copy_data(args.data, os.path.join(s.tmp, "hint-data"))
            draw_test_cabinet(os.path.join(data, "bg.png"))
            cab = pictures.Cabinet(data)
        g = s.start(data_dir=data)
        geo = g.geometry()
        drawn(g, geo, cab)
        s.key("F5")
        box = pictures.HINT_BOXES[0]

        def look():
            return tuple(s.grab(geo[0] + box[0], geo[1] + box[1], box[2] - box[0],
                                box[3] - box[1]).pixels)

        def blinks(what):
            """Waits for the hint to change twice (it blinks every half second)."""
            seen = [look()]

            def changed():
                now = look()
                if now != seen[-1]:
                    seen.append(now)
                return len(seen) >= 3
            wait_until(what, changed, 10, seen=lambda: "%d changes" % (len(seen) - 1), game=g)

        def changes(seconds):
            """How often the hint changes over the given time."""
            n, last = 0, look()
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                now = look()
                n, last = n + (now != last), now
                time.sleep(0.02)
            return n

        blinks("the Z hint blinking while the game has the keyboard")
        s.helper(["xlogo", "-geometry", "120x120+0+0"])
        other = s.x(["xdotool", "search", "--sync", "--onlyvisible", "--class", "xlogo"]).split()[0]
        s.x(["xdotool", "windowfocus", "--sync", other])
        # a frame already under way may still change it once; then, for
        # twice the time of a blink, nothing
        changes(0.5)
        n = changes(1.5)
        c.expect(n == 0, "the hint stands still while another window has the keyboard "
                 "(%d changes in 1.5 s)" % n)
        s.x(["xdotool", "windowfocus", "--sync", str(g.window)])
        try:
            blinks("the hint blinking again with the keyboard back")
            c.expect(True, "the hint blinks again with the keyboard back")
        except Failure as e:
            c.expect(False, str(e))
        rc = g.quit()
        c.expect(rc == 0, "quits with status %s" % rc)


def hint_visible(cab):
    on = pictures.Canvas()
    on.pixels = list(cab.frame(credit=1).pixels)
    on.draw(cab.bg, 249, 418, 640, 0, 64, 48)
    off = cab.frame(credit=1)
    x0, y0, x1, y1 = pictures.HINT_BOXES[0]
    return sum(1 for y in range(y0, y1) for x in range(x0, x1)
               if on.pixels[y * 640 + x] != off.pixels[y * 640 + x]) >= 20


def case_pictures(args, c):
    """The cabinet as drawn, the credit digits, the coin message."""
    with xsession.Session(args.game, args.data, "pictures") as s:
        cab = pictures.Cabinet(args.data)
        log("      Data/ pictures: " + ", ".join(
            "%s %s" % (n, "%dx%d" % (p.width, p.height) if p else "missing")
            for n, p in zip(IMAGES, (cab.bg, cab.digit, cab.catcher, cab.ball))))
        digits = CreditDigits(cab, (0, 1))
        g = s.start()
        geo = g.geometry()
        mask = pictures.unknown_mask(cab)
        try:
            shot = drawn(g, geo, cab)
            c.expect(True, "the first frame is the cabinet as its pictures make it")
        except Failure as e:
            c.expect(False, "the first frame is the cabinet as its pictures make it: %s" % e)
            shot = g.shot(geo)
        # Z without a credit
        text_box = (248, 238, 400, 262)
        before = shot
        s.key("z")
        ink = set()
        after = [None]

        def text_shown():
            after[0] = g.shot(geo)
            ink.clear()
            ink.update((x, y) for y in range(text_box[1], text_box[3])
                       for x in range(text_box[0], text_box[2])
                       if after[0].pixel(x, y) == 0xFFFFFF and before.pixel(x, y) != 0xFFFFFF)
            return len(ink) >= 80
        try:
            wait_until("white text after Z without a credit", text_shown, 10,
                       seen=lambda: "%d white pixels" % len(ink), game=g)
        except Failure as e:
            log("      " + str(e))
        after = after[0]
        c.expect(len(ink) >= 80, "white text appears after Z without a credit (%d pixels)"
                 % len(ink))
        if ink:
            left = min(x for x, _ in ink)
            top = min(y for _, y in ink)
            c.expect(250 <= left <= 252 and 240 <= top <= 244,
                     "the text starts at (250,240): its ink begins at (%d,%d)" % (left, top))

        def cell(i, pitch):
            x0 = 250 + pitch * i
            return [(x, y) in ink for y in range(text_box[1], text_box[3])
                    for x in range(x0, x0 + pitch)]

        # "Press F5 Key !!" in a fixed-pitch face: the e of Press and of Key,
        # the two s and the two ! are alike, the three spaces are empty
        pitches = [p for p in range(7, 13)
                   if any(cell(2, p)) and cell(2, p) == cell(10, p) and cell(3, p) == cell(4, p)
                   and cell(13, p) == cell(14, p) and any(cell(13, p))
                   and not any(cell(5, p) + cell(8, p) + cell(12, p))]
        c.expect(bool(pitches), "the text reads Press F5 Key !! in one fixed-pitch face")
        if pitches:
            log("      letters %d pixels apart" % pitches[0])
            text_box = (248, 238, 250 + 15 * pitches[0] + 2, 262)
        outside = [b for b in pictures.compare(after, cab.frame(credit=0),
                                               pictures.unknown_mask(cab, [text_box]))]
        c.expect(not outside, "nothing else changed (%d pixels: %s)"
                 % (len(outside), describe_bad(outside)))
        # a coin: 01
        s.key("F5")
        try:
            digits.wait(s, g, geo, (1,), "the credit after F5")
        except Failure as e:
            log("      " + str(e))
        shot = g.shot(geo)
        want = cab.frame(credit=1)
        x0, y0, x1, y1 = pictures.CREDIT_CELLS
        bad = [b for b in pictures.compare(shot, want, [False] * (640 * 480))
               if x0 <= b[0] < x1 and y0 <= b[1] < y1]
        c.expect(not bad, "after F5 the credit shows 01 (%d pixels off: %s)"
                 % (len(bad), describe_bad(bad)))
        # (CreditDigits above has made sure that 00 and 01 look different)
        c.expect(shot.region(*pictures.CREDIT_CELLS) != before.region(*pictures.CREDIT_CELLS),
                 "the credit digits changed with the coin")
        gone = [(x, y) for x, y in ink if shot.pixel(x, y) == 0xFFFFFF]
        c.expect(not gone, "the coin message is gone with the coin (%d white pixels left)"
                 % len(gone))
        bad = pictures.compare(shot, want, mask)
        c.expect(not bad, "the rest of the cabinet is as drawn (%d pixels off: %s)"
                 % (len(bad), describe_bad(bad)))
        rc = g.quit()
        c.expect(rc == 0, "quits with status %s" % rc)


# ---- any screen --------------------------------------------------------------

def wait_geometry(game, want, timeout=5.0):
    """Waits for the window's client area to be want (left, top, width,
    height; None for any); returns the last geometry seen."""
    deadline = time.monotonic() + timeout
    while True:
        geo = game.geometry()
        if all(w is None or w == g for w, g in zip(want, geo)) or time.monotonic() > deadline:
            return geo
        time.sleep(0.05)


def expect_picture(c, cab, shot, left, top, n, label, same_as=None):
    """The shot shows the cabinet at n x n from (left, top), black around:
    each block one colour, the cabinet as its pictures make it, and where
    given the same cabinet as another run's 640 x 480 screenshot."""
    c.expect(left >= 0 and top >= 0 and left + 640 * n <= shot.width and top + 480 * n <= shot.height,
             "%s: the picture at (%d, %d) at %dx fits the %dx%d shot"
             % (label, left, top, n, shot.width, shot.height))
    picture, mixed = pictures.unscale(shot, left, top, n)
    c.expect(not mixed, "%s: every %dx%d block is of one colour (%d mixed, first %s)"
             % (label, n, n, len(mixed), mixed[:3]))
    lit = pictures.lit_outside(shot, (left, top, left + 640 * n, top + 480 * n))
    c.expect(lit == 0, "%s: black around the picture (%d pixels lit)" % (label, lit))
    mask = pictures.unknown_mask(cab)
    bad = pictures.compare(picture, cab.frame(credit=0), mask)
    c.expect(not bad, "%s: the cabinet as its pictures make it (%d pixels off: %s)"
             % (label, len(bad), describe_bad(bad)))
    if same_as is not None:
        bad = pictures.compare(picture, same_as, mask, tolerance=0)
        c.expect(not bad, "%s: the cabinet exactly as a 1x run shows it (%d pixels off: %s)"
                 % (label, len(bad), describe_bad(bad)))
    return picture


def whole_scale(rect):
    """The whole scale of a picture over rect (left, top, width, height), or 0."""
    n = rect[2] // 640
    return n if n >= 1 and rect[2:] == (640 * n, 480 * n) else 0


def drawn_in(g, geo, cab, rect, timeout=20.0):
    """Waits for the window to show the cabinet over rect (left, top,
    width, height of the client area) as the sizing rule shows it: at a
    whole scale in blocks, else sharp bilinear (looked at on every fifth
    row and column while waiting); returns the last screenshot."""
    n = whole_scale(rect)
    if n:
        return drawn(g, geo, cab, n, rect[0], rect[1], timeout)
    expected, mask = model(cab)
    deadline = time.monotonic() + timeout
    while True:
        shot = g.shot(geo)
        bad = ["the picture does not fit the window"]
        if rect[0] + rect[2] <= shot.width and rect[1] + rect[3] <= shot.height:
            bad = pictures.sharp_faults(shot, rect[0], rect[1], rect[2], rect[3], expected,
                                        mask, step=5)[0]
            if not bad:
                return shot
        check(g.alive(), "the game ended before it showed its cabinet: %r" % g.stderr()[:300])
        check(time.monotonic() < deadline, "the cabinet over %s was not on screen within %.0f s "
              "(%d pixels off: %s)" % (rect, timeout, len(bad), describe_bad(bad)
                                       if isinstance(bad[0], tuple) else bad[0]))
        time.sleep(0.05)


def expect_in(c, cab, shot, rect, label, same_as=None):
    """The shot shows the cabinet over rect as the sizing rule shows it,
    black around: at a whole scale as expect_picture says; at any other
    factor every game pixel a block of its colour with at most a one-pixel
    blended edge (and blended there), against the cabinet as its pictures
    make it and, where given, a 1x run's screenshot."""
    n = whole_scale(rect)
    if n:
        return expect_picture(c, cab, shot, rect[0], rect[1], n, label, same_as)
    left, top, w, h = rect
    c.expect(left >= 0 and top >= 0 and left + w <= shot.width and top + h <= shot.height,
             "%s: the picture over %s fits the %dx%d shot" % (label, rect, shot.width,
                                                             shot.height))
    lit = pictures.lit_outside(shot, (left, top, left + w, top + h))
    c.expect(lit == 0, "%s: black around the picture (%d pixels lit)" % (label, lit))
    mask = pictures.unknown_mask(cab)
    bad, blended = pictures.sharp_faults(shot, left, top, w, h, cab.frame(credit=0), mask)
    c.expect(not bad, "%s: %.2fx, every game pixel a block of its colour with at most a "
             "one-pixel blended edge (%d pixels off: %s)" % (label, w / 640.0, len(bad),
                                                              describe_bad(bad)))
    c.expect(blended > 0, "%s: the edges blended (%d pixels)" % (label, blended))
    if same_as is not None:
        bad, _ = pictures.sharp_faults(shot, left, top, w, h, same_as, mask, tolerance=0)
        c.expect(not bad, "%s: the cabinet exactly as a 1x run shows it (%d pixels off: %s)"
                 % (label, len(bad), describe_bad(bad)))


def case_scale(args, c):
    """--scale 2: a 1280 x 960 window of 2 x 2 blocks, the cabinet a 1x run shows."""
    with xsession.Session(args.game, args.data, "scale", screen=(1920, 1080)) as s:
        cab = pictures.Cabinet(args.data)
        one = s.start(args=["--scale", "1"])
        geo = one.geometry()
        c.expect(geo[2:] == (640, 480), "--scale 1: client area %d x %d" % geo[2:])
        small = drawn(one, geo, cab)
        c.expect(one.quit() == 0, "the 1x run quits")
        g = s.start(args=["--scale", "2"])
        geo = g.geometry()
        c.expect(geo[2:] == (1280, 960), "--scale 2: client area %d x %d" % geo[2:])
        expect_picture(c, cab, drawn(g, geo, cab, 2), 0, 0, 2, "--scale 2", same_as=small)
        rc = g.quit()
        c.expect(rc == 0, "quits with status %s" % rc)


# The window the sizing rule opens with no option, on each common screen
# (Xvfb has no panel: the usable area is the whole screen): the rule's
# picture in 90 % of the width and 85 % of the height, at whatever factor;
# with --whole-scales the largest whole scale in that room.
DEFAULT_WINDOWS = (
    ((1280, 1024), (1152, 864), (640, 480)),     # 1.8x
    ((1920, 1080), (1224, 918), (640, 480)),     # 1.91x
    ((2560, 1440), (1632, 1224), (1280, 960)),   # 2.55x
    ((3840, 2160), (2448, 1836), (1920, 1440)),  # 3.83x
)


def default_windows(c, session, cab, quit, centred, timeout=20.0):
    """Each screen of DEFAULT_WINDOWS: the window's client area at the
    rule's size, centred(screen, geometry) true of its place, the picture
    sharp in it; then with --whole-scales. session(name, screen) makes a
    session; quit(g) ends a game and gives its status."""
    for screen, size, whole in DEFAULT_WINDOWS:
        for opts, want in (((), size), (("--whole-scales",), whole)):
            label = "%dx%d%s" % (screen + ((", " + opts[0]) if opts else "",))
            with session("scale-default", screen) as s:
                g = s.start(args=opts)
                geo = g.geometry()
                c.expect(geo[2:] == want, "%s: client area %d x %d, the rule gives %d x %d"
                         % ((label,) + geo[2:] + want))
                c.expect(centred(screen, geo), "%s: centred on the screen: at (%d, %d)"
                         % ((label,) + geo[:2]))
                rect = (0, 0) + geo[2:]
                expect_in(c, cab, drawn_in(g, geo, cab, rect, timeout), rect, label)
                rc = quit(g)
                c.expect(rc == 0, "%s: quits with status %s" % (label, rc))


def case_scale_default(args, c):
    """No option on 1280 x 1024, 1920 x 1080, 2560 x 1440 and 3840 x 2160
    screens: the window opens at the size the sizing rule gives (1.8x to
    3.83x), centred and sharp; with --whole-scales at a whole scale."""
    default_windows(c, lambda name, screen: xsession.Session(args.game, args.data, name,
                                                             screen=screen),
                    pictures.Cabinet(args.data), lambda g: g.quit(),
                    lambda screen, geo: geo[:2] == ((screen[0] - geo[2]) // 2,
                                                    (screen[1] - geo[3]) // 2))


def full_screen_round(c, s, cab, quit, leave_at):
    """F11 and Alt+Enter switch full screen on a 1920 x 1080 screen from a
    640 x 480 window (--scale 1): the picture 1440 x 1080 at (240, 0), sharp
    bilinear at 2.25x, black around; F9 there gives whole scales only, 2x at
    (320, 60), and back; out of full screen, the window where it was.
    --fullscreen starts there, with --whole-scales at 2x, and F11 leaves it
    for the window the rule opens, 1224 x 918, whose left is 348 and whose
    top is leave_at (None for any in the middle of the screen). The windows
    tests run it for Linux and Windows; quit(g) ends a game and gives its
    status."""
    screen = (0, 0, 1920, 1080)
    sharp = (240, 0, 1440, 1080)
    whole = (320, 60, 1280, 960)
    g = s.start(args=["--scale", "1"])
    window = g.geometry()
    c.expect(window[2:] == (640, 480), "the window opens at 640 x 480: %s" % (window,))
    drawn(g, window, cab)
    for key in ("F11", "alt+Return"):
        s.key(key)
        geo = wait_geometry(g, screen)
        c.expect(geo == screen, "%s: the window covers the screen: %s" % (key, geo))
        expect_in(c, cab, drawn_in(g, screen, cab, sharp), sharp, key + ", full screen")
        if key == "F11":
            s.key("F9")
            expect_in(c, cab, drawn_in(g, screen, cab, whole), whole,
                      "F9 in full screen: whole scales only")
            s.key("F9")
            expect_in(c, cab, drawn_in(g, screen, cab, sharp), sharp, "F9 again")
        s.key(key)
        geo = wait_geometry(g, window)
        c.expect(geo == window, "%s again: the window back at %s: %s" % (key, window, geo))
        expect_picture(c, cab, drawn(g, geo, cab), 0, 0, 1, key + ", back in the window")
    c.expect(g.alive(), "F11, Alt+Enter and F9 do not end the game")
    rc = quit(g)
    c.expect(rc == 0, "quits with status %s" % rc)
    g = s.start(args=["--fullscreen", "--whole-scales"])
    geo = wait_geometry(g, screen)
    c.expect(geo == screen, "--fullscreen: the window covers the screen: %s" % (geo,))
    expect_in(c, cab, drawn_in(g, screen, cab, whole), whole, "--fullscreen --whole-scales")
    rc = quit(g)
    c.expect(rc == 0, "quits with status %s" % rc)
    g = s.start(args=["--fullscreen"])
    geo = wait_geometry(g, screen)
    c.expect(geo == screen, "--fullscreen: the window covers the screen: %s" % (geo,))
    expect_in(c, cab, drawn_in(g, screen, cab, sharp), sharp, "--fullscreen")
    s.key("F11")
    geo = wait_geometry(g, (348, leave_at, 1224, 918))
    top = geo[1] == leave_at if leave_at is not None else 40 <= geo[1] <= 140
    c.expect(geo[0] == 348 and top and geo[2:] == (1224, 918),
             "F11 leaves it for the rule's 1224 x 918 window in the middle of the screen: %s"
             % (geo,))
    rc = quit(g)
    c.expect(rc == 0, "quits with status %s" % rc)


def case_fullscreen(args, c):
    """Full screen and back, as full_screen_round says."""
    with xsession.Session(args.game, args.data, "fullscreen", screen=(1920, 1080)) as s:
        full_screen_round(c, s, pictures.Cabinet(args.data), lambda g: g.quit(), 81)


def case_resize(args, c):
    """A window resized to 1400 x 1000 shows the picture at 2x, centred (a
    whole scale that fills it well); at 900 x 700 sharp bilinear at 1.41x,
    900 x 675, centred."""
    with xsession.Session(args.game, args.data, "resize", screen=(1920, 1080)) as s:
        cab = pictures.Cabinet(args.data)
        g = s.start(args=["--scale", "1"])
        drawn(g, g.geometry(), cab)
        # moved first, so that all of it stays on the screen to be read back
        s.x(["xdotool", "windowmove", "--sync", str(g.window), "100", "40"])
        for size, rect in (((1400, 1000), (60, 20, 1280, 960)), ((900, 700), (0, 12, 900, 675))):
            s.x(["xdotool", "windowsize", "--sync", str(g.window)] + [str(v) for v in size])
            geo = wait_geometry(g, (None, None) + size)
            c.expect(geo[2:] == size, "the window is %d x %d: %s" % (size + (geo,)))
            expect_in(c, cab, drawn_in(g, geo, cab, rect), rect, "%d x %d" % size)
        rc = g.quit()
        c.expect(rc == 0, "quits with status %s" % rc)


def case_options(args, c):
    """--help and --version answer and exit; an unknown option is named in
    one line, exit status 2, and no window opens."""
    if not args.game_version:
        raise Failure("--game-version names the version the game must print")
    with xsession.Session(args.game, args.data, "options") as s:
        for argv, status, out in ((["--help"], 0, "--scale N"),
                                  (["--version"], 0, "pinchwell %s\n" % args.game_version),
                                  (["--bogus"], 2, ""), (["--scale", "12"], 2, "")):
            g = s.start(args=argv, find_window=False)
            rc = g.wait(5)
            with open(os.path.join(s.tmp, "game%d.out" % (len(s.games) - 1)), "rb") as f:
                stdout = f.read().decode(errors="replace")
            err = g.stderr().splitlines()
            label = " ".join(argv)
            c.expect(rc == status, "%s: exit status %s" % (label, rc))
            if status == 0:
                c.expect(out in stdout and not err, "%s: prints %r, nothing on stderr" % (label, out))
            else:
                c.expect(len(err) == 1 and argv[0] in err[0] and stdout == "",
                         "%s: one line naming it: %r" % (label, err))
            c.expect(g.look_for_window() is None, "%s: no window" % label)


# ---- a lost display -------------------------------------------------------

TRIES = 10


def lock_free(s):
    """Whether the session's one-copy lock can be taken (nobody holds it)."""
    path = os.path.join(s.runtime, "pinchwell.lock")
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError:
        return True
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False
    finally:
        os.close(fd)


def ends_at_once(c, label, g, lose):
    """Loses the game's display with lose(), which returns once the server
    or the connection is gone; the game must be gone soon after (it notices
    at once; the margin is for a busy machine), with status 1, having used
    next to no CPU on the way (a game that spins on a dead connection
    takes a whole core)."""
    cpu0 = g.cpu_seconds()
    t0 = time.monotonic()
    lose()
    t1 = time.monotonic()
    ended = None
    while time.monotonic() < t1 + 10.0:
        # exited but not yet reaped: its CPU time is still there to read
        if os.waitid(os.P_PID, g.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None:
            ended = time.monotonic() - t1
            break
        time.sleep(0.005)
    cpu = g.cpu_seconds() - cpu0
    if ended is None:
        log("      still running:\n" + g.describe())
        g.kill()
    rc = g.wait(1)
    c.expect(ended is not None and ended <= 3.0,
             "%s: the game ended %s after the display was lost (at most 3 s; %.3f s to lose it)"
             % (label, "%.3f s" % ended if ended is not None else "not within 10 s", t1 - t0))
    c.expect(rc == 1, "%s: exit status %s (1: the display is gone)" % (label, rc))
    c.expect(cpu < 0.5, "%s: %.2f s of CPU from the loss to the end" % (label, cpu))
    said = g.stderr().splitlines()
    c.expect(len(said) == 1 and re.match(r"pinchwell: the (X server|Wayland compositor) went "
                                         r"away; the game ended$", said[0]) is not None,
             "%s: one line says the display went away: %r" % (label, g.stderr()[:200]))
    return ended




def start_weston(s, socket):
    """A Wayland compositor for the game: weston, as a client of the
    session's X server (SDL 2.26 crashes in SDL_Init on weston's headless
    backend, which has no seat); its socket goes in the session's runtime
    folder, where the game looks for it."""
    p = subprocess.Popen(["weston", "--backend=x11-backend.so", "--socket=" + socket,
                          "--idle-time=0", "--no-config"],
                         env=s.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=open(os.path.join(s.tmp, socket + ".log"), "wb"),
                         preexec_fn=xsession._die_with_parent)
    s.helpers.append(p)
    wait_until("weston starting", lambda: p.poll() is not None or
               os.path.exists(os.path.join(s.runtime, socket)), 20)
    check(p.poll() is None, "weston did not start: %s"
          % open(os.path.join(s.tmp, socket + ".log"), errors="replace").read()[-500:])
    return p


def signal_of_try(i):
    """SIGTERM and SIGKILL in turn."""
    return signal.SIGTERM if i % 2 == 0 else signal.SIGKILL


class LostClient:
    """The window's client killed (xkill, a desktop's force-quit)."""

    def start(self, s, i):
        return s.start(), ""

    def lose(self, s, g, i):
        s.x(["xdotool", "windowkill", str(g.window)])


class LostServer:
    """The X server killed under the game (a session ending), by SIGTERM and
    SIGKILL in turn."""

    def start(self, s, i):
        if i > 0:
            s.restart_x()
        return s.start(), " (%s)" % signal_of_try(i).name

    def lose(self, s, g, i):
        s.kill_x(signal_of_try(i))


class LostCompositor:
    """Wayland: the compositor killed under the game, by SIGTERM and SIGKILL
    in turn."""
    needs = "weston"

    def start(self, s, i):
        self.weston = start_weston(s, "pinchwell-wayland-%d" % i)
        # on Wayland alone: no X display to fall back on
        g = s.start(find_window=False, DISPLAY=None,
                    WAYLAND_DISPLAY="pinchwell-wayland-%d" % i)
        return g, " (%s)" % signal_of_try(i).name

    def lose(self, s, g, i):
        self.weston.send_signal(signal_of_try(i))
        self.weston.wait()


LOST_DISPLAYS = {"lost-client": LostClient, "lost-server": LostServer,
                 "lost-compositor": LostCompositor}


def lost_display(args, c, name):
    """The display lost under the game ten times in a row, as the case's
    table entry loses it: each time the game ends at once, with one line
    saying so, and frees its lock; a game started after the last loss runs."""
    way = LOST_DISPLAYS[name]()
    needs = getattr(way, "needs", None)
    if needs and shutil.which(needs) is None:
        log("skip  no %s here to be the game's display" % needs)
        return SKIPPED
    with xsession.Session(args.game, args.data, name) as s:
        took = []
        for i in range(TRIES + 1):
            g, how = way.start(s, i)
            label = "try %d%s" % (i + 1, how)
            try:
                # a game whose window cannot open ends with its one line instead
                running(g)
            except Failure as e:
                c.expect(False, "%s: %s" % (label, e))
                g.kill()
                continue
            if i == TRIES:
                c.expect(g.stderr() == "", "after %d losses a new game runs, saying nothing: %r"
                         % (TRIES, g.stderr()[:200]))
                if g.window is not None:
                    # Escape reaches it through the X server
                    rc = g.quit()
                    c.expect(rc == 0, "after %d losses a new game quits with status %s"
                             % (TRIES, rc))
                break
            took.append(ends_at_once(c, label, g, lambda: way.lose(s, g, i)))
            c.expect(lock_free(s), "%s: the lock is free" % label)
        log("      ended after %s s" % ", ".join("%.3f" % t if t is not None else "-" for t in took))


def case_lost_client(args, c):
    """The window's client killed, ten times in a row."""
    return lost_display(args, c, "lost-client")


def case_lost_server(args, c):
    """The X server killed under the game, ten times in a row."""
    return lost_display(args, c, "lost-server")


def case_lost_compositor(args, c):
    """The Wayland compositor killed under the game, ten times in a row."""
    return lost_display(args, c, "lost-compositor")


# ---- broken Data/ ----------------------------------------------------------

def doctor(source, dest, name, how):
    """Copies Data/ with one file broken; returns a label."""
    copy_data(source, dest)
    path = os.path.join(dest, name)
    rng = random.Random(name + how)
    original = open(path, "rb").read() if os.path.isfile(path) else b""
    if how == "missing":
        if os.path.exists(path):
            os.unlink(path)
        return
    if how == "half":
        data = original[:len(original) // 2]
    elif how == "empty":
        data = b""
    elif how == "random":
        data = bytes(rng.getrandbits(8) for _ in range(max(len(original), 4096)))
    elif how == "text":
        data = b"This is not a picture or a sound, only a line of text.\n" * 20
    elif how == "small":
        # a real picture, smaller than every part the game cuts from it
        px = [0xFF000000 | rng.getrandbits(24) for _ in range(24 * 20)]
        write_png(path, 24, 20, px)
        return
    else:
        raise ValueError(how)
    with open(path, "wb") as f:
        f.write(data)


def wait_until(what, test, timeout, seen=None, game=None):
    """Polls test() until it gives something true, and returns that; fails
    after timeout seconds, or when the game has ended, saying what was seen
    last (seen(), when given)."""
    deadline = time.monotonic() + timeout
    while True:
        got = test()
        if got:
            return got
        if game is not None and not game.alive():
            raise Failure("%s: the game ended with %s first (stderr %r)"
                          % (what, game.proc.returncode, game.stderr()[:300]))
        if time.monotonic() > deadline:
            raise Failure("%s: not within %.0f s%s" % (what, timeout,
                                                       " (saw %s)" % seen() if seen else ""))
        time.sleep(0.02)


class CreditDigits:
    """Reads the credit off the screen, by the model of each value a case
    can meet (the digits are drawn from Data/'s digit.png)."""

    def __init__(self, cab, values=range(5)):
        self.cab = cab
        self.cells = {n: pictures.Shot(640, 480, cab.frame(credit=n).pixels)
                      .region(*pictures.CREDIT_CELLS) for n in values}
        firsts = list(self.cells.values())
        check(all(a != b for i, a in enumerate(firsts) for b in firsts[i + 1:]),
              "the credit digits of %s cannot be told apart" % cab.data_dir)

    def read(self, s, geo):
        """The credit shown now, or None for none of the values modelled."""
        x0, y0, x1, y1 = pictures.CREDIT_CELLS
        got = s.grab(geo[0] + x0, geo[1] + y0, x1 - x0, y1 - y0).pixels
        for n, want in self.cells.items():
            if all(a == b or pictures.channel_diff(a, b) <= 2 for a, b in zip(got, want)):
                return n
        return None

    def wait(self, s, g, geo, values, what, timeout=20.0):
        """Waits for the credit to show one of the values; returns it."""
        shown = []

        def look():
            n = self.read(s, geo)
            shown[:] = [n]
            return (n,) if n in values else None
        return wait_until("%s (the credit to show %s)" % (what, " or ".join(map(str, values))),
                          look, timeout, seen=lambda: "credit %s" % shown[0], game=g)[0]


def frames_passed(s, g, geo, timeout=20.0):
    """Waits until frames have run since this call: the Z hint, which blinks
    every 30 frames while there is a credit, changing twice (the first
    change may come from a frame already under way)."""
    box = pictures.HINT_BOXES[0]

    def look():
        return s.grab(geo[0] + box[0], geo[1] + box[1], box[2] - box[0], box[3] - box[1]).pixels
    seen = [look()]

    def changed():
        now = look()
        if now != seen[-1]:
            seen.append(now)
        return len(seen) >= 3
    wait_until("frames running (the Z hint blinking)", changed, timeout,
               seen=lambda: "%d changes" % (len(seen) - 1), game=g)


def crane_band_at_chute(s, g, geo, cab, there, what):
    """Waits for the crane band to show (there) or no longer show the crane
    open at x=20, where a play leaves it."""
    y0, y1 = pictures.CRANE_ROWS
    want = cab.frame(catcherx=20).pixels[y0 * 640:y1 * 640]

    def looks():
        got = s.grab(geo[0], geo[1] + y0, 640, y1 - y0).pixels
        off = sum(1 for a, b in zip(got, want) if pictures.channel_diff(a, b) > 2)
        return (off < 50) == there
    wait_until(what, looks, 20, game=g)


def play(s, g, geo, digits, credit, what):
    """One play from the credit shown (the crane moved a little, the claw
    lowered a pixel); returns the credit at its end: one less for a loss,
    one more for a ball won."""
    s.hold("z", 0.3)
    s.key("x")
    return digits.wait(s, g, geo, (credit - 1, credit + 1), what, timeout=30)


def play_briefly(s, g, geo, digits, sounds):
    """Coins, a short move and a play, so each sound the game can start is
    asked for: the music at once, the coin, the error of a fourth coin,
    the loss at the end of a play. Each step waits for what the screen
    shows of it (the credit digits), where digits can read them; without
    them (a picture broken) the keys are only pressed. Returns notes."""
    notes = []
    if digits is None:
        s.key("F5")
        s.hold("z", 0.3)
        s.key("x")
        time.sleep(0.3)  # a few frames of the claw closing, drawn with what there is
        return notes
    s.key("F5")
    credit = digits.wait(s, g, geo, (1,), "a coin")
    if "coin" in sounds or "error" in sounds:
        for _ in range(2):
            # the game takes a press on the frame after one that saw F5 up
            frames_passed(s, g, geo)
            s.key("F5")
            credit = digits.wait(s, g, geo, (credit + 1,), "another coin")
        frames_passed(s, g, geo)
        s.key("F5")  # the pocket is empty now: the error sound
    if "play" in sounds or "error" in sounds:
        # the end of the play also shows that the game has read every key before it
        end = play(s, g, geo, digits, credit, "the end of the play")
        if end > credit:
            # A ball lying at the very edge of the chute falls in when the
            # claw opens there: the play is won, and its sound is the win's.
            # The ball has gone, so the next play is lost.
            notes.append("the first play won a ball; a second play for the loss")
            # The claw opens over the chute and the play ends; Z held from
            # when it is open moves the crane once the play is over.
            crane_band_at_chute(s, g, geo, digits.cab, True, "the claw open at the chute")
            s.keydown("z")
            try:
                crane_band_at_chute(s, g, geo, digits.cab, False,
                                    "the crane moving right with Z held after the play")
            finally:
                s.keyup("z")
            s.key("x")
            digits.wait(s, g, geo, (end - 1,), "the end of the second play", timeout=30)
    else:
        s.hold("z", 0.3)
        s.key("x")
    return notes


def said_about(err, name, cwd):
    """The lines on stderr, and whether each is the game's one line about
    the broken file (or, for name None, about the missing Data/)."""
    lines = err.splitlines()
    if name is None:
        head = "pinchwell: no folder %s/Data: " % os.path.realpath(cwd)
    else:
        head = "pinchwell: ./Data/%s: " % name
    return lines, all(line.startswith(head) for line in lines)


def wait_drawn(g, geo, cab, timeout=10.0):
    """Waits for the first frame, the cabinet as the pictures make it (it
    comes once the pictures are loaded); returns the pixels still off."""
    expected, mask = cab.frame(credit=0), pictures.unknown_mask(cab)
    deadline = time.monotonic() + timeout
    while True:
        bad = pictures.compare(g.shot(geo), expected, mask)
        if not bad or time.monotonic() > deadline or not g.alive():
            return bad
        time.sleep(0.05)


def run_broken(args, c, variants):
    with xsession.Session(args.game, args.data, "robust") as s:
        # only a picture broken changes what the credit digits look like
        digits = None
        for name, how, sounds, must in variants:
            label = "Data/ missing" if name is None else "%s %s" % (name, how)
            d = os.path.join(s.tmp, "broken")
            shutil.rmtree(d, ignore_errors=True)
            if name is None:
                cwd = s.workdir(False, "nodata")
                cab = pictures.Cabinet(os.path.join(cwd, "Data"))
            else:
                doctor(args.data, d, name, how)
                cwd = s.workdir(d, "broken-play")
                cab = pictures.Cabinet(d)
            pictures_intact = name in SOUNDS
            if pictures_intact and digits is None:
                digits = CreditDigits(cab)
            try:
                g = s.start(cwd=cwd)
            except Failure as e:
                c.expect(False, "%s: %s" % (label, e))
                continue
            try:
                geo = g.geometry()
                bad = wait_drawn(g, geo, cab)
                drawn = not bad
                for note in play_briefly(s, g, geo, digits if pictures_intact else None, sounds):
                    log("note  %s: %s" % (label, note))
                if must:
                    # said when the game asked for the sound, which the
                    # steps above have seen it do
                    try:
                        wait_until("the line about %s" % name, g.stderr, 5)
                    except Failure:
                        pass  # reported with the lines below
                alive = g.alive()
                rc = g.quit() if alive else g.wait(1)
                err = g.stderr()
                # one line about the file when the game asked for it and it
                # was unusable; at most that one when it may have decoded;
                # none for a sound the game never asked for
                lines, about = said_about(err, name, cwd)
                if must:
                    said = about and len(lines) == 1
                elif sounds or name is None or name in IMAGES:
                    said = about and len(lines) <= 1
                else:
                    said = not lines
                ok = drawn and alive and rc == 0 and said
                c.expect(ok, "%s: drawn as expected %s, ran %s, exit %s, stderr %r%s"
                         % (label, drawn, alive, rc, err[:300],
                            "" if drawn else " (%d pixels off: %s)" % (len(bad), describe_bad(bad))))
            except Failure as e:
                c.expect(False, "%s: %s (stderr %r)" % (label, e, g.stderr()[:300]))
            finally:
                g.kill()


def case_broken_images(args, c):
    variants = [(None, "none", (), True)]
    for name in IMAGES:
        for how in ("missing", "half", "empty", "random", "text", "small"):
            variants.append((name, how, (), how != "small"))
    run_broken(args, c, variants)


def case_broken_sounds(args, c):
    plays = {"color drop.mp3": ("music",), "sei_ge_coin_watasu03.mp3": ("coin",),
             "\u30a8\u30e9\u30fc4.wav": ("error",), "Huseikai01-1.wav": ("play",),
             "cat1a.mp3": (), "ta_ge_quiz_yes01.mp3": ()}
    variants = []
    for name in SOUNDS:
        for how in ("missing", "half", "empty", "random", "text"):
            # half an MP3 still plays; half a WAV has its data past the end
            unusable = how in ("missing", "empty", "text") or (how == "half" and name.endswith(".wav"))
            variants.append((name, how, plays[name], unusable and bool(plays[name])))
    run_broken(args, c, variants)


CASES = {
    "window": case_window,
    "close": case_close,
    "one-copy": case_one_copy,
    "one-copy-environments": case_one_copy_environments,
    "second-start": case_second_start,
    "second-start-wayland": case_second_start_wayland,
    "card": case_card,
    "no-display": case_no_display,
    "pace": case_pace,
    "pace-vsync": case_pace_vsync,
    "pause": case_pause,
    "unfocused": case_unfocused,
    "pictures": case_pictures,
    "scale": case_scale,
    "scale-default": case_scale_default,
    "fullscreen": case_fullscreen,
    "resize": case_resize,
    "options": case_options,
    "broken-images": case_broken_images,
    "broken-sounds": case_broken_sounds,
    "lost-client": case_lost_client,
    "lost-server": case_lost_server,
    "lost-compositor": case_lost_compositor,
}


def main():
    # a terminated run still ends its X server and game and removes its folder
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(2))
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--game", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--game-version")
    ap.add_argument("--token", default="", help="the tool that asks a Wayland compositor for "
                    "an activation token, as a launcher does")
    args = ap.parse_args()
    args.game = os.path.abspath(args.game)
    args.data = os.path.abspath(args.data)
    return run_case(args.case, CASES[args.case], lambda c: CASES[args.case](args, c))


if __name__ == "__main__":
    sys.exit(main())
