"""Pixels for the window tests: screenshots of the window, the game's
pictures read from Data/, and a model of how the game lays them on screen.

Colours are 0xRRGGBB ints; pictures are lists of 0xAARRGGBB ints, row by row.
"""

import os
import subprocess

CONVERT = "/usr/bin/convert"


class Shot:
    """A screenshot cut to the game window: pixel(x, y) in window coordinates."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels

    def pixel(self, x, y):
        return self.pixels[y * self.width + x]

    def region(self, x0, y0, x1, y1):
        return [self.pixels[y * self.width + x] for y in range(y0, y1) for x in range(x0, x1)]


class Picture:
    """A picture as the game's platform holds it: ARGB pixels, and whether
    the file carries transparency (else pure black is left out)."""

    def __init__(self, width, height, pixels, alpha):
        self.width = width
        self.height = height
        self.pixels = pixels
        self.alpha = alpha


def load_picture(path):
    """Reads an image file through ImageMagick; None when it is missing or
    not an image (the game draws nothing for it then)."""
    if not os.path.isfile(path) or os.path.getsize(path) == 0:
        return None
    try:
        info = subprocess.run([CONVERT, path + "[0]", "-format", "%w %h %A\n", "info:"],
                              capture_output=True, timeout=30)
        raw = subprocess.run([CONVERT, path + "[0]", "-depth", "8", "rgba:-"],
                             capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        return None
    if info.returncode != 0 or raw.returncode != 0:
        return None
    fields = info.stdout.decode().split()
    if len(fields) < 3:
        return None
    w, h = int(fields[0]), int(fields[1])
    alpha = fields[2].lower() not in ("false", "undefined")
    data = raw.stdout
    if len(data) != w * h * 4:
        return None
    pixels = [(data[i + 3] << 24) | (data[i] << 16) | (data[i + 1] << 8) | data[i + 2]
              for i in range(0, len(data), 4)]
    return Picture(w, h, pixels, alpha)


def blend(s, d):
    """The platform's blend of ARGB s over RGB d, rounded."""
    a = s >> 24
    if a == 255:
        return s & 0xFFFFFF
    if a == 0:
        return d
    na = 255 - a
    out = 0
    for shift in (16, 8, 0):
        v = ((s >> shift) & 255) * a + ((d >> shift) & 255) * na
        out |= ((v + 127) // 255) << shift
    return out


class Canvas:
    """A 640 x 480 screen drawn the way the game's platform draws it."""

    def __init__(self, width=640, height=480):
        self.width = width
        self.height = height
        self.pixels = [0] * (width * height)

    def draw(self, pic, x, y, sx, sy, w, h):
        """DrawImageRect with transparency on, no mirror."""
        if pic is None:
            return
        c0, c1 = max(sx, 0), min(sx + w, pic.width)
        r0, r1 = max(sy, 0), min(sy + h, pic.height)
        for r in range(r0, r1):
            dy = y + (r - sy)
            if dy < 0 or dy >= self.height:
                continue
            for c in range(c0, c1):
                dx = x + (c - sx)
                if dx < 0 or dx >= self.width:
                    continue
                s = pic.pixels[r * pic.width + c]
                i = dy * self.width + dx
                if pic.alpha:
                    self.pixels[i] = blend(s, self.pixels[i])
                elif s & 0xFFFFFF:
                    self.pixels[i] = s & 0xFFFFFF


class Cabinet:
    """The pictures of one Data/ folder and what the game makes of them."""

    def __init__(self, data_dir):
        self.data_dir = data_dir
        self.bg = load_picture(os.path.join(data_dir, "bg.png"))
        self.digit = load_picture(os.path.join(data_dir, "digit.png"))
        self.catcher = load_picture(os.path.join(data_dir, "catcher.png"))
        self.ball = load_picture(os.path.join(data_dir, "ball.png"))

    def glass(self, x, y):
        """Whether something under the cabinet picture can show at (x, y)."""
        if self.bg is None or x >= self.bg.width or y >= self.bg.height:
            return True
        p = self.bg.pixels[y * self.bg.width + x]
        return (p >> 24) != 255 if self.bg.alpha else (p & 0xFFFFFF) == 0

    def frame(self, catcherx=0, catchery=-320, credit=0):
        """The screen of a frame without the prize balls, hints and texts:
        crane picture 0, the cabinet, the credit digits."""
        c = Canvas()
        c.draw(self.catcher, catcherx, catchery, 0, 0, 128, 480)
        c.draw(self.bg, 0, 0, 0, 0, 640, 480)
        c.draw(self.digit, 564, 422, (credit // 10) * 32, 0, 32, 32)
        c.draw(self.digit, 596, 422, (credit % 10) * 32, 0, 32, 32)
        return c


# Parts of the screen a model frame does not know: the two texts of the top
# line, the blinking key hints, and where prize balls may lie behind glass.
TEXT_BOXES = [(0, 0, 144, 20), (496, 0, 640, 20)]
HINT_BOXES = [(249, 418, 313, 466), (391, 409, 441, 469)]
BALL_BOX = (215, 202, 655, 420)
# Rows of the crane band, below the texts: at the start the crane's bottom
# 160 rows are on screen and no prize ball reaches that high.
CRANE_ROWS = (24, 160)
CREDIT_CELLS = (564, 422, 628, 454)


def unscale(shot, left, top, n, width=640, height=480):
    """The picture shown at n x n from (left, top) of the shot, one pixel a
    block, and the blocks that are not all of one colour, as (x, y)."""
    pixels = [0] * (width * height)
    mixed = []
    sw = shot.width
    src = shot.pixels
    for y in range(height):
        base = (top + y * n) * sw + left
        for x in range(width):
            i = base + x * n
            c = src[i]
            pixels[y * width + x] = c
            for dy in range(n):
                row = i + dy * sw
                if src[row:row + n] != [c] * n:
                    mixed.append((x, y))
                    break
    return Shot(width, height, pixels), mixed


def _spans(n, size):
    """For each of n window pixels across size game pixels (n >= size): the
    game pixel it starts in, and whether it runs on into the next."""
    out = []
    for i in range(n):
        first = i * size // n
        cross = (i + 1) * size > (first + 1) * n and first + 1 < size
        out.append((first, cross))
    return out


def sharp_faults(shot, left, top, w, h, canvas, mask, tolerance=2, step=1, width=640,
                 height=480):
    """The picture shown over (left, top, w, h) of the shot at any factor of
    at least 1, against the model canvas (width x height): where a window
    pixel lies wholly within one game pixel it has that pixel's colour;
    where it lies across an edge its colour lies between those of the game
    pixels there, channel by channel (the one blended pixel of sharp
    bilinear), each within the tolerance. Game pixels the mask does not
    know are skipped. step > 1 looks at every step-th row and column only.
    Returns the faults as (x, y, got, want) and how many edge pixels were
    blended (strictly between two colours)."""
    cols = _spans(w, width)
    rows = _spans(h, height)
    model = canvas.pixels
    src = shot.pixels
    sw = shot.width
    bad = []
    blended = 0
    for wy in range(0, h, step):
        gy, crossy = rows[wy]
        base = (top + wy) * sw + left
        for wx in range(0, w, step):
            gx, crossx = cols[wx]
            got = src[base + wx]
            idx = [gy * width + gx]
            if crossx:
                idx.append(gy * width + gx + 1)
            if crossy:
                idx += [i + width for i in idx]
            if any(mask[i] for i in idx):
                continue
            if len(idx) == 1:
                want = model[idx[0]]
                if got != want and channel_diff(got, want) > tolerance:
                    bad.append((wx, wy, got, want))
                continue
            strictly = False
            for shift in (16, 8, 0):
                vals = [(model[i] >> shift) & 255 for i in idx]
                v = (got >> shift) & 255
                if v < min(vals) - tolerance or v > max(vals) + tolerance:
                    bad.append((wx, wy, got, model[idx[0]]))
                    break
                strictly = strictly or min(vals) < v < max(vals)
            else:
                blended += strictly
    return bad, blended


def lit_outside(shot, box):
    """How many pixels outside box (x0, y0, x1, y1) are not black."""
    x0, y0, x1, y1 = box
    n = 0
    for y in range(shot.height):
        row = shot.pixels[y * shot.width:(y + 1) * shot.width]
        if y < y0 or y >= y1:
            n += sum(1 for p in row if p)
        else:
            n += sum(1 for p in row[:x0] if p) + sum(1 for p in row[x1:] if p)
    return n


def inside(box, x, y):
    return box[0] <= x < box[2] and box[1] <= y < box[3]


def unknown_mask(cabinet, extra=()):
    """Pixels a model frame cannot predict: True where to skip."""
    mask = [False] * (640 * 480)
    for box in TEXT_BOXES + HINT_BOXES + list(extra):
        for y in range(box[1], box[3]):
            for x in range(box[0], min(box[2], 640)):
                mask[y * 640 + x] = True
    for y in range(BALL_BOX[1], BALL_BOX[3]):
        for x in range(BALL_BOX[0], min(BALL_BOX[2], 640)):
            if cabinet.glass(x, y):
                mask[y * 640 + x] = True
    return mask


def channel_diff(a, b):
    return max(abs(((a >> s) & 255) - ((b >> s) & 255)) for s in (16, 8, 0))


def compare(shot, canvas, mask, tolerance=2):
    """Pixels that differ from the model by more than the tolerance in any
    colour, as a list of (x, y, got, want)."""
    bad = []
    for y in range(480):
        for x in range(640):
            i = y * 640 + x
            if mask[i]:
                continue
            got, want = shot.pixels[i], canvas.pixels[i]
            if got != want and channel_diff(got, want) > tolerance:
                bad.append((x, y, got, want))
    return bad


def locate_crane(shot, cabinet, lo, hi, catchery=-320):
    """Finds the crane's x in the screenshot's crane band by matching model
    frames with the crane at lo..hi. Returns (best x, its mean error a pixel
    over the band, how many band pixels the crane changes there, the mean
    error of the best x more than 2 pixels away)."""
    y0, y1 = CRANE_ROWS
    empty = Canvas()
    empty.draw(cabinet.bg, 0, 0, 0, 0, 640, 480)
    base = empty.pixels
    pixels = shot.pixels

    def err(a, b):
        return (abs((a >> 16) - (b >> 16)) + abs(((a >> 8) & 255) - ((b >> 8) & 255))
                + abs((a & 255) - (b & 255)))

    # Error of the crane-less model per column, to count outside the crane.
    colerr = [0] * 640
    for y in range(y0, y1):
        for x in range(640):
            colerr[x] += err(pixels[y * 640 + x], base[y * 640 + x])
    total = sum(colerr)
    # The crane over black, row by row of the band: the same wherever it is.
    cat = cabinet.catcher
    under = []
    for y in range(y0, y1):
        r = y - catchery
        row = []
        for c in range(128):
            if cat is None or r < 0 or r >= cat.height or c >= cat.width:
                row.append(None)
                continue
            s = cat.pixels[r * cat.width + c]
            if cat.alpha:
                row.append(None if s >> 24 == 0 else blend(s, 0))
            else:
                row.append(s & 0xFFFFFF if s & 0xFFFFFF else None)
        under.append(row)
    bg = cabinet.bg
    results = {}
    for cx in range(lo, hi + 1):
        xa, xb = max(cx, 0), min(cx + 128, 640)
        e = total - sum(colerr[xa:xb]) if xa < xb else total
        changed = 0
        for y in range(y0, y1):
            urow = under[y - y0]
            for x in range(xa, xb):
                i = y * 640 + x
                u = urow[x - cx]
                if u is None:
                    m = base[i]
                elif bg is None or x >= bg.width or y >= bg.height:
                    m = u
                else:
                    s = bg.pixels[y * bg.width + x]
                    if bg.alpha:
                        m = blend(s, u)
                    else:
                        m = s & 0xFFFFFF if s & 0xFFFFFF else u
                if m != base[i]:
                    changed += 1
                e += err(pixels[i], m)
        results[cx] = (e, changed)
    npix = (y1 - y0) * 640
    best = min(results, key=lambda k: results[k][0])
    others = [results[k][0] for k in results if abs(k - best) > 2]
    runner = min(others) / npix if others else float("inf")
    return best, results[best][0] / npix, results[best][1], runner
