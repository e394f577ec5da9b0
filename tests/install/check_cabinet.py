#!/usr/bin/python3
"""Is the cabinet on the screen?

check_cabinet.py BG_PNG SHOT_PNG

SHOT_PNG is the game's window, 640 x 480, cut from a screenshot. The game
draws bg.png's top-left 640 x 480 over everything else when it starts, so
wherever that picture is opaque and not dark the window must show light,
and mostly the very colour of the picture (texts, the credit digits and the
guide are drawn over it in a few places). A black window, one drawn without
its pictures, or a different picture fails.

Reads the pixels through ImageMagick's convert (Debian's, /usr/bin/convert)
as raw bytes, so it needs nothing beyond the standard library.
"""
import subprocess
import sys

W, H = 640, 480
STEP = 4           # sample every 4th pixel each way: 19200 points
DARK = 48          # a picture pixel this dark or darker says nothing
BLACK = 24         # a screen pixel this dark or darker is black
CLOSE = 12         # per channel, "the colour of the picture"


def raw(path, fmt, crop):
    args = ["/usr/bin/convert", path]
    if crop:
        args += ["-crop", "%dx%d+0+0" % (W, H), "+repage"]
    args += ["-depth", "8", "%s:-" % fmt]
    return subprocess.run(args, check=True, stdout=subprocess.PIPE).stdout


def main():
    if len(sys.argv) != 3:
        print("usage: check_cabinet.py BG_PNG SHOT_PNG", file=sys.stderr)
        return 2
    bg = raw(sys.argv[1], "rgba", True)
    shot = raw(sys.argv[2], "rgb", False)
    if len(bg) != W * H * 4 or len(shot) != W * H * 3:
        print("check_cabinet: expected %dx%d pictures, got %d and %d bytes"
              % (W, H, len(bg), len(shot)))
        return 1
    sampled = lit = same = 0
    for y in range(0, H, STEP):
        for x in range(0, W, STEP):
            i = (y * W + x) * 4
            r, g, b, a = bg[i], bg[i + 1], bg[i + 2], bg[i + 3]
            if a != 255 or max(r, g, b) <= DARK:
                continue
            sampled += 1
            j = (y * W + x) * 3
            sr, sg, sb = shot[j], shot[j + 1], shot[j + 2]
            if max(sr, sg, sb) > BLACK:
                lit += 1
            if abs(sr - r) <= CLOSE and abs(sg - g) <= CLOSE and abs(sb - b) <= CLOSE:
                same += 1
    print("check_cabinet: %d opaque points of bg.png, %d lit on screen, %d of its colour"
          % (sampled, lit, same))
    if sampled < 1000:
        print("check_cabinet: bg.png has too few opaque points to judge by")
        return 1
    if lit < sampled * 0.98:
        print("check_cabinet: the window is black where the cabinet should be")
        return 1
    if same < sampled * 0.90:
        print("check_cabinet: the window does not show the cabinet's picture")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
