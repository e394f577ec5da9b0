#!/usr/bin/env python3
"""The game's software centre listing, as committed:
    metainfo_test.py METAINFO SOURCE_DIR VERSION
passes AppStream's validator with nothing to say, even pedantically; its
newest release is this build's version, on the date of the changelog's entry
for it; and its screenshot has the size of docs/screenshot.png."""
import email.utils
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

metainfo, src, version = sys.argv[1:]
failed = False


def fail(message):
    global failed
    print("FAIL:", message)
    failed = True


# Every note counts, not only errors: appstreamcli exits 0 on infos and
# pedantic notes, which software centres may still act on.
run = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", "--no-color", metainfo],
                     capture_output=True, text=True)
notes = [line for line in (run.stdout + run.stderr).splitlines() if re.match(r"[EWIP]: ", line)]
print((run.stdout + run.stderr).strip())
if run.returncode != 0 or notes:
    fail(f"appstreamcli validate exits {run.returncode} with {len(notes)} notes")

component = ET.parse(metainfo).getroot()

# The changelog's entries open with "pinchwell (VERSION) ..." and end with
# " -- NAME <ADDRESS>  DATE" in the form of RFC 5322.
with open(f"{src}/packaging/changelog", encoding="utf-8") as f:
    changelog = f.read()
entry = re.search(rf"^pinchwell \({re.escape(version)}\).*?^ -- .*?>  (.+)$", changelog, re.M | re.S)
if not entry:
    fail(f"packaging/changelog has no entry for {version}")
releases = component.findall("releases/release")
if not releases:
    fail("the metainfo lists no release")
elif entry:
    date = email.utils.parsedate_to_datetime(entry.group(1)).date().isoformat()
    newest = releases[0].attrib
    print(f"newest release: {newest.get('version')} of {newest.get('date')}; changelog: {version} of {date}")
    if (newest.get("version"), newest.get("date")) != (version, date):
        fail(f"the newest release is not {version} of {date}")

# The size a PNG declares in its header.
with open(f"{src}/docs/screenshot.png", "rb") as f:
    head = f.read(24)
width, height = struct.unpack(">II", head[16:24])
image = component.find("screenshots/screenshot/image")
if image is None:
    fail("the metainfo has no screenshot")
else:
    print(f"screenshot: {image.get('width')}x{image.get('height')}, docs/screenshot.png: {width}x{height}")
    if (image.get("width"), image.get("height")) != (str(width), str(height)):
        fail("the screenshot's size is not docs/screenshot.png's")

if failed:
    sys.exit(1)
print("PASS")
