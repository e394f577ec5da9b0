#!/usr/bin/python3
"""One demo, both systems: a game recorded on Linux plays under wine, and
one recorded under wine plays on Linux, to the same frames and the same
final picture, pixel for pixel outside the texts.

    wine_demos.py demo|new-game --windows-build DIR --data DIR --source DIR --prefix DIR
                  --linux-game PATH --replay PATH

It runs in the prefix the wine cases make (wine_prefix).
"""

import argparse
import os
import re
import shutil
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)

import e2e  # noqa: E402
import pictures  # noqa: E402
import xsession  # noqa: E402
from demos import masked, replay, still_picture, stdout_of  # noqa: E402
import fame  # noqa: E402
from wine_e2e import Wine, WineSession, own_stderr  # noqa: E402
from xsession import check, log  # noqa: E402

def on(s, path):
    """The path as the program started in session s names it: under wine
    the Linux file system is drive Z:."""
    return "Z:" + path.replace("/", "\\") if isinstance(s, WineSession) else path


def lock(s):
    """The Linux game's one-copy lock in its session's own folder."""
    return {} if isinstance(s, WineSession) else {"PINCHWELL_TEST_LOCK_DIR": s.runtime}


def record(s, demo, quit):
    """A game of one coin played into demo: the crane moved, the claw
    lowered, the play left to end; (its end frame, its lines)."""
    g = s.start(args=["--record", on(s, demo)], **lock(s))
    time.sleep(1.0)
    s.key("F5")
    time.sleep(0.3)
    s.hold("z", 0.7)
    time.sleep(0.3)
    s.hold("x", 1.2)
    # the claw closes, lifts, carries and lets go: the play is over in
    # about four seconds, and the cabinet stands still
    time.sleep(7.0)
    rc = quit(g)
    check(rc == 0, "the recording game quits with 0: %s" % rc)
    lines = open(demo).read().splitlines()
    check(len(lines) > 4 and lines[0].startswith("pinchwell ") and lines[2].startswith("tick ")
          and lines[-2].endswith(" Escape") and lines[-1].startswith("end "),
          "a whole demo, with what it was played with and what it came to: %r" % lines)
    return int(lines[-2].split()[0]), lines


def held(demo, lines, end):
    """The same game, going on untouched for another twenty seconds."""
    path = demo + ".held"
    with open(path, "w") as f:
        f.write("\n".join(lines[:-2] + ["%d -" % (end + 1200)]) + "\n")
    return path


