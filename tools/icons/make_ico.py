#!/usr/bin/python3
"""make_ico.py OUT.ico IN.png...: the Windows icon of the game, made from
the desktop icons (tools/icons/out) at build time. Each picture goes in
whole as a PNG entry, which Windows (Vista and later) and wine read at
every size."""

import struct
import sys


def png_size(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit("make_ico.py: %s is not a PNG picture" % name)
    return struct.unpack(">II", data[16:24])


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_ico.py OUT.ico IN.png...")
    entries = []
    for name in sys.argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        w, h = png_size(data, name)
        if not (1 <= w <= 256 and 1 <= h <= 256):
            sys.exit("make_ico.py: %s is %dx%d; an icon is at most 256x256" % (name, w, h))
        entries.append((w, h, data))
    entries.sort(key=lambda e: e[0])
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for w, h, data in entries:
        # 256 is written as 0; colour count 0, planes 1, 32 bits a pixel
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, data in entries)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
