#!/usr/bin/python3
"""The window tests' pixel model, for the browser tests: what the desktop
build shows, what a Data/ folder's pictures make of the cabinet, and where
the crane is in a picture of the canvas.

    pixels.py desktop --game PATH --data DIR --out FILE
    pixels.py model --data DIR --out PREFIX
    pixels.py locate --data DIR --shot FILE --lo X --hi X

Pictures travel as raw RGB files, 640 x 480, three bytes a pixel, rows top
to bottom. desktop writes the desktop game's first frame, read from its
window under a private Xvfb; model writes PREFIX.rgb (the cabinet as its
pictures make it, with no prize ball, hint or text) and PREFIX.mask (one
byte a pixel, 1 where a frame's content is not known in advance: the texts,
the blinking hints, and the glass the prize balls lie behind); locate prints
the crane's x and how well it matched, as JSON.
"""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import e2e  # noqa: E402
import pictures  # noqa: E402
import xsession  # noqa: E402

W, H = 640, 480


def write_rgb(path, pixels):
    out = bytearray(W * H * 3)
    for i, p in enumerate(pixels):
        out[3 * i] = (p >> 16) & 255
        out[3 * i + 1] = (p >> 8) & 255
        out[3 * i + 2] = p & 255
    with open(path, "wb") as f:
        f.write(bytes(out))


def read_rgb(path):
    with open(path, "rb") as f:
        raw = f.read()
    if len(raw) != W * H * 3:
        sys.exit("pixels: %s is not a 640 x 480 RGB picture" % path)
    return [(raw[i] << 16) | (raw[i + 1] << 8) | raw[i + 2] for i in range(0, len(raw), 3)]


def desktop(args):
    """The desktop build's first whole frame: the first screenshot that
    matches the model cabinet, as the window tests wait for it."""
    cab = pictures.Cabinet(args.data)
    with xsession.Session(args.game, args.data, "web-desktop") as s:
        g = s.start()
        shot = e2e.drawn(g, g.geometry(), cab)
        g.quit()
    write_rgb(args.out, shot.pixels)


def demo(args):
    """The desktop build's picture once a demo (one that goes on past its
    game's end) is played past --seconds and has come to rest."""
    import demos
    with xsession.Session(args.game, args.data, "web-demo") as s:
        g = s.start(args=["--play", os.path.abspath(args.demo)], PINCHWELL_TEST_LOCK_DIR=s.runtime)
        shot = demos.still_picture(g, time.monotonic(), args.seconds)
        g.quit()
    write_rgb(args.out, shot.pixels)


def model(args):
    cab = pictures.Cabinet(args.data)
    write_rgb(args.out + ".rgb", cab.frame(credit=0).pixels)
    with open(args.out + ".mask", "wb") as f:
        f.write(bytes(1 if m else 0 for m in pictures.unknown_mask(cab)))


def locate(args):
    cab = pictures.Cabinet(args.data)
    shot = pictures.Shot(W, H, read_rgb(args.shot))
    x, err, changed, runner = pictures.locate_crane(shot, cab, args.lo, args.hi)
    print(json.dumps({"x": x, "error": err, "changed": changed, "runner": runner}))


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="what", required=True)
    d = sub.add_parser("desktop")
    d.add_argument("--game", required=True)
    d.add_argument("--data", required=True)
    d.add_argument("--out", required=True)
    dm = sub.add_parser("demo")
    dm.add_argument("--game", required=True)
    dm.add_argument("--data", required=True)
    dm.add_argument("--demo", required=True)
    dm.add_argument("--seconds", type=float, required=True)
    dm.add_argument("--out", required=True)
    m = sub.add_parser("model")
    m.add_argument("--data", required=True)
    m.add_argument("--out", required=True)
    loc = sub.add_parser("locate")
    loc.add_argument("--data", required=True)
    loc.add_argument("--shot", required=True)
    loc.add_argument("--lo", type=int, required=True)
    loc.add_argument("--hi", type=int, required=True)
    args = ap.parse_args()
    {"desktop": desktop, "demo": demo, "model": model, "locate": locate}[args.what](args)


if __name__ == "__main__":
    main()
