#!/usr/bin/python3
"""Aims the crane for a test that plays the game by hand: from the seed, or
from a game recorded so far (a demo cut short), the next play that catches
a ball, found by trying plays on pinchwell-replay.

    aim.py next --replay PATH (--tick T | --keys FILE)

prints one line, "PLAY Z X GAIN CLOSE HURRY REST": hold Move (Z) for Z
frames, let go, then (5 frames later) Drop (X) for X frames, let go; wait
CLOSE frames while the claw closes and lifts, hurry the carry home with Tab
held HURRY frames, and let REST frames pass while the claw lets go. GAIN is
the score the replay tool says it wins: a game that has won nothing yet is
aimed at a catch, one that has is played out with plays that lose quickly
(every ball won is a play more). "DONE" when no credit is left: the result
is on its way. Used by the window's, wine's and the
page's cases of the hall of fame, which play the game for real and re-aim
after every play, so that a frame or two lost to a busy machine never
loses the game its score.
"""

import argparse
import subprocess
import sys
import tempfile


def replay(tool, keys_text, crane=True):
    """The replay tool's log of a key script: the balls at its last frame
    and, asked for, the crane as last drawn and the credit left."""
    with tempfile.NamedTemporaryFile("w", suffix=".keys") as f:
        f.write(keys_text)
        f.flush()
        p = subprocess.run([tool, "--keys", f.name, "--end-balls"], capture_output=True,
                           timeout=60)
        if p.returncode == 0 and crane:
            log = subprocess.run([tool, "--keys", f.name], capture_output=True, timeout=60)
            p.stdout += log.stdout
    if p.returncode != 0:
        raise SystemExit("aim.py: the replay tool refused the keys: %s" % p.stderr.decode())
    lines = p.stdout.decode().splitlines()
    balls = [l.split() for l in lines if l.startswith("ball ")][-20:]
    crane = [l.split() for l in lines if l.startswith("DrawImageRect") and l.endswith(" 128 480 2 1 0")]
    # the credit's two LED digits, as last drawn (32 pixels a digit)
    digits = [int(l.split()[3]) // 32 for l in lines
              if l.startswith("DrawImageRect 564 ") or l.startswith("DrawImageRect 596 ")][-2:]
    credit = digits[0] * 10 + digits[1] if len(digits) == 2 else None
    return balls, (int(crane[-1][1]), int(crane[-1][2])) if crane else (0, -320), credit


def won(balls):
    return sum(10000 if b[5] == "1" else 1000 for b in balls if b[8] == "1")


# How long the claw takes: closing and lifting, the carry hurried home,
# letting go; and the same for a play that barely moves it.
CATCH = (340, 220, 130)
MISS = (90, 10, 100)


def play_lines(start, z, x, times=CATCH):
    """One play from frame start: Move held z frames, Drop x frames, the
    carry hurried home, and time for the claw to let go."""
    f = start
    out = ["%d Z" % f]
    f += max(z, 1)
    out.append("%d -" % f)
    f += 5
    out.append("%d X" % f)
    f += max(x, 1)
    out.append("%d -" % f)
    f += times[0]
    out.append("%d Tab" % f)
    f += times[1]
    out.append("%d -" % f)
    return out, f + times[2]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["next"])
    ap.add_argument("--replay", required=True)
    ap.add_argument("--tick", type=int)
    ap.add_argument("--keys")
    a = ap.parse_args()
    if a.keys:
        with open(a.keys) as f:
            lines = [l.strip() for l in f if l.strip() and not l.startswith("#")]
        # what was played so far: the seed and the keys, without any end
        head = [l for l in lines if l.split()[0] in ("tick",) or l.split()[0].isdigit()]
        head = [l for l in head if "Escape" not in l]
    else:
        head = ["tick %d" % a.tick, "2 F5", "4 -", "8 F5", "10 -", "14 F5", "16 -"]
    last = max([int(l.split()[0]) for l in head if l.split()[0].isdigit()] or [0])
    start = last + 12
    base, (cx, cy), credit = replay(a.replay, "\n".join(head + ["%d -" % (start + 2000)]) + "\n")
    if credit == 0:
        print("DONE")
        return 0
    before = won(base)
    best = (0, 1, 1)
    if before > 0:
        print("PLAY 1 1 0 %d %d %d" % MISS)
        return 0
    for b in base:
        if b[8] == "1" or float(b[3]) >= 748:
            continue
        bx, by, w = float(b[2]), float(b[3]), int(b[4])
        for dx in (0, -12, 12, -24, 24):
            for dy in (0, -10, 10):
                # the claw's box: x from cx+8 to cx+116, y from cy+370 to cy+470
                z = int(bx + w / 2 - 62) + dx - cx
                x = int((by + w - 470 + by - 370) / 2) + dy - cy
                if z < 1 or x < 1:
                    continue
                keys, end = play_lines(start, z, x)
                balls, _, _ = replay(a.replay, "\n".join(head + keys + ["%d -" % end]) + "\n",
                                     crane=False)
                gain = won(balls) - before
                if gain > best[0]:
                    best = (gain, z, x)
    times = CATCH if best[0] > 0 else MISS
    print("PLAY %d %d %d %d %d %d" % ((best[1], best[2], best[0]) + times))


if __name__ == "__main__":
    sys.exit(main())
