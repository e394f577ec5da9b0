#!/usr/bin/python3
"""The libretro core in Debian's RetroArch, under Xvfb, beside the SDL build.

    retroarch.py CASE --core PATH --game PATH --frame-tool PATH --data DIR --demos DIR

Each case starts its own X server, gives RetroArch a configuration and a
home of its own (the system folder holding pinchwell/Data, no sound
device), and ends everything it started. Exit status 0 when every check of
the case held, 1 otherwise, 77 when RetroArch is not installed.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import pictures  # noqa: E402
import xsession  # noqa: E402
from e2e import run_case  # noqa: E402
from xsession import Failure, log  # noqa: E402

RETROARCH = shutil.which("retroarch")
SKIPPED = 77

# The texts, whose glyphs RetroArch's screenshot and the SDL window share
# but which the comparison leaves aside, and the grabbed ball's read-out.
TEXTS = pictures.TEXT_BOXES + [(0, 40, 80, 60)]


def read_picture(path):
    """A PNG or PPM file's pixels as 0xRRGGBB, through ImageMagick."""
    info = subprocess.run(["convert", path, "-format", "%w %h", "info:"], capture_output=True,
                          timeout=30)
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         timeout=30)
    if info.returncode != 0 or raw.returncode != 0:
        raise Failure("%s cannot be read: %r" % (path, info.stderr + raw.stderr))
    w, h = (int(v) for v in info.stdout.split())
    d = raw.stdout
    return pictures.Shot(w, h, [d[i] << 16 | d[i + 1] << 8 | d[i + 2] for i in range(0, len(d), 3)])


def differences(a, b, leave=()):
    """Pixels that differ, outside the boxes to leave, as (x, y, a, b)."""
    bad = []
    for y in range(480):
        for x in range(640):
            if any(pictures.inside(box, x, y) for box in leave):
                continue
            i = y * 640 + x
            if a.pixels[i] != b.pixels[i]:
                bad.append((x, y, a.pixels[i], b.pixels[i]))
    return bad


def describe(bad):
    return ", ".join("%d,%d 0x%06x/0x%06x" % b for b in bad[:5]) + (" ..." if len(bad) > 5 else "")


