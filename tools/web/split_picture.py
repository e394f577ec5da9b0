#!/usr/bin/python3
"""Cuts one of the game's pictures for the site into the part the cabinet's
first frames draw and the parts that can come after the first frame, the
same pixels exactly, each a PNG made as small as zopflipng makes it.

    split_picture.py plan  --png IN --first X,Y,W,H|none [--most PIXELS]
    split_picture.py split --png IN --first X,Y,W,H|none [--most PIXELS] --out DIR --zopflipng PATH

plan prints the files split writes into DIR, one a line: the picture's own
name first (the first part, carrying the prTs chunk that names the rest:
platform/core/common/files.h), then NAME.partN.png for each later part.
The rest of the picture around the first part is cut into the strips to
its right and left and the bands above and below it, each cut again into
bands of rows of at most --most pixels (64 K by default), so that the
program decodes any one of them within a frame's spare time on a slow
phone. A picture that the first frames do not draw at all (--first none)
travels as the one pixel at its corner, naming the bands of the whole.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # 8-bit grey, RGB, grey and alpha, RGBA


def chunks(png):
    """(type, body) of each chunk."""
    if png[:8] != SIGNATURE:
        raise ValueError("not a PNG")
    at = 8
    while at + 8 <= len(png):
        (length,) = struct.unpack(">I", png[at:at + 4])
        kind = png[at + 4:at + 8]
        yield kind, png[at + 8:at + 8 + length]
        at += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


class Picture:
    def __init__(self, width, height, kind, rows):
        self.width, self.height, self.kind, self.rows = width, height, kind, rows

    @property
    def bpp(self):
        return CHANNELS[self.kind]


def decode(png):
    """The picture's rows, unfiltered; only what Data/ holds (8 bits a
    channel, not interlaced, no palette) is taken."""
    header, data = None, []
    for kind, body in chunks(png):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            data.append(body)
    width, height, depth, kind, _, _, interlace = header
    if depth != 8 or kind not in CHANNELS or interlace != 0:
        raise ValueError("only 8-bit grey, RGB and RGBA pictures without interlacing are cut")
    bpp = CHANNELS[kind]
    stride = width * bpp
    raw = zlib.decompress(b"".join(data))
    rows, prior = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        f, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if f == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif f == 2:
            for i in range(stride):
                line[i] = (line[i] + prior[i]) & 255
        elif f == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prior[i]) >> 1)) & 255
        elif f == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prior[i]
                c = prior[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        elif f != 0:
            raise ValueError(f"row {y} has filter {f}")
        rows.append(bytes(line))
        prior = line
    return Picture(width, height, kind, rows)


def encode(pic, x, y, w, h, extra=b""):
    """The rectangle as a PNG of the picture's own kind, rows unfiltered."""
    bpp = pic.bpp
    raw = b"".join(b"\0" + pic.rows[r][x * bpp:(x + w) * bpp] for r in range(y, y + h))
    header = struct.pack(">IIBBBBB", w, h, 8, pic.kind, 0, 0, 0)
    return (SIGNATURE + chunk(b"IHDR", header) + extra + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def bands(x, y, w, h, most):
    """The rectangle in bands of rows, none over most pixels, as even as can
    be (bands of rows: each row of the game's pictures repeats what lies
    beside it, which deflate finds; columns cut apart came a third larger)."""
    if w <= 0 or h <= 0:
        return []
    count = -(-h // max(1, most // w))
    out, top = [], y
    for i in range(count):
        rows = h // count + (1 if i < h % count else 0)
        out.append((x, top, w, rows))
        top += rows
    return out


def plan(width, height, first, most):
    """The later parts around the first, in the order they are named; for a
    picture that no first frame draws (first None), the whole of it."""
    if first is None:
        return bands(0, 0, width, height, most)
    x, y, w, h = first
    if x < 0 or y < 0 or w <= 0 or h <= 0 or x + w > width or y + h > height:
        raise ValueError(f"the first part {first} is not inside the {width} x {height} picture")
    return (bands(x + w, y, width - x - w, h, most) + bands(0, y, x, h, most) +
            bands(0, 0, width, y, most) + bands(0, y + h, width, height - y - h, most))


def part_name(name, i):
    return f"{os.path.splitext(name)[0]}.part{i + 1}.png"


def transparent(png):
    """The core's rule (files.h, PngHasTransparency): an alpha channel, or tRNS."""
    kinds = dict((k, b) for k, b in chunks(png))
    return kinds[b"IHDR"][9] in (4, 6) or b"tRNS" in kinds


def smallest(png, zopflipng, keep_transparency):
    """zopflipng's copy of the PNG (the same pixels), unless that would change
    whether it counts as transparent."""
    with tempfile.TemporaryDirectory() as d:
        src, dst = os.path.join(d, "in.png"), os.path.join(d, "out.png")
        with open(src, "wb") as f:
            f.write(png)
        subprocess.run([zopflipng, "-y", src, dst], check=True, stdout=subprocess.DEVNULL)
        with open(dst, "rb") as f:
            out = f.read()
    if keep_transparency and transparent(out) != transparent(png):
        return png
    return out if len(out) < len(png) else png


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("what", choices=["plan", "split"])
    ap.add_argument("--png", required=True)
    ap.add_argument("--first", required=True, help="X,Y,W,H, or none")
    ap.add_argument("--most", type=int, default=65536)
    ap.add_argument("--out")
    ap.add_argument("--zopflipng")
    args = ap.parse_args()
    # none: the first frames draw nothing of it, and its first part is the one
    # pixel at its corner (a PNG has at least one)
    first = None if args.first == "none" else tuple(int(v) for v in args.first.split(","))
    name = os.path.basename(args.png)
    with open(args.png, "rb") as f:
        png = f.read()
    width, height = struct.unpack(">II", png[16:24])
    later = plan(width, height, first, args.most)
    if len(later) > 16:
        sys.exit(f"{name}: {len(later)} later parts, more than a picture may have (16)")
    names = [name] + [part_name(name, i) for i in range(len(later))]
    if args.what == "plan":
        print("\n".join(names))
        return
    if not args.out or not args.zopflipng:
        sys.exit("split needs --out and --zopflipng")
    pic = decode(png)
    whole = transparent(png)
    head_rect = first or (0, 0, 1, 1)
    table = struct.pack(">IIII", width, height, head_rect[0], head_rect[1])
    for (x, y, _, _), part in zip(later, names[1:]):
        table += struct.pack(">IIB", x, y, len(part)) + part.encode()
    # the first part: zopflipng keeps no chunk of ours, so the table goes in after
    head = smallest(encode(pic, *head_rect), args.zopflipng, True)
    if transparent(head) != whole:
        sys.exit(f"{name}: its first part would not count as transparent as the picture does")
    ihdr = 8 + 25
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, name), "wb") as f:
        f.write(head[:ihdr] + chunk(b"prTs", table) + head[ihdr:])
    for rect, part in zip(later, names[1:]):
        with open(os.path.join(args.out, part), "wb") as f:
            f.write(smallest(encode(pic, *rect), args.zopflipng, False))


if __name__ == "__main__":
    main()
