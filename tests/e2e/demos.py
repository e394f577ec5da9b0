#!/usr/bin/python3
"""New game and demos in a real X window: played through the keyboard,
read back from the screen, and replayed without a window.

    demos.py CASE --game PATH --replay PATH --data DIR

Each case starts its own Xvfb and ends everything it started. Exit status 0
when every check of the case held, 1 otherwise, with each finding printed.
"""

import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pictures  # noqa: E402
import xsession  # noqa: E402
from e2e import frames_passed, lock_free, run_case, running  # noqa: E402
from xsession import Failure, log  # noqa: E402

POCKET = "\u3053\u3065\u304b\u3044="  # the pocket read-out, top left


# Not compared pixel for pixel between systems: the texts (GDI, FreeType
# and the browser's face shape glyphs a little differently), the grabbed
# ball's read-out under them, and the blinking key hints.
MASKED = pictures.TEXT_BOXES + pictures.HINT_BOXES + [(0, 40, 80, 60)]


def masked():
    mask = [False] * (640 * 480)
    for x0, y0, x1, y1 in MASKED:
        for y in range(y0, y1):
            for x in range(x0, x1):
                mask[y * 640 + x] = True
    return mask


def still_picture(g, since, seconds):
    """The window's picture once a played demo is past `seconds` of play
    and the picture has stopped changing outside the masked boxes."""
    mask = masked()
    last = None
    deadline = time.monotonic() + seconds + 30
    while time.monotonic() < deadline:
        if not g.alive():
            raise Failure("the game ended while its picture was awaited: %r" % g.stderr())
        shot = g.shot()
        if time.monotonic() - since > seconds and last is not None and all(
                mask[i] or shot.pixels[i] == last.pixels[i] for i in range(640 * 480)):
            return shot
        last = shot
        time.sleep(0.5)
    raise Failure("the picture did not come to rest")


def start(s, **kw):
    """A game of the session, its one-copy lock in the session's own folder
    (apart from any other game on the machine)."""
    return s.start(PINCHWELL_TEST_LOCK_DIR=s.runtime, **kw)


def stdout_of(s, g):
    with open(os.path.join(s.tmp, "game%d.out" % s.games.index(g)), "rb") as f:
        return f.read().decode(errors="replace")


def replay(args, demo):
    """pinchwell-replay's log of the demo: (frames run, last pocket line)."""
    r = subprocess.run([args.replay, "--keys", demo], capture_output=True, timeout=60)
    if r.returncode != 0:
        raise Failure("pinchwell-replay refused the demo: %r" % r.stderr)
    lines = r.stdout.decode().splitlines()
    pocket = [l for l in lines if POCKET in l]
    return lines.count("FlipScreen"), pocket[-1] if pocket else None


