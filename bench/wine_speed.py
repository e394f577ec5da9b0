#!/usr/bin/python3
"""The Windows program's speed under wine, in Xvfb, with a sound device
(ALSA's file plugin) so the mixer and the tune run as on a player's machine:

- the frame's work: pinchwell-winbench.exe (bench/win32_bench.cpp), each
  pass of the loop less its wait for the frame deadline;
- the processor share of the game while it idles and while the crane moves,
  from the kernel's account of the game's own process (wineserver apart,
  shown on its own);
- from start to the first frame, with a warm prefix: the wine server
  started by the game itself, and one already running.

    python3 bench/wine_speed.py BUILD_WINDOWS [RUNS]

It keeps a prefix of its own in BUILD_WINDOWS/wine-prefix (made on the
first run, warm on the next ones). Run it under
flock /tmp/pinchwell-timing.lock, alone on the machine.
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "wine"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import wine_e2e  # noqa: E402
import e2e  # noqa: E402
import xsession  # noqa: E402
from xsession import Failure, check  # noqa: E402


class Args:
    pass


def cpu_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def session_members(sid):
    """The processes of a session: the game and the wine server it started."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                text = f.read()
        except OSError:
            continue
        comm = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        if int(fields[3]) == sid:  # field 6 of the line: the session
            found.append((int(name), comm))
    return found


def shares(pids, seconds):
    before = {p: cpu_of(p) for p in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    took = time.monotonic() - t0
    return {p: (cpu_of(p) - before[p]) / took for p in pids}


def first_frame(s, g, timeout=10.0):
    """Seconds from the start to the first frame of the loop: the cabinet's
    bottom bar, black while the loading text shows, is drawn."""
    deadline = g.started + timeout
    geo = None
    while time.monotonic() < deadline:
        check(g.alive(), "the game ended: %r" % g.stderr()[-300:])
        if geo is None:
            if g.look_for_window() is not None:
                geo = g.geometry()
            continue
        t = time.monotonic()
        if any(s.grab(geo[0] + 318, geo[1] + 466, 4, 4).pixels):
            return t - g.started
    raise Failure("no first frame within %.0f s" % timeout)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    a = Args()
    a.windows_build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    a.data = os.path.join(ROOT, "Data")
    a.source = ROOT
    a.prefix = os.path.join(a.windows_build, "wine-prefix")
    a.linux_game = None
    w = wine_e2e.Wine(a)
    if not os.path.isdir(os.path.join(a.prefix, "drive_c")):
        c = e2e.Checks()
        wine_e2e.case_prefix(w, c)
        check(not c.failed, "no prefix")
    # once, so that the prefix and the program are warm
    with w.session("warm") as s:
        g = s.start(audio=os.path.join(s.tmp, "audio.raw"))
        time.sleep(1.0)
        g.quit(timeout=10)
    w.settle()

    print("== start to the first frame (%d runs each, one X server)" % runs)
    with w.session("first") as s:
        for label, persistent in (("the game starts the wine server", False),
                                  ("a wine server already running", True)):
            times = []
            server = None
            if persistent:
                env = dict(os.environ, **w.env())
                server = subprocess.Popen(["wineserver", "-f", "-p"], env=env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(1.0)
                # its services and the desktop process up, as in a session
                # where wine has run before
                g = s.start(audio=os.path.join(s.tmp, "audio.raw"))
                g.quit(timeout=10)
            try:
                for _ in range(runs):
                    g = s.start(find_window=False, audio=os.path.join(s.tmp, "audio.raw"))
                    times.append(first_frame(s, g))
                    g.quit(timeout=10)
                    if not persistent:
                        w.settle()
            finally:
                if server is not None:
                    w.kill_server()
                    server.wait(timeout=30)
            print("%-34s median %.3f s, fastest %.3f s, slowest %.3f s"
                  % (label, statistics.median(times), min(times), max(times)))
            sys.stdout.flush()

    print("== processor share (of one core)")
    with w.session("cpu") as s:
        g = s.start(audio=os.path.join(s.tmp, "audio.raw"))
        time.sleep(2.0)
        members = session_members(g.pid)
        names = dict(members)
        pids = [p for p, _ in members]
        idle = shares(pids, 10.0)
        s.key("F5")
        time.sleep(0.3)
        s.keydown("z")
        moving = shares(pids, 4.0)
        s.keyup("z")
        g.quit(timeout=10)
    for p in pids:
        sys.stdout.flush()
        print("%-16s idle %5.1f %%   crane moving %5.1f %%"
              % (names[p] + (" (the game)" if p == g.pid else ""), 100 * idle[p], 100 * moving[p]))

    print("== the frame's work (pinchwell-winbench.exe)")
    # at 1x, then at 2x and 3x on a screen with room for the whole window
    for scale, screen in ((1, xsession.SCREEN), (2, (3840, 2160)), (3, (3840, 2160))):
        with w.session("bench", screen=screen) as s:
            s.binary = os.path.join(a.windows_build, "pinchwell-winbench.exe")
            g = s.start(cwd=ROOT, find_window=False, audio=os.path.join(s.tmp, "audio.raw"),
                        args=["600", str(scale)])
            rc = g.wait(600)
            with open(g.stderr_path.replace(".err", ".out"), "rb") as f:
                sys.stdout.write(f.read().decode(errors="replace").replace("\r\n", "\n"))
            check(rc == 0, "pinchwell-winbench.exe ended with %s" % rc)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("failed: %s" % e)
        sys.exit(1)