def compare(c, label, a, b):
    mask = masked()
    bad = [(i % 640, i // 640, a.pixels[i], b.pixels[i]) for i in range(640 * 480)
           if not mask[i] and a.pixels[i] != b.pixels[i]]
    c.expect(not bad, "%s: %d pixels compared, %d differ: %s"
             % (label, 640 * 480 - sum(mask), len(bad), e2e.describe_bad(bad)))


def case_demo(w, c, args):
    """A demo recorded on Linux plays under wine, and one recorded under
    wine plays on Linux, to the same frames and the same final picture."""
    with xsession.Session(args.linux_game, args.data, "linux-demo") as ls:
        with w.session("demo") as ws:
            ldemo = os.path.join(ls.tmp, "linux.demo")
            wdemo = os.path.join(ws.tmp, "wine.demo")
            lend, llines = record(ls, ldemo, lambda g: g.quit())
            wend, wlines = record(ws, wdemo, lambda g: g.quit(timeout=10))
            log("recorded %d frames on Linux, %d under wine" % (lend - 1, wend - 1))

            for label, demo, end in (("Linux's demo", ldemo, lend), ("wine's demo", wdemo, wend)):
                frames, pocket = replay(args, demo)
                c.expect(frames == end - 1 and "=200" in (pocket or ""),
                         "%s: pinchwell-replay runs its %d frames with the coin taken: %d %r"
                         % (label, end - 1, frames, pocket))
                for side, s, timeout in (("Linux", ls, 60), ("wine", ws, 120)):
                    g = s.start(args=["--play", on(s, demo), "--fast"], find_window=False,
                                **lock(s))
                    rc = g.wait(timeout)
                    out = stdout_of(s, g).replace("\r\n", "\n")
                    c.expect(rc == 0 and out.startswith("%d frames in " % (end - 1)),
                             "%s played %s fast: the same %d frames: %s %r"
                             % (label, side, end - 1, rc, out))

                # the same game at its pace, held on past its end, on both
                longer = held(demo, llines if demo == ldemo else wlines, end)
                shots = {}
                for side, s, timeout in (("Linux", ls, 5), ("wine", ws, 20)):
                    g = s.start(args=["--play", on(s, longer)], **lock(s))
                    since = time.monotonic()
                    shots[side] = still_picture(g, since, end / 60.0)
                    rc = g.quit(timeout=10)
                    c.expect(rc == 0, "%s played on %s quits with 0: %s" % (label, side, rc))
                    if side == "wine":
                        c.expect(own_stderr(g) == [], "nothing said under wine: %r"
                                 % own_stderr(g))
                compare(c, "%s's last picture, Linux against wine" % label,
                        shots["Linux"], shots["wine"])


def case_new_game(w, c, args):
    """F2 held a second under wine: a fresh cabinet in the same window."""
    cab = pictures.Cabinet(args.data)
    with w.session("new-game") as s:
        g = s.start()
        window = g.window
        time.sleep(1.5)
        fresh = g.shot().region(*pictures.CREDIT_CELLS)
        s.key("F5")
        wait = time.monotonic() + 5
        while g.shot().region(*pictures.CREDIT_CELLS) == fresh and time.monotonic() < wait:
            time.sleep(0.1)
        if cab.digit is not None:
            c.expect(g.shot().region(*pictures.CREDIT_CELLS) != fresh, "a coin lights the credit")
        s.hold("F2", 1.8)
        wait = time.monotonic() + 10
        while g.shot().region(*pictures.CREDIT_CELLS) != fresh and time.monotonic() < wait:
            time.sleep(0.1)
        c.expect(g.shot().region(*pictures.CREDIT_CELLS) == fresh, "F2 held: no credit again")
        c.expect(g.alive() and g.look_for_window() == window, "the same program and window")
        rc = g.quit(timeout=10)
        c.expect(rc == 0 and own_stderr(g) == [], "quits with 0, nothing said: %s %r"
                 % (rc, own_stderr(g)))


class LinuxGame:
    """The Linux program, for fame.program."""

    def __init__(self, args):
        self.game = args.linux_game


def case_fame(w, c, args):
    """The hall of fame under wine: the kept demos proven and played to
    their last frame; a table the Linux program exported taken in, listed,
    exported the same and played; a whole game played in the window to an
    entry with its initials, kept in %APPDATA%\\Pinchwell."""
    kept = os.path.join(w.user_dir(), "AppData", "Roaming", "Pinchwell")
    shutil.rmtree(kept, ignore_errors=True)

    with w.session("fame") as s:
        def program(*argv):
            g = s.start(args=list(argv), find_window=False)
            rc = g.wait(120)
            check(rc is not None, "%s did not end within 120 s" % " ".join(argv))
            return rc, stdout_of(s, g).replace("\r\n", "\n"), g.stderr()

        for name, score, frames in fame.KEPT:
            path = os.path.join(fame.DEMOS, name + ".demo")
            rc, out, err = program("--verify", on(s, path))
            c.expect(rc == 0 and out == "%s: score %d in %d frames, as it claims\n"
                     % (on(s, path), score, frames), "%s proven under wine: %s %r %r"
                     % (name, rc, out, own_stderr_text(err)))
            g = s.start(args=["--play", on(s, path), "--fast"], find_window=False)
            rc = g.wait(120)
            out = stdout_of(s, g).replace("\r\n", "\n")
            c.expect(rc == 0 and out.startswith("%d frames in " % frames),
                     "%s plays its %d frames under wine: %s %r" % (name, frames, rc, out))

        # a table made on Linux, carried over
        xdg = os.path.join(s.tmp, "linux-xdg")
        table = os.path.join(s.tmp, "linux.txt")
        text = "pinchwell hall of fame 1\n"
        for name, score, _ in fame.KEPT:
            demo = open(os.path.join(fame.DEMOS, name + ".demo")).read()
            text += "entry %d WIN 2027-01-03 %d\n%s" % (score, demo.count("\n"), demo)
        with open(table, "w") as f:
            f.write(text)
        fame.program(LinuxGame(args), xdg, "--import", table)
        rc, out, err = program("--import", on(s, table))
        c.expect(rc == 0 and out.endswith(": 3 games taken into the hall of fame\n"),
                 "the Linux program's table taken in under wine: %s %r" % (rc, out))
        rc, out, err = program("--scores")
        c.expect(rc == 0 and "\\Pinchwell\\hall-of-fame):\n 1. WIN    65000  2027-01-03\n" in out,
                 "--scores lists it, kept in %%APPDATA%%\\Pinchwell: %r" % out)
        wexport = os.path.join(s.tmp, "wine-export.txt")
        lexport = os.path.join(s.tmp, "linux-export.txt")
        program("--export", on(s, wexport))
        fame.program(LinuxGame(args), xdg, "--export", lexport)
        c.expect(os.path.exists(wexport) and open(wexport, "rb").read() == open(lexport, "rb").read(),
                 "the table exported under wine is the file Linux exports")
        g = s.start(args=["--play-entry", "2", "--fast"], find_window=False)
        rc = g.wait(120)
        out = stdout_of(s, g).replace("\r\n", "\n")
        c.expect(rc == 0 and out.startswith("12704 frames in "),
                 "--play-entry 2 plays the entry of 44000: %s %r" % (rc, out))

        # a whole game in the window, to an entry
        shutil.rmtree(kept, ignore_errors=True)
        demo = os.path.join(s.tmp, "game.demo")
        g = s.start(args=["--record", on(s, demo)])
        fame.wait_for("the game recording", lambda: os.path.exists(demo) and
                      "tick " in open(demo).read(), 30)
        for _ in range(3):
            s.key("F5")
            time.sleep(0.3)
        plays = 0
        while True:
            nxt = fame.aim(args, demo)
            if nxt is None:
                break
            plays += 1
            check(plays <= 16, "the game never ended")
            z, x, gain, close, hurry, rest = nxt
            log("      play %d: Move %d, Drop %d frames, to win %d" % (plays, z, x, gain))
            s.hold("z", z / 60.0)
            time.sleep(5 / 60.0)
            s.hold("x", x / 60.0)
            time.sleep(close / 60.0)
            if hurry > 0:
                s.hold("Tab", hurry / 60.0)
            time.sleep(rest / 60.0 + 0.3)
        fame.wait_for("the initials asked", lambda: fame.panel(g), 60)
        for key in ["z", "x", "z", "x", "z", "x"]:
            s.key(key)
            time.sleep(0.2)
        fame.wait_for("the table with the entry lit",
                      lambda: fame.lit_in(g, 72, 100, 568, 132) > 20, 20)
        c.expect(True, "after %d plays, the initials taken and the table shown lit" % plays)
        s.key("F5")
        rc = g.quit(timeout=10)
        c.expect(rc == 0, "the game quits with 0: %s" % rc)
        rc, out, err = program("--scores")
        c.expect(rc == 0 and re.search(r"\n 1\. BCD +[1-9]\d*  ", out) is not None,
                 "the game is in the hall of fame under BCD: %r" % out)


def own_stderr_text(err):
    return [l for l in err.splitlines() if l.startswith("pinchwell")]


CASES = {"demo": case_demo, "new-game": case_new_game, "fame": case_fame}


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(2))
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--windows-build", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--linux-game", required=True)
    ap.add_argument("--replay", required=True)
    ap.add_argument("--version", help="the version the build gave the program")
    args = ap.parse_args()
    for k in ("windows_build", "data", "source", "prefix", "linux_game", "replay"):
        setattr(args, k, os.path.abspath(getattr(args, k)))
    w = Wine(args)

    def run(c):
        check(os.path.isdir(os.path.join(args.prefix, "drive_c")),
              "no wine prefix at %s (the prefix case makes it)" % args.prefix)
        return CASES[args.case](w, c, args)

    return e2e.run_case(args.case, CASES[args.case], run)


if __name__ == "__main__":
    sys.exit(main())
