#!/usr/bin/python3
"""What the window tests (tests/e2e) only check the behaviour of, measured:
the time from the start to the first picture in the window, the share of a
core an idle game takes, and how soon and at what cost in CPU the game
ends when its X server goes away. Nothing is asserted; run it alone on a
quiet machine, under the timing lock:

    flock /tmp/pinchwell-timing.lock python3 bench/window_costs.py build/pinchwell [RUNS]
"""

import os
import signal
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import e2e  # noqa: E402
import pictures  # noqa: E402
import xsession  # noqa: E402


def main():
    game = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/pinchwell")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    data = os.path.join(HERE, "..", "Data")
    cab = pictures.Cabinet(data)
    first, idle, ended, cpu = [], [], [], []
    for _ in range(runs):
        with xsession.Session(game, data, "bench") as s:
            g = s.start(find_window=False)
            first.append(e2e.first_content(s, g, timeout=30))
            g.find_window()
            e2e.drawn(g, g.geometry(), cab)
            idle.append(e2e.cpu_share(g, 5.0))
            cpu0, t0 = g.cpu_seconds(), time.monotonic()
            s.kill_x(signal.SIGKILL)
            while os.waitid(os.P_PID, g.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None:
                time.sleep(0.002)
            ended.append(time.monotonic() - t0)
            cpu.append(g.cpu_seconds() - cpu0)
            g.wait(5)

    def show(name, values, unit, scale=1.0):
        print("%-42s median %7.3f %s  (%s)" % (name, statistics.median(values) * scale, unit,
                                             ", ".join("%.3f" % (v * scale) for v in values)))
    show("first picture after the start", first, "s")
    show("idle: share of one core", idle, "%", 100)
    show("X server killed: the game ended after", ended, "s")
    show("X server killed: CPU until the end", cpu, "s")


if __name__ == "__main__":
    main()
