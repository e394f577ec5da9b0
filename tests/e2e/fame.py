#!/usr/bin/python3
"""The hall of fame and the kept demos in a real X window.

    fame.py CASE --game PATH --replay PATH --data DIR

Each case starts its own Xvfb and ends everything it started. Exit status 0
when every check of the case held, 1 otherwise, with each finding printed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xsession  # noqa: E402
from e2e import run_case, running  # noqa: E402
from xsession import Failure, log  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMOS = os.path.join(ROOT, "tests", "demos")
# The kept demos and what each replays to (tests/kept_demos_test.cpp).
KEPT = [("three-coins-65000", 65000, 16865), ("three-coins-44000", 44000, 12704),
        ("three-coins-31000", 31000, 9130)]

# The panel's chrome edge (platform/core/frame/fame.cpp) and its letters' red.
CHROME = 0xB3BDD1
LIT = 0xFF5A4E


def wait_for(what, test, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.05)
    raise Failure("%s: not within %.1f s" % (what, timeout))


def start(s, xdg, **kw):
    """A game of the session, its lock in the session's own folder and its
    hall of fame in xdg."""
    return s.start(PINCHWELL_TEST_LOCK_DIR=s.runtime, XDG_DATA_HOME=xdg, **kw)


def program(args, xdg, *argv):
    """The program run for one of its commands: (status, stdout, stderr)."""
    env = dict(os.environ, XDG_DATA_HOME=xdg)
    p = subprocess.run([args.game] + list(argv), capture_output=True, timeout=120, env=env,
                       cwd=ROOT)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def aim(args, demo):
    """The next play, from the game recorded so far (tests/demos/aim.py)."""
    p = subprocess.run([sys.executable, os.path.join(DEMOS, "aim.py"), "next", "--replay",
                        args.replay, "--keys", demo], capture_output=True, timeout=120)
    if p.returncode != 0:
        raise Failure("aim.py: %s" % p.stderr.decode())
    words = p.stdout.decode().split()
    if words == ["DONE"]:
        return None
    return [int(w) for w in words[1:]]


def panel(g):
    """Whether the hall of fame's panel is over the cabinet."""
    return g.shot().pixel(69, 33) == CHROME


def lit_in(g, x0, y0, x1, y1):
    shot = g.shot()
    return sum(1 for p in shot.region(x0, y0, x1, y1) if p == LIT)


def case_fame_game(args, c):
    """A whole game played in the window with the keyboard enters the hall
    of fame: three initials from Move, Hurry and Drop, the table shown with
    the entry lit; --scores, --export and --verify say what it is, and
    --play-entry plays it to its end."""
    with xsession.Session(args.game, args.data, "fame-game") as s:
        xdg = os.path.join(s.tmp, "xdg")
        demo = os.path.join(s.tmp, "game.demo")
        g = start(s, xdg, args=["--record", demo])
        running(g)
        for _ in range(3):
            s.key("F5")
            time.sleep(0.2)
        plays = 0
        while True:
            wait_for("the game recorded so far", lambda: os.path.getsize(demo) > 0, 10)
            nxt = aim(args, demo)
            if nxt is None:
                break
            plays += 1
            if plays > 16:
                raise Failure("the game never ended")
            z, x, gain, close, hurry, rest = nxt
            log("      play %d: Move %d, Drop %d frames, to win %d" % (plays, z, x, gain))
            s.hold("z", z / 60.0)
            time.sleep(5 / 60.0)
            s.hold("x", x / 60.0)
            time.sleep(close / 60.0)
            if hurry > 0:
                s.hold("Tab", hurry / 60.0)
            time.sleep(rest / 60.0 + 0.3)
        wait_for("the initials asked", lambda: panel(g), 40)
        c.expect(True, "after %d plays the panel asks for the initials" % plays)
        # Move twice (C), Drop; Hurry back (B), Drop; Move (C), Drop
        for key in ["z", "z", "x", "Tab", "x", "z", "x"]:
            s.key(key)
            time.sleep(0.15)
        lit = wait_for("the table with the entry lit",
                       lambda: max(lit_in(g, 72, 100, 568, 132) - 20, 0), 10) + 20
        c.expect(lit > 20, "the table shows the new entry lit (%d pixels of its row)" % lit)
        s.key("F5")
        wait_for("the table put away by a key", lambda: not panel(g), 10)
        c.expect(True, "a key puts the table away")
        rc = g.quit()
        c.expect(rc == 0, "the game quits with 0: %s" % rc)

        rc, out, err = program(args, xdg, "--scores")
        m = re.search(r"\n 1\. CBC +(\d+)  \d{4}-\d\d-\d\d\n", out)
        c.expect(rc == 0 and m is not None and int(m.group(1)) > 0,
                 "--scores lists the game under CBC: %s %r %r" % (rc, out, err))
        score = int(m.group(1)) if m else 0
        exported = os.path.join(s.tmp, "exported.txt")
        rc, out, err = program(args, xdg, "--export", exported)
        c.expect(rc == 0 and os.path.exists(exported), "--export writes the table: %r" % out)
        text = open(exported).read() if os.path.exists(exported) else ""
        m = re.search(r"entry (\d+) CBC \S+ (\d+)\n", text)
        entry = os.path.join(s.tmp, "entry.demo")
        if m:
            start_at = m.end()
            lines = text[start_at:].split("\n")[:int(m.group(2))]
            with open(entry, "w") as f:
                f.write("\n".join(lines) + "\n")
        rc, out, err = program(args, xdg, "--verify", entry)
        c.expect(rc == 0 and out.endswith(": score %d in %s frames, as it claims\n"
                                          % (score, out.split(" in ")[-1].split(" ")[0])),
                 "--verify on the entry's demo says its score: %s %r %r" % (rc, out, err))
        frames = re.search(r" in (\d+) frames", out)
        # the entry's game played in the window, fast, to its end
        g = start(s, xdg, args=["--play-entry", "1", "--fast"])
        rc = g.wait(120)
        said = open(os.path.join(s.tmp, "game%d.out" % s.games.index(g))).read()
        c.expect(rc == 0 and frames is not None and said.startswith("%s frames in " % frames.group(1)),
                 "--play-entry 1 plays the entry's %s frames: %s %r"
                 % (frames.group(1) if frames else "?", rc, said))


