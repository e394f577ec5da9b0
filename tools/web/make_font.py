#!/usr/bin/python3
"""Writes the web build's face: IPAGothic cut down to the characters the
game can draw, as a C++ array the platform rasterises from.

    make_font.py --game DIR --table CP932_TABLE --font TTF --out CPP [--ttf OUT.ttf]

The characters are found in the game's own sources: every string literal in
them, decoded from code page 932 through the core's own table (so the build
and the game can never disagree about a byte), plus printable ASCII for the
numbers the game formats. A text changed in game/ changes the face at the
next build; nothing here lists characters by hand.
"""
import argparse
import glob
import io
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def strip_comments(src):
    """The source with its comments blanked, string and character literals
    kept as they are."""
    out = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if src.startswith("//", i):
            j = src.find("\n", i)
            i = n if j < 0 else j
        elif src.startswith("/*", i):
            j = src.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c in "\"'":
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == "\\" else 1
            out.append(src[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


ESCAPES = {"n": 10, "t": 9, "r": 13, "0": 0, "\\": 92, "\"": 34, "'": 39, "a": 7, "b": 8,
           "f": 12, "v": 11, "?": 63}


def literal_bytes(body):
    """The bytes of one string literal's body, escapes resolved."""
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        else:
            out.append(ESCAPES[e])
            i += 2
    return bytes(out)


def game_strings(src):
    """Every string the source holds, adjacent literals joined as the
    compiler joins them."""
    code = strip_comments(src)
    strings = []
    for group in re.finditer(r'"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*', code):
        parts = re.findall(r'"((?:[^"\\\n]|\\.)*)"', group.group(0))
        strings.append(b"".join(literal_bytes(p) for p in parts))
    return strings


class Cp932:
    """Code page 932 as the core decodes it (platform/core/common/common.cpp)."""

    def __init__(self, table_path):
        with open(table_path) as f:
            text = re.sub(r"//[^\n]*", "", f.read())
        self.table = [int(v, 0) for v in re.findall(r"0x[0-9a-fA-F]+|\d+", text)]
        if len(self.table) != 60 * 189:
            sys.exit("make_font: %s does not hold 60 rows of 189 characters" % table_path)

    def decode(self, data):
        codes = []
        i = 0
        while i < len(data):
            c = data[i]
            nxt = data[i + 1] if i + 1 < len(data) else 0
            i += 1
            if c < 0x80:
                codes.append(c)
            elif 0xA1 <= c <= 0xDF:
                codes.append(0xFF61 + c - 0xA1)
            elif (0x81 <= c <= 0x9F or 0xE0 <= c <= 0xFC) and 0x40 <= nxt <= 0xFC:
                row = c - 0x81 if c <= 0x9F else c - 0xE0 + 31
                code = self.table[row * 189 + nxt - 0x40]
                if code:
                    codes.append(code)
                    i += 1
                else:
                    codes.append(0xFFFD)
            else:
                codes.append(0xFFFD)
        return codes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--table", required=True)
    ap.add_argument("--font", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--ttf")
    args = ap.parse_args()

    cp932 = Cp932(args.table)
    chars = set(range(0x20, 0x7F))
    sources = sorted(glob.glob(os.path.join(args.game, "*.cpp")) +
                     glob.glob(os.path.join(args.game, "*.h")))
    if not sources:
        sys.exit("make_font: no sources in %s" % args.game)
    for path in sources:
        with open(path, encoding="latin-1") as f:
            for s in game_strings(f.read()):
                chars.update(c for c in cp932.decode(s) if c >= 0x20 and c != 0xFFFD)

    font = TTFont(args.font)
    cmap = font.getBestCmap()
    missing = sorted(c for c in chars if c not in cmap)
    if missing:
        sys.exit("make_font: the face lacks " + " ".join("U+%04X" % c for c in missing))
    options = subset.Options()
    options.hinting = False          # stb_truetype does not hint
    options.layout_features = []     # one glyph a character, no shaping
    options.name_IDs = [0, 1, 2]     # the copyright notice stays with the glyphs
    options.notdef_outline = False
    options.drop_tables += ["DSIG", "GSUB", "GPOS", "GDEF", "BASE", "vhea", "vmtx", "gasp"]
    sub = subset.Subsetter(options)
    sub.populate(unicodes=sorted(chars))
    sub.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    data = buf.getvalue()
    if args.ttf:
        with open(args.ttf, "wb") as f:
            f.write(data)

    listed = "".join(chr(c) for c in sorted(chars) if c >= 0x80)
    lines = ["// Made at build time by tools/web/make_font.py: IPAGothic cut down to",
             "// printable ASCII and the characters of the game's texts:",
             "// " + listed,
             "#include <cstddef>",
             "namespace pw::web {",
             "extern const unsigned char kGothic[] = {"]
    for i in range(0, len(data), 16):
        lines.append("    " + ",".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    lines += ["};", "extern const std::size_t kGothicSize = sizeof kGothic;",
              "}  // namespace pw::web", ""]
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    os.replace(tmp, args.out)
    print("make_font: %d characters, %d bytes" % (len(chars), len(data)))


if __name__ == "__main__":
    main()
