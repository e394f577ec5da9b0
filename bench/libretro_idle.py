#!/usr/bin/env python3
"""The idle cabinet's share of a processor core in Debian's RetroArch, beside
the SDL build's, in one run.

    python3 bench/libretro_idle.py [--cpu N] BUILD_DIR [ROUNDS] [SECONDS]

In one Xvfb (1024 x 768), ROUNDS times in turn: the SDL build at 1x (sound on
SDL's dummy driver), and RetroArch with BUILD_DIR/pinchwell_libretro.so and
no content, paced to the core's 60 frames a second ("Sync to Exact Content
Framerate": Xvfb has no vertical sync to pace it), its sound on the null
driver, its picture through its GL driver (Mesa's software renderer under
Xvfb) in a 640 x 480 window. Each is left to settle, then the processor time
of all its threads (the kernel's per-thread run time,
/proc/PID/task/*/schedstat) is taken over SECONDS while the cabinet stands
idle with the tune playing; for RetroArch also the core's own game thread
("pinchwell game") alone. Prints the medians as shares of one core.
Needs Xvfb and retroarch.

--cpu N keeps each program on processor N alone (as bench/idle_share.py).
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


def free_display():
    for n in range(40, 100):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    sys.exit("no free X display")


def run_time(pid, name=None):
    """Nanoseconds on a processor of the process's threads so far (only
    those of that name, when one is given)."""
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            if name is not None:
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    if f.read().strip() != name:
                        continue
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total


def shares(pid, seconds, names):
    """The share of one core over seconds: of all threads, then of each name."""
    t0 = time.monotonic()
    c0 = [run_time(pid)] + [run_time(pid, n) for n in names]
    time.sleep(seconds)
    t1 = time.monotonic()
    c1 = [run_time(pid)] + [run_time(pid, n) for n in names]
    return [100.0 * (b - a) / ((t1 - t0) * 1e9) for a, b in zip(c0, c1)]


def measure(args, env, seconds, cpu, names=(), settle=3.0):
    pin = None if cpu is None else (lambda: os.sched_setaffinity(0, {cpu}))
    p = subprocess.Popen(args, cwd=ROOT, env=env, preexec_fn=pin, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        if p.poll() is not None:
            sys.exit(f"{args[0]} ended early with status {p.returncode}")
        return shares(p.pid, seconds, names)
    finally:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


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
    core = os.path.join(build, "pinchwell_libretro.so")
    for tool in ("Xvfb", "retroarch"):
        if shutil.which(tool) is None:
            sys.exit(f"needs {tool}")
    for path in (game, core):
        if not os.path.exists(path):
            sys.exit(f"missing {path}")
    tmp = tempfile.mkdtemp(prefix="pinchwell-retro-idle-")
    system = os.path.join(tmp, "system")
    os.makedirs(os.path.join(system, "pinchwell"))
    os.symlink(os.path.join(ROOT, "Data"), os.path.join(system, "pinchwell", "Data"))
    config = os.path.join(tmp, "retroarch.cfg")
    with open(config, "w") as f:
        f.write("\n".join([
            f'system_directory = "{system}"', 'audio_driver = "null"', 'video_driver = "gl"',
            'vrr_runloop_enable = "true"', 'video_windowed_fullscreen = "false"',
            'video_fullscreen = "false"', 'video_window_auto_width_max = "640"',
            'video_window_auto_height_max = "480"', 'video_scale = "1"',
            'config_save_on_exit = "false"', 'menu_driver = "rgui"', 'pause_nonactive = "false"',
        ]) + "\n")
    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sdl, ra, ragame = [], [], []
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"):
                break
            time.sleep(0.1)
        base = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
        base["DISPLAY"] = display
        base["XDG_RUNTIME_DIR"] = tmp
        for r in range(rounds):
            env = dict(base, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy",
                       PINCHWELL_TEST_LOCK_DIR=tmp)
            (s,) = measure([game, "--scale", "1"], env, seconds, cpu)
            env = dict(base, HOME=os.path.join(tmp, "home"))
            a, g = measure(["retroarch", "-c", config, "-L", core], env, seconds, cpu,
                           names=("pinchwell game",))
            sdl.append(s)
            ra.append(a)
            ragame.append(g)
            print(f"round {r + 1}: SDL build {s:.2f} %, RetroArch {a:.2f} % "
                  f"(the core's game thread {g:.2f} %)", flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=10)
        shutil.rmtree(tmp, ignore_errors=True)
    print()
    print("| idle cabinet, 1x, one core = 100 % | SDL build | RetroArch with the core "
          "| of which the core's game thread |")
    print("| --- | --- | --- | --- |")
    print(f"| median of {rounds} rounds of {seconds:.0f} s | {statistics.median(sdl):.2f} % "
          f"| {statistics.median(ra):.2f} % | {statistics.median(ragame):.2f} % |")


if __name__ == "__main__":
    main()
