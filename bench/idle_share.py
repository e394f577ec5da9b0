#!/usr/bin/env python3
"""The processor share of the running game, drawing only what changed against
drawing every frame whole (PINCHWELL_WHOLE_FRAMES=1), side by side in one run.

    python3 bench/idle_share.py [--cpu N] BUILD_DIR [ROUNDS] [SECONDS]

For each window (1x in a 1024 x 768 Xvfb screen; the window the sizing rule
opens on a 1920 x 1080 one, 1224 x 918 at 1.91x, sharp bilinear; 3x in a
3840 x 2160 one) and each way of drawing, in turn, ROUNDS times: starts
BUILD_DIR/pinchwell in an
X11 window (sound on SDL's dummy driver, so SDL's sound thread mixes and the
tune is decoded as on a player's machine), lets it settle, then measures over
SECONDS the processor time of all its threads (the kernel's per-thread run
time, /proc/PID/task/*/schedstat) while the cabinet stands idle with the tune
playing (a key pressed first, as a player does, so that the card of the
controls does not come), and then, after a coin, while Z is held and the
crane moves. Prints
the medians as shares of one core and the ratios of the two ways.
Needs Xvfb and xdotool.

--cpu N keeps the game on processor N alone. Left to move, its threads run
wherever the scheduler puts them; on this machine (a virtual one) an idle
round then cost up to twice what it cost on one processor, and the rounds
scattered.
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNTIME = tempfile.mkdtemp(prefix="pinchwell-share-")  # mode 0700


def free_display():
    for n in range(40, 100):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    sys.exit("no free X display")


def run_time(pid):
    """Nanoseconds on a processor of all the process's threads so far."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total


def share(pid, seconds):
    t0, c0 = time.monotonic(), run_time(pid)
    time.sleep(seconds)
    t1, c1 = time.monotonic(), run_time(pid)
    return 100.0 * (c1 - c0) / ((t1 - t0) * 1e9)


def measure(game, display, scale, whole, seconds, cpu=None):
    # a runtime folder of its own: the one-copy lock of another game running
    # for the same user (a test) must not stop this one
    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
               PINCHWELL_TEST_LOCK_DIR=RUNTIME)
    env.pop("PINCHWELL_WHOLE_FRAMES", None)
    if whole:
        env["PINCHWELL_WHOLE_FRAMES"] = "1"
    xenv = dict(os.environ, DISPLAY=display)
    x = lambda *a: subprocess.run(["xdotool", *a], env=xenv, timeout=20,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pin = None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))
    scaled = ["--scale", str(scale)] if scale else []
    p = subprocess.Popen([game] + scaled, cwd=ROOT, env=env, preexec_fn=pin,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        # the window is there, the pictures are loaded and the loop runs
        x("search", "--sync", "--name", "Pinchwell")
        # a key the game does not read: the cabinet has been touched
        x("key", "shift")
        time.sleep(2.0)
        idle = share(p.pid, seconds)
        x("key", "F5")
        time.sleep(0.5)
        x("keydown", "z")
        moving = share(p.pid, min(seconds, 8.0))  # the crane leaves the screen after ~10 s
        x("keyup", "z")
        x("key", "Escape")
        p.wait(timeout=10)
    finally:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            p.wait(timeout=10)
    err = p.stderr.read().decode(errors="replace").strip()
    if err:
        print(f"  (the game said: {err})", file=sys.stderr)
    return idle, moving


def label(scale):
    return f"{scale}x" if scale else "1.91x (1224 x 918, sharp)"


def main():
    args = sys.argv[1:]
    cpu = None
    if args[:1] == ["--cpu"] and len(args) > 1:
        cpu = int(args[1])
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    rounds = int(args[1]) if len(args) > 1 else 3
    seconds = float(args[2]) if len(args) > 2 else 10.0
    game = os.path.join(build, "pinchwell")
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"needs {tool}")
    if not os.path.exists(game):
        sys.exit(f"missing {game}")
    rows = []
    # scale None: no option, the window the sizing rule opens
    for scale, screen in ((1, "1024x768x24"), (None, "1920x1080x24"), (3, "3840x2160x24")):
        display = free_display()
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(100):
                if os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"):
                    break
                time.sleep(0.1)
            got = {False: [], True: []}
            for r in range(rounds):
                for whole in (False, True):
                    idle, moving = measure(game, display, scale, whole, seconds, cpu)
                    got[whole].append((idle, moving))
                    print(f"{label(scale)} round {r + 1} {'whole' if whole else 'damage'}: "
                          f"idle {idle:.2f} %, crane moving {moving:.2f} %", flush=True)
            rows.append((scale, got))
        finally:
            xvfb.terminate()
            xvfb.wait(timeout=10)
    print()
    print("| window | idle, only what changed | idle, whole frames | ratio "
          "| crane moving, only what changed | crane moving, whole frames | ratio |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    for scale, got in rows:
        med = lambda whole, k: statistics.median(v[k] for v in got[whole])
        di, wi, dm, wm = med(False, 0), med(True, 0), med(False, 1), med(True, 1)
        print(f"| {label(scale)} | {di:.2f} % | {wi:.2f} % | {di / wi:.2f} "
              f"| {dm:.2f} % | {wm:.2f} % | {dm / wm:.2f} |")


if __name__ == "__main__":
    main()