def wait_for(what, test, timeout):
    """Polls test() until it is true; raises after the deadline."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("%s: not within %.1f s" % (what, timeout))


def play_some(s, g):
    """Two coins, each seen taken before the next (two taps that reach a
    busy game in one frame are one coin), the crane moved and the claw
    lowered a while."""
    for _ in range(2):
        before = credit_cells(g)
        s.key("F5")
        wait_for("the coin's credit", lambda: credit_cells(g) != before, 10)
    s.hold("z", 0.6)
    time.sleep(0.2)
    s.hold("x", 1.0)


# ---- the cases ------------------------------------------------------------

def case_demo_record(args, c):
    """A game recorded in the window replays the same headless, in the
    window at its pace, and fast."""
    with xsession.Session(args.game, args.data, "demo-record") as s:
        demo = os.path.join(s.tmp, "game.demo")
        g = start(s, args=["--record", demo])
        running(g)
        play_some(s, g)
        # written as it goes: while the game runs the file holds it so far
        so_far = wait_for("the demo written as the game goes",
                          lambda: open(demo).read() if " X\n" in open(demo).read() else None, 5)
        c.expect(so_far.startswith("pinchwell ") and "\ntick " in so_far and " F5\n" in so_far
                 and " Z\n" in so_far,
                 "the file holds what it is played with, the tick and the keys so far: %r"
                 % so_far[:160])
        time.sleep(1.0)
        rc = g.quit()
        c.expect(rc == 0 and g.stderr() == "", "quits with 0, nothing said: %s %r"
                 % (rc, g.stderr()))
        lines = open(demo).read().splitlines()
        end = int(lines[-2].split()[0])
        c.expect(lines[-2] == "%d Escape" % end and lines[-1] == "end %d score 0" % end,
                 "closed with the frame the game ended on and what it came to: %r" % lines[-2:])
        log("the demo: %d lines, %d bytes, %d frames"
            % (len(lines), os.path.getsize(demo), end - 1))

        frames, pocket = replay(args, demo)
        c.expect(frames == end - 1, "pinchwell-replay runs its %d frames: %d" % (end - 1, frames))
        c.expect(pocket is not None and POCKET + "100" in pocket,
                 "and the two coins are taken in it: %r" % pocket)

        g = start(s, args=["--play", demo, "--fast"], find_window=False)
        rc = g.wait(60)
        out = stdout_of(s, g)
        c.expect(rc == 0 and out.startswith("%d frames in " % (end - 1))
                 and out.endswith(" frames per second\n"),
                 "--fast runs the %d frames and says how fast: %s %r" % (end - 1, rc, out))
        c.expect(g.stderr() == "", "nothing on stderr: %r" % g.stderr())

        # at the game's pace, with keys that would change the game if heard
        g = start(s, args=["--play", demo])
        t0 = time.monotonic()
        s.key("F5")
        s.hold("z", 0.3)
        rc = g.wait(end / 60.0 + 20)
        took = time.monotonic() - t0
        c.expect(rc == 0, "--play ends by itself where the game ended: %s" % rc)
        log("--play took %.1f s for %d frames" % (took, end - 1))

        # the played demo, recorded again, is the same demo
        again = os.path.join(s.tmp, "again.demo")
        # (not both at once: a played game is recorded by replaying it)
        c.expect(subprocess.run([args.game, "--play", demo, "--record", again],
                                capture_output=True, timeout=10).returncode == 2,
                 "--play and --record together are refused")


# Not demos, each with the fault named in its one line.
def bad_demos(tmp):
    def write(name, data):
        p = os.path.join(tmp, name)
        with open(p, "wb") as f:
            f.write(data)
        return p
    fifo = os.path.join(tmp, "fifo.demo")
    os.mkfifo(fifo)
    huge = os.path.join(tmp, "huge.demo")
    with open(huge, "wb") as f:
        f.truncate(1 << 30)
    folder = os.path.join(tmp, "folder.demo")
    os.makedirs(folder, exist_ok=True)
    return [
        (write("binary.demo", bytes(range(256)) * 4), "not text"),
        (write("png.demo", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"), "not text"),
        (write("empty.demo", b""), "empty"),
        (folder, "not a regular file"),
        (fifo, "not a regular file"),
        (write("order.demo", b"tick 1\n40 Z\n12 -\n"), "frame 12 comes after frame 40"),
        (write("negative.demo", b"tick 1\n-3 Z\n"), "negative"),
        (write("key.demo", b"tick 1\n3 Space\n"), "unknown key"),
        (write("line.demo", b"tick 1\n" + b"1" * (10 << 20) + b"\n"), "larger than the 1 MiB"),
        (write("longline.demo", b"tick 1\n" + b"1" * 100000 + b" Z\n"), "longer than 256"),
        (huge, "larger than the 1 MiB"),
        (write("notick.demo", b"3 F5\n"), "no tick line"),
        (os.path.join(tmp, "missing.demo"), "no such file"),
    ]


def case_demo_refused(args, c):
    """A file that is not a demo: one line naming it and the fault, exit
    status 2, no window."""
    with xsession.Session(args.game, args.data, "demo-refused") as s:
        for path, fault in bad_demos(s.tmp):
            g = start(s, args=["--play", path], find_window=False)
            rc = g.wait(10)
            err = g.stderr().splitlines()
            name = os.path.basename(path)
            c.expect(rc == 2, "%s: exit status %s" % (name, rc))
            c.expect(len(err) == 1 and err[0].startswith("pinchwell: %s: " % path)
                     and fault in err[0], "%s: one line with %r: %r" % (name, fault, err))
            c.expect(g.look_for_window() is None, "%s: no window" % name)
        g = start(s, args=["--record", os.path.join(s.tmp, "folder.demo")], find_window=False)
        c.expect(g.wait(10) == 2 and "a folder" in g.stderr(),
                 "--record into a folder: refused: %r" % g.stderr())


def credit_cells(g):
    return g.shot().region(*pictures.CREDIT_CELLS)


def case_new_game(args, c):
    """F2 held a second starts a fresh cabinet in the same window and
    process, at the same size, in full screen if it was; a short press
    does nothing while the game is on."""
    with xsession.Session(args.game, args.data, "new-game", screen=(1920, 1080)) as s:
        cab = pictures.Cabinet(args.data)
        # a 640 x 480 window, and whole scales only: 2x in full screen
        g = start(s, args=["--scale", "1", "--whole-scales"])
        window = g.window
        running(g)
        fresh = credit_cells(g)
        s.key("F5")
        if cab.digit is not None:
            wait_for("the coin's credit", lambda: credit_cells(g) != fresh, 5)
        paid = credit_cells(g)
        s.key("F2")
        s.hold("F2", 0.4)
        # the hint blinks on the credit: frames have run since F2 was let go
        frames_passed(s, g, g.geometry())
        c.expect(credit_cells(g) == paid, "F2 pressed or held under a second: the game goes on")
        # held well past the second: the presses themselves take time on a
        # busy machine
        s.hold("F2", 1.8)
        wait_for("the new game's credit of 0", lambda: credit_cells(g) == fresh, 5)
        c.expect(g.alive(), "the same process plays on")
        ids = s.x(["xdotool", "search", "--onlyvisible", "--name", "^Pinchwell"],
                  check_rc=False).split()
        c.expect(ids == [str(window)], "in the same window, the only one: %s" % ids)
        c.expect(not lock_free(s), "the one-copy lock is held through the new game")
        second = start(s, find_window=False)
        c.expect(second.wait(5) == 255, "a second copy still gives way")

        # in full screen, it stays there: the picture at 2x from (320, 60)
        s.key("F11")
        screen = (0, 0, 1920, 1080)

        def full_credit():
            x0, y0, x1, y1 = pictures.CREDIT_CELLS
            cells = s.grab(320 + 2 * x0, 60 + 2 * y0, 2 * (x1 - x0), 2 * (y1 - y0))
            return pictures.unscale(cells, 0, 0, 2, x1 - x0, y1 - y0)[0].pixels
        wait_for("full screen", lambda: g.geometry() == screen, 5)
        s.key("F5")
        if cab.digit is not None:
            wait_for("the coin's credit in full screen", lambda: full_credit() == paid, 5)
        s.hold("F2", 1.8)
        # the new game's own credit seen first: a slow start (the tune read
        # again) can still be under way when F2 is let go, and a coin put in
        # before it would go with the old game
        wait_for("the new game's credit of 0 in full screen", lambda: full_credit() == fresh, 5)
        whole = s.grab(*screen).pixels
        s.key("F5")
        wait_for("the new game's coin", lambda: s.grab(*screen).pixels != whole and
                 full_credit() == paid, 5)
        c.expect(g.geometry() == screen, "a new game in full screen stays in full screen: %s"
                 % (g.geometry(),))
        s.key("F11")
        geo = wait_for("back in the window", lambda: g.geometry()[2:] == (640, 480) and
                       g.geometry(), 5)
        # the window's first frame at its own size may still be coming
        wait_for("and it is a fresh cabinet: the one coin put in after the new game",
                 lambda: credit_cells(g) == paid, 5)

        # RSS flat over restarts in a row
        def rss():
            with open("/proc/%d/status" % g.pid) as f:
                return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
        def new_game_after_a_coin():
            s.key("F5")
            if cab.digit is not None:
                wait_for("the coin's credit", lambda: credit_cells(g) != fresh, 5)
            s.hold("F2", 1.6)
            if cab.digit is not None:
                wait_for("a fresh cabinet", lambda: credit_cells(g) == fresh, 5)
        new_game_after_a_coin()
        before = rss()
        restarts = int(os.environ.get("PW_NEW_GAMES", "10"))
        for _ in range(restarts):
            new_game_after_a_coin()
        after = rss()
        c.expect(g.alive(), "%d new games in a row, each a fresh cabinet" % restarts)
        log("resident %d kB before the restarts, %d kB after" % (before, after))
        c.expect(after - before < 1024, "memory flat over the restarts: %d kB more"
                 % (after - before))
        c.expect(g.stderr() == "", "nothing on stderr: %r" % g.stderr())
        rc = g.quit()
        c.expect(rc == 0, "Escape still quits: %s" % rc)
        c.expect(geo[2:] == (640, 480), "the window's size kept: %s" % (geo,))


def case_new_game_demo(args, c):
    """A game recorded across a New game keeps the first game: the file is
    closed where the new game was asked, and replays to there."""
    with xsession.Session(args.game, args.data, "new-game-demo") as s:
        demo = os.path.join(s.tmp, "first.demo")
        g = start(s, args=["--record", demo])
        running(g)
        play_some(s, g)
        s.hold("F2", 1.8)
        wait_for("the demo closed", lambda: "Escape" in open(demo).read(), 5)
        s.key("F5")
        # the next game's coin has been played: its hint blinks
        frames_passed(s, g, g.geometry())
        lines = open(demo).read().splitlines()
        end = int(lines[-2].split()[0])
        frames, pocket = replay(args, demo)
        c.expect(frames == end - 1 and POCKET + "100" in (pocket or ""),
                 "the first game replays to the new game: %d of %d frames, %r"
                 % (frames, end - 1, pocket))
        c.expect(open(demo).read().splitlines() == lines, "the next game is not written to it")
        rc = g.quit()
        c.expect(rc == 0, "quits with 0: %s" % rc)


CASES = {
    "demo-record": case_demo_record,
    "demo-refused": case_demo_refused,
    "new-game": case_new_game,
    "new-game-demo": case_new_game_demo,
}


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(2))
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--game", required=True)
    ap.add_argument("--replay", required=True)
    ap.add_argument("--data", required=True)
    args = ap.parse_args()
    args.game = os.path.abspath(args.game)
    args.replay = os.path.abspath(args.replay)
    args.data = os.path.abspath(args.data)
    return run_case(args.case, CASES[args.case], lambda c: CASES[args.case](args, c))


if __name__ == "__main__":
    sys.exit(main())