def case_demo_kept(args, c):
    """The kept demos of whole games played in the window to their last
    frame, and proven to their score."""
    with xsession.Session(args.game, args.data, "demo-kept") as s:
        for name, score, frames in KEPT:
            path = os.path.join(DEMOS, name + ".demo")
            g = s.start(args=["--play", path, "--fast"], PINCHWELL_TEST_LOCK_DIR=s.runtime)
            rc = g.wait(120)
            out = open(os.path.join(s.tmp, "game%d.out" % s.games.index(g))).read()
            c.expect(rc == 0 and out.startswith("%d frames in " % frames),
                     "%s plays its %d frames in the window: %s %r" % (name, frames, rc, out))
            rc, out, err = program(args, s.tmp, "--verify", path)
            c.expect(rc == 0 and out == "%s: score %d in %d frames, as it claims\n"
                     % (path, score, frames), "%s proves its score: %s %r" % (name, rc, out))


def case_demo_record_kept(args, c):
    """--record names a good demo: a second copy refused by the first, and a
    copy with no display, leave it as it was; the first copy's own demo is
    whole."""
    with xsession.Session(args.game, args.data, "demo-record-kept") as s:
        kept = os.path.join(s.tmp, "kept.demo")
        shutil.copyfile(os.path.join(DEMOS, "three-coins-31000.demo"), kept)
        good = open(kept).read()
        # no display at all
        env = dict(os.environ, DISPLAY="", WAYLAND_DISPLAY="")
        env.pop("DISPLAY")
        p = subprocess.run([args.game, "--record", kept], capture_output=True, timeout=30, env=env)
        c.expect(p.returncode == 255 and open(kept).read() == good,
                 "without a display it cannot run, and the demo is as it was: %s %r"
                 % (p.returncode, p.stderr.decode()))
        # a first copy recording its own game, a second refused
        mine = os.path.join(s.tmp, "mine.demo")
        first = s.start(args=["--record", mine], PINCHWELL_TEST_LOCK_DIR=s.runtime)
        running(first)
        s.key("F5")
        wait_for("the first copy's coin written", lambda: " F5\n" in open(mine).read(), 10)
        second = s.start(args=["--record", mine], find_window=False,
                         PINCHWELL_TEST_LOCK_DIR=s.runtime)
        rc = second.wait(30)
        c.expect(rc == 255 and "another copy" in second.stderr(),
                 "a second copy is refused: %s %r" % (rc, second.stderr()))
        s.key("F5")
        time.sleep(0.3)
        rc = first.quit()
        text = open(mine, "rb").read()
        c.expect(rc == 0 and b"\0" not in text and text.startswith(b"pinchwell ")
                 and text.count(b" F5\n") == 2 and re.search(rb"\nend \d+ score 0\n$", text),
                 "the first copy's demo is whole, the second copy never touched it: %r" % text[-80:])


CASES = {
    "fame-game": case_fame_game,
    "demo-kept": case_demo_kept,
    "demo-record-kept": case_demo_record_kept,
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--game", required=True)
    ap.add_argument("--replay", required=True)
    ap.add_argument("--data", required=True)
    args = ap.parse_args()
    case = CASES[args.case]
    return run_case(args.case, case, lambda c: case(args, c))


if __name__ == "__main__":
    sys.exit(main())
