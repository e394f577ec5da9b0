#!/usr/bin/python3
"""The Windows program's speed under wine, in Xvfb, with a sound device
(ALSA's file plugin) so the mixer and the tune run as on a player's machine:

- the frame's work: pinchwell-winbench.exe (bench/win32_bench.cpp), each
  pass of the loop less its wait for the frame deadline;
- the processor share of the game while it idles (a key pressed first, as a
  player does, so that the card of the controls does not come) and while
  the crane moves, at 1x, in the window the sizing rule opens on a 1920 x
  1080 screen (1224 x 918, 1.91x, sharp bilinear) and at 3x on a 3840 x
  2160 screen, drawing only what changed and
  drawing every frame whole side by side, from the kernel's account of the
  game's own process, and wine's other processes for the prefix (its
  server, services and desktop) on their own;
- from start to the first frame, with a warm prefix: the wine server
  started by the game itself, and one already running;
- beneath the idle cabinet, what wine costs a program that only keeps the
  game's sound stream open with nothing to play, or only keeps its frame
  deadline, or both, and, to compare, the waveOut stream the game played
  through before: pinchwell-winfloor.exe (bench/win32_floor.cpp).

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


def threads_of(pid):
    """Each thread of the process: its name, its nanoseconds on a processor
    so far (the kernel's run time, finer than its clock ticks) and the
    times it has been woken to run."""
    found = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return found  # the process has ended
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ran, _, woken = f.read().split()[:3]
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that ended meanwhile
        found[int(tid)] = (name, int(ran), int(woken))
    return found


def ran_of(threads):
    """Seconds on a processor of all the threads of one look (threads_of)."""
    return sum(ran for _, ran, _ in threads.values()) / 1e9


def by_thread(pid, before, after, seconds, main="the game's thread"):
    """Share of a core and wake-ups a second of each kind of thread between
    two looks: the game's thread, its sound threads (which name themselves),
    and wine's, by the names wine gives them; those wine leaves unnamed
    (they carry the program's name) are counted together."""
    got = {}
    program = after[pid][0] if pid in after else ""
    for tid, (name, ran, woken) in after.items():
        _, ran0, woken0 = before.get(tid, (name, 0, 0))
        if tid == pid:
            label = main
        elif name != program:
            label = name
        else:
            label = "wine's, unnamed"
        share, wakes = got.get(label, (0.0, 0.0))
        got[label] = (share + (ran - ran0) / 1e9 / seconds, wakes + (woken - woken0) / seconds)
    return got


def thread_table(title, rounds):
    """The rounds of by_thread as a table: medians, busiest first."""
    labels = sorted({l for r in rounds for l in r},
                    key=lambda l: -statistics.median(r.get(l, (0, 0))[0] for r in rounds))
    for label in labels:
        share = statistics.median(r.get(label, (0, 0))[0] for r in rounds)
        wakes = statistics.median(r.get(label, (0, 0))[1] for r in rounds)
        if share >= 0.00005:
            print("| %s | %s | %.2f %% | %.0f |" % (title, label, 100 * share, wakes))
    total = statistics.median(sum(v[0] for v in r.values()) for r in rounds)
    print("| %s | all of them | %.2f %% | |" % (title, 100 * total))


def wine_processes(prefix, game):
    """Wine's own processes for the prefix besides the game: its server,
    and the services, devices and desktop programs it starts (they carry
    the prefix in their environment). A server kept for the session is not
    in the game's session of processes, yet answers every call of it."""
    want = ("WINEPREFIX=%s" % prefix).encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == game:
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if want in f.read().split(b"\0"):
                    found.append(int(name))
        except OSError:
            continue
    return found


def shares(pids, seconds):
    """Each process's share of a core over the seconds (none for one that
    ended meanwhile, whose run time can no longer be read), with the one
    look at its threads before and the one after that the shares come from,
    and the seconds they are apart."""
    before = {p: threads_of(p) for p in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    took = time.monotonic() - t0
    after = {p: threads_of(p) for p in pids}
    share = {p: (ran_of(after[p]) - ran_of(before[p])) / took if after[p] else 0.0
             for p in pids}
    return share, before, after, took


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


def floor(w, a, runs):
    """The floor under the idle cabinet: a program with the game's sound
    stream fed silence, its frame deadline kept, or both, and nothing else;
    and the waveOut stream the game had before, side by side."""
    print("\n== what wine costs a program that does nothing (pinchwell-winfloor.exe)")
    print("| program | thread | share of a core | wake-ups a second |")
    print("| --- | --- | --- | --- |")
    for mode, title in (("sound", "the sound stream"), ("waveout", "the former waveOut stream"),
                        ("pace", "the frame deadline"), ("both", "both")):
        rounds = []
        servers = []
        for _ in range(runs):
            with w.session("floor") as s:
                s.binary = os.path.join(a.windows_build, "pinchwell-winfloor.exe")
                g = s.start(find_window=False, audio=os.path.join(s.tmp, "audio.raw"),
                            args=[mode, "15"])
                time.sleep(3.0)
                others = wine_processes(w.prefix, g.pid)
                share, t0, t1, took = shares([g.pid] + others, 10.0)
                rounds.append(by_thread(g.pid, t0[g.pid], t1[g.pid], took,
                                        main="the main thread"))
                servers.append(sum(share[p] for p in others))
                rc = g.wait(30)
                check(rc == 0, "pinchwell-winfloor.exe %s ended with %s" % (mode, rc))
        thread_table(title, rounds)
        print("| %s | wine's other processes | %.2f %% | |"
              % (title, 100 * statistics.median(servers)))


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
    # the servers here are the measure's own: one the game starts, one kept
    with w.session("first", keep_server=False) as s:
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

    print("== processor share (of one core), only what changed against whole frames")
    # PINCHWELL_WHOLE_FRAMES=1 reaches the program through wine's
    # environment: every frame composed and shown whole, as before
    rows = []
    windows = (("1x", ["--scale", "1"], xsession.SCREEN),
               ("1.91x (1224 x 918, sharp)", [], (1920, 1080)),
               ("3x", ["--scale", "3"], (3840, 2160)))
    threads = {label: [] for label, _, _ in windows}
    for label, scale, screen in windows:
        got = {False: [], True: []}
        for r in range(runs):
            for whole in (False, True):
                with w.session("cpu", screen=screen) as s:
                    env = {"PINCHWELL_WHOLE_FRAMES": "1"} if whole else {}
                    g = s.start(audio=os.path.join(s.tmp, "audio.raw"), args=scale, **env)
                    # a key the game does not read: the cabinet has been touched
                    s.key("shift")
                    time.sleep(2.0)
                    others = wine_processes(w.prefix, g.pid)
                    pids = [g.pid] + others
                    idle, t0, t1, took = shares(pids, 10.0)
                    if not whole:
                        threads[label].append(by_thread(g.pid, t0[g.pid], t1[g.pid], took))
                    s.key("F5")
                    time.sleep(0.3)
                    s.keydown("z")
                    moving = shares(pids, 4.0)[0]
                    s.keyup("z")
                    g.quit(timeout=10)
                server = sum(idle[p] for p in others)
                got[whole].append((idle[g.pid], moving[g.pid], server))
                print("%s round %d %-6s the game idle %5.2f %%, crane moving %5.2f %%; "
                      "wine's other processes idle %5.2f %%"
                      % (label, r + 1, "whole" if whole else "damage", 100 * idle[g.pid],
                         100 * moving[g.pid], 100 * server))
                sys.stdout.flush()
        rows.append((label, got))
    print("| window | idle, only what changed | idle, whole frames | ratio "
          "| crane moving, only what changed | crane moving, whole frames | ratio |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    for label, got in rows:
        med = lambda whole, k: 100 * statistics.median(v[k] for v in got[whole])
        di, wi, dm, wm = med(False, 0), med(True, 0), med(False, 1), med(True, 1)
        print("| %s | %.2f %% | %.2f %% | %.2f | %.2f %% | %.2f %% | %.2f |"
              % (label, di, wi, di / wi if wi else 0, dm, wm, dm / wm if wm else 0))
    for label, got in rows:
        print("Wine's other processes while the cabinet idles at %s: %.2f %%, whole frames %.2f %%"
              % (label, 100 * statistics.median(v[2] for v in got[False]),
                 100 * statistics.median(v[2] for v in got[True])))
    print("\nThe idle cabinet by thread, drawing only what changed (medians of the rounds):")
    print("| window | thread | share of a core | wake-ups a second |")
    print("| --- | --- | --- | --- |")
    for label, _, _ in windows:
        thread_table(label, threads[label])

    floor(w, a, runs)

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
