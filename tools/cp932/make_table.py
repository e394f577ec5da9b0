#!/usr/bin/python3
"""Writes platform/core/common/cp932_table.inc: every two-byte character of code
page 932 (Shift-JIS as Windows reads it), as the C library's iconv decodes
it. The game's texts and one of its file names are held in this code page,
and every platform decodes them through this one table.

    python3 tools/cp932/make_table.py [OUT]
"""
import ctypes
import ctypes.util
import os
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
cd = libc.iconv_open(b"UTF-32LE", b"CP932")
if cd in (None, ctypes.c_void_p(-1).value):
    sys.exit("make_table: this C library has no CP932 converter")


def decode(data):
    """The one code point the bytes decode to, or 0 when they are not one
    whole character."""
    libc.iconv(cd, None, None, None, None)
    inbuf = ctypes.create_string_buffer(data, len(data))
    out = ctypes.create_string_buffer(16)
    ip = ctypes.c_char_p(ctypes.addressof(inbuf))
    il = ctypes.c_size_t(len(data))
    op = ctypes.c_char_p(ctypes.addressof(out))
    ol = ctypes.c_size_t(16)
    r = libc.iconv(cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op), ctypes.byref(ol))
    if r == ctypes.c_size_t(-1).value or il.value != 0 or 16 - ol.value != 4:
        return 0
    return int.from_bytes(out.raw[:4], "little")


LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = range(0x40, 0xFD)

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "platform", "core", "cp932_table.inc")
lines = ["// Made by tools/cp932/make_table.py: the two-byte characters of code page",
         "// 932, lead bytes 0x81-0x9F and 0xE0-0xFC, trail bytes 0x40-0xFC; 0 where",
         "// the pair is not a character.",
         "// clang-format off"]
for lead in LEADS:
    codes = [decode(bytes((lead, t))) for t in TRAILS]
    lines.append("// 0x%02X" % lead)
    for i in range(0, len(codes), 12):
        lines.append(" ".join("0x%04X," % c for c in codes[i:i + 12]))
lines.append("// clang-format on")
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