class Frontend:
    """RetroArch's own folders for a case: its configuration, its home, and
    a system folder whose pinchwell/Data is the game's (or none)."""

    def __init__(self, session, data):
        self.s = session
        self.root = os.path.join(session.tmp, "retroarch")
        self.home = os.path.join(self.root, "home")
        self.system = os.path.join(self.root, "system")
        for d in (self.home, self.system, os.path.join(self.root, "shots")):
            os.makedirs(d, exist_ok=True)
        if data:
            os.makedirs(os.path.join(self.system, "pinchwell"))
            os.symlink(data, os.path.join(self.system, "pinchwell", "Data"))
        self.config = os.path.join(self.root, "retroarch.cfg")
        with open(self.config, "w") as f:
            f.write("\n".join([
                'system_directory = "%s"' % self.system,
                'screenshot_directory = "%s"' % os.path.join(self.root, "shots"),
                'audio_driver = "null"',
                'video_driver = "gl"',
                # the screenshot is the core's own picture, not the window's
                'video_gpu_screenshot = "false"',
                'config_save_on_exit = "false"',
                'libretro_log_level = "0"',
                'menu_driver = "rgui"',
            ]) + "\n")
        self.runs = 0

    def run(self, args, timeout=120):
        """RetroArch with the core and args; (its status, its log)."""
        self.runs += 1
        logfile = os.path.join(self.root, "run%d.log" % self.runs)
        env = self.s.env(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        with open(logfile, "wb") as out:
            p = subprocess.run([RETROARCH, "-c", self.config, "-v", "-L", self.s.args.core] + args,
                               env=env, stdin=subprocess.DEVNULL, stdout=out,
                               stderr=subprocess.STDOUT, timeout=timeout,
                               preexec_fn=xsession._die_with_parent)
        with open(logfile, "rb") as f:
            return p.returncode, f.read().decode(errors="replace")

    def shot(self, demo, frames):
        """RetroArch's screenshot at the end of the given number of frames."""
        path = os.path.join(self.root, "shots", "at%d.png" % frames)
        rc, text = self.run([demo, "--max-frames=%d" % frames, "--max-frames-ss",
                             "--max-frames-ss-path=%s" % path])
        if rc != 0 or not os.path.isfile(path):
            raise Failure("RetroArch gave no screenshot (status %d): %s" % (rc, text[-2000:]))
        return read_picture(path), text


def ours(args, system, demo, frames, tmp):
    """The suite's own frontend's picture of the same frame."""
    path = os.path.join(tmp, "ours%d.ppm" % frames)
    r = subprocess.run([args.frame_tool, args.core, system, demo, str(frames), path],
                       capture_output=True, timeout=120)
    if r.returncode != 0:
        raise Failure("the frame tool failed: %r" % r.stderr)
    return read_picture(path)


def core_lines(text):
    """What the core said through RetroArch's log."""
    return [l.split("] ", 1)[1] for l in text.splitlines()
            if l.startswith("[libretro ") and "] pinchwell: " in l]


def sdl_at_rest(s, demo, after):
    """The SDL build's window playing the demo at 1x, once it is past the
    given seconds of play and its picture has stopped changing."""
    g = s.start(args=["--play", demo, "--scale", "1"], PINCHWELL_TEST_LOCK_DIR=s.runtime)
    started = g.started
    last = None
    deadline = time.monotonic() + after + 60
    while time.monotonic() < deadline:
        if not g.alive():
            raise Failure("the SDL game ended while its picture was awaited: %r" % g.stderr())
        shot = g.shot()
        if shot.width != 640 or shot.height != 480:
            raise Failure("the SDL window is %dx%d, not 640x480" % (shot.width, shot.height))
        if time.monotonic() - started > after and last is not None and \
                shot.pixels == last.pixels:
            g.kill()
            return shot
        last = shot
        time.sleep(0.5)
    raise Failure("the SDL window's picture did not come to rest")


# ---- the cases ------------------------------------------------------------

def case_screenshot(args, c):
    """RetroArch shows the demo's frames: at a frame of the play the very
    picture the suite's frontend gets, and at rest the SDL build's window,
    pixel for pixel outside the texts."""
    demo = os.path.join(args.demos, "one-catch.demo")
    with xsession.Session(args.game, args.data, "retroarch") as s:
        s.args = args
        ra = Frontend(s, args.data)
        # frame 300: the crane a pixel a frame along its way, so a frame
        # early or late would show
        shot, text = ra.shot(demo, 300)
        c.expect(shot.width == 640 and shot.height == 480,
                 "RetroArch's picture is 640x480: %dx%d" % (shot.width, shot.height))
        c.expect("[INFO] [Content]: Loading content file: \"%s\"" % demo in text,
                 "RetroArch loaded the demo as content")
        mine = ours(args, ra.system, demo, 300, s.tmp)
        bad = differences(shot, mine)
        c.expect(not bad, "frame 300 in RetroArch is the suite's frontend's, texts and all: %d "
                 "pixels apart (%s)" % (len(bad), describe(bad)))
        c.expect(core_lines(text) == [], "the core said nothing: %r" % core_lines(text))

        # the play over, the cabinet at rest from frame 1030 to the demo's
        # end: RetroArch's frame 1200 is the suite's frontend's picture all
        # along that stretch, so it is the SDL window's whichever frame of it
        # the window shows once it has come to rest
        shot, _ = ra.shot(demo, 1200)
        for frame in (1100, 1200, 1300):
            bad = differences(shot, ours(args, ra.system, demo, frame, s.tmp))
            c.expect(not bad, "RetroArch's frame 1200 is the suite's frame %d: %d pixels apart"
                     % (frame, len(bad)))
        window = sdl_at_rest(s, demo, 1200 / 60.0)
        bad = differences(shot, window, TEXTS)
        c.expect(not bad, "frame 1200 in RetroArch is the SDL window's outside the texts: %d "
                 "pixels apart (%s)" % (len(bad), describe(bad)))
        texts = differences(shot, window)
        log("inside the texts, %d pixels apart" % len(texts))
        lit = sum(1 for p in shot.pixels if p)
        c.expect(lit > 200000, "and it is the cabinet, not a black screen: %d pixels lit" % lit)


def case_refused(args, c):
    """A demo that is not one is refused with one line in RetroArch's log
    and RetroArch does not start it; a system folder without Data/ starts
    the cabinet, said once."""
    with xsession.Session(args.game, args.data, "retroarch-refused") as s:
        s.args = args
        ra = Frontend(s, None)
        bad = os.path.join(s.tmp, "bad.demo")
        with open(bad, "w") as f:
            f.write("tick 1\n40 Z\n12 -\n" + "99 Z\n" * 1000)
        rc, text = ra.run([bad, "--max-frames=30"])
        lines = core_lines(text)
        c.expect(rc != 0, "RetroArch does not run it: status %d" % rc)
        c.expect(lines == ["pinchwell: %s: line 3: frame 12 comes after frame 40" % bad],
                 "one line, at its first fault: %r" % lines)
        c.expect("Failed to load content" in text, "RetroArch says the content failed to load")

        shot_path = os.path.join(ra.root, "shots", "bare.png")
        rc, text = ra.run(["--max-frames=120", "--max-frames-ss",
                           "--max-frames-ss-path=%s" % shot_path])
        lines = core_lines(text)
        folder = os.path.join(ra.system, "pinchwell", "Data")
        c.expect(rc == 0 and os.path.isfile(shot_path), "the bare cabinet runs: status %d" % rc)
        c.expect(lines == ["pinchwell: no folder %s: the game looked there for its pictures and "
                           "sounds" % folder], "said once: %r" % lines)


CASES = {
    "screenshot": case_screenshot,
    "refused": case_refused,
}


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(2))
    ap = argparse.ArgumentParser()
    ap.add_argument("case", choices=sorted(CASES))
    ap.add_argument("--core", required=True)
    ap.add_argument("--game", required=True)
    ap.add_argument("--frame-tool", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--demos", required=True)
    args = ap.parse_args()
    if RETROARCH is None:
        log("skip: Debian's retroarch is not installed (tools/deps.sh lists it)")
        return SKIPPED
    for k in ("core", "game", "frame_tool", "data", "demos"):
        setattr(args, k, os.path.abspath(getattr(args, k)))
    return run_case(args.case, CASES[args.case], lambda c: CASES[args.case](args, c))


if __name__ == "__main__":
    sys.exit(main())
