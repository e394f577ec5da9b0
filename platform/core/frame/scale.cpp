// The cabinet's 640 x 480 picture on a screen of any size, the same on every
// platform (the page's included), by one rule (core.h, PictureRect): as
// large as the room allows, at a whole-number scale where that fills it
// well (each game pixel an N x N block of exactly its colour), otherwise
// "sharp bilinear": each game pixel scaled up by the next whole number by
// nearest neighbour, then smoothly down to the size, so that every game
// pixel is a block of its own colour with at most one blended pixel at each
// of its edges. Only a room too small for the picture itself gets it scaled
// down by nearest neighbour, keeping its shape.
#include "core.h"
#include "damage.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pw::core {
namespace {

std::uint32_t* Row(std::uint32_t* dst, int pitch, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(dst) +
                                            static_cast<std::ptrdiff_t>(y) * pitch);
}

// One screen row widened n times: out gets each of the count pixels n times.
// At 3x and more this writes most of the frame's bytes, four pixels a store
// where the processor allows.
void WidenRow(const std::uint32_t* in, int count, int n, std::uint32_t* out) {
    int i = 0;
#if defined(__SSE2__)
    auto store = [](std::uint32_t* p, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    };
    if (n == 2) {
        for (; i + 4 <= count; i += 4, out += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            store(out, _mm_unpacklo_epi32(v, v));
            store(out + 4, _mm_unpackhi_epi32(v, v));
        }
    } else if (n == 3) {
        for (; i + 4 <= count; i += 4, out += 12) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            store(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
            store(out + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
            store(out + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
        }
    } else if (n >= 4) {
        for (; i < count; ++i, out += n) {
            __m128i v = _mm_set1_epi32(static_cast<int>(in[i]));
            // the last store may overlap the one before it
            for (int k = 0; k + 4 < n; k += 4) store(out + k, v);
            store(out + n - 4, v);
        }
    }
#endif
    for (; i < count; ++i, out += n) std::fill_n(out, n, in[i]);
}

// The part's rows, each widened n times and written n times.
void ShowPart(const Screen& s, std::uint32_t* dst, int pitch, const Rect& r, int n,
              const Rect& part) {
    const std::size_t bytes = static_cast<std::size_t>(part.w) * n * sizeof(std::uint32_t);
    for (int sy = part.y; sy < part.y + part.h; ++sy) {
        const std::uint32_t* in = s.pixels.data() + static_cast<std::size_t>(sy) * s.width + part.x;
        std::uint32_t* first = Row(dst, pitch, r.y + sy * n) + r.x + part.x * n;
        if (n == 1) {
            std::memcpy(first, in, bytes);
            continue;
        }
        WidenRow(in, part.w, n, first);
        for (int k = 1; k < n; ++k)
            std::memcpy(Row(dst, pitch, r.y + sy * n + k) + r.x + part.x * n, first, bytes);
    }
}

// The screen pixel under the middle of pixel i of n across a picture of size.
int Nearest(int i, int n, int size) { return static_cast<int>((2LL * i + 1) * size / (2LL * n)); }

// A screen smaller than the picture: each pixel of the rectangle shows the
// screen pixel under its middle.
// Only the rectangle's pixels within out (in the rectangle's own pixels).
void ShowShrunk(const Screen& s, std::uint32_t* dst, int pitch, const Rect& r, const Rect& out) {
    for (int y = out.y; y < out.y + out.h; ++y) {
        const std::uint32_t* in =
            s.pixels.data() + static_cast<std::size_t>(Nearest(y, r.h, s.height)) * s.width;
        std::uint32_t* row = Row(dst, pitch, r.y + y) + r.x;
        for (int x = out.x; x < out.x + out.w; ++x) row[x] = in[Nearest(x, r.w, s.width)];
    }
}

// The first pixel i of n across whose nearest screen pixel (Nearest) is at
// least at: (2i + 1) x size >= 2 x n x at.
int FirstAtLeast(int at, int n, int size) {
    long long num = 2LL * n * at - size;
    if (num <= 0) return 0;
    long long i = (num + 2LL * size - 1) / (2LL * size);
    return static_cast<int>(std::min<long long>(i, n));
}

// The part within the screen; empty when none of it is.
Rect ClipPart(const Screen& s, const Rect& part) {
    int x0 = std::max(part.x, 0), y0 = std::max(part.y, 0);
    int x1 = std::min(part.x + part.w, s.width), y1 = std::min(part.y + part.h, s.height);
    if (part.w <= 0 || part.h <= 0 || x0 >= x1 || y0 >= y1) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The scale of a rectangle that is exactly n times the screen, else 0.
int WholeScale(const Screen& s, const Rect& r) {
    int n = r.w / s.width;
    return n >= 1 && r.w == s.width * n && r.h == s.height * n ? n : 0;
}

// A rectangle at least the screen's size both ways, at no whole scale: shown
// sharp bilinear.
bool Sharp(const Screen& s, const Rect& r) {
    return r.w >= s.width && r.h >= s.height && WholeScale(s, r) == 0;
}

// ---- sharp bilinear ----------------------------------------------------------
//
// Along one axis, n window pixels show size screen pixels, n > size. The
// picture scaled up by up = ceil(n / size) by nearest neighbour has up x
// size pixels; window pixel i samples it bilinearly at its middle,
// u = (i + 1/2) x up x size / n - 1/2, between the pixels floor(u) and
// floor(u) + 1 of the scaled-up picture, which are screen pixels floor(u) /
// up and (floor(u) + 1) / up. Both are the same screen pixel except where u
// falls within one pixel of a block's edge; as u moves on by up x size / n
// >= 1 from one window pixel to the next, each edge blends at most one.
// The weights are whole 256ths, so every system shows the same pixels.

// Where window pixel i of n takes its colour: screen pixel at, and at + 1
// with the weight t / 256 (t = 0: at alone).
struct Tap {
    int at;
    int t;
};

Tap TapOf(int i, int n, int size) {
    const long long up = (n + size - 1) / size;
    const long long a = (2LL * i + 1) * up * size - n;  // 2n x u, never negative
    const long long k = a / (2LL * n);
    Tap tap{static_cast<int>(k / up), 0};
    const long long next = std::min<long long>((k + 1) / up, size - 1);
    if (next != tap.at) tap.t = static_cast<int>((a % (2LL * n)) * 256 / (2LL * n));
    return tap;
}

// The first window pixel of n whose taps reach screen pixel `at` or beyond:
// with the farther tap (first), or with the nearer one.
int FirstReaching(int at, int n, int size, bool farther) {
    int lo = 0, hi = n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        Tap tap = TapOf(mid, n, size);
        int reach = farther && tap.t != 0 ? tap.at + 1 : tap.at;
        if (reach >= at) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// Every window pixel's taps along one axis, made again only when the
// window's size does change: showing a frame allocates nothing.
struct Taps {
    int n = -1;
    int size = -1;
    std::vector<std::uint16_t> at;
    std::vector<std::uint8_t> t;
    void Make(int count, int of) {
        if (count == n && of == size) return;
        n = count;
        size = of;
        at.resize(static_cast<std::size_t>(count));
        t.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Tap tap = TapOf(i, count, of);
            at[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(tap.at);
            t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(tap.t);
        }
    }
};
Taps across, down;

// a x (256 - t) / 256 + b x t / 256 for each colour, rounded.
inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, unsigned t) {
    const unsigned s = 256 - t;
    std::uint32_t rb = ((a & 0xFF00FFu) * s + (b & 0xFF00FFu) * t + 0x800080u) >> 8;
    std::uint32_t g = ((a & 0xFF00u) * s + (b & 0xFF00u) * t + 0x8000u) >> 8;
    return (rb & 0xFF00FFu) | (g & 0xFF00u);
}

// One screen row as window pixels x0 to x1 of the row.
void SharpRow(const std::uint32_t* in, int x0, int x1, std::uint32_t* out) {
    const std::uint16_t* at = across.at.data();
    const std::uint8_t* t = across.t.data();
    for (int x = x0; x < x1; ++x) {
        const std::uint32_t* p = in + at[x];
        out[x] = t[x] == 0 ? p[0] : Mix(p[0], p[1], t[x]);
    }
}

// out = Mix(a, b, t) for pixels x0 to x1 of two rows, one weight for all:
// four pixels at a time where the processor allows, by the same formula.
void MixRows(const std::uint32_t* a, const std::uint32_t* b, unsigned t, int x0, int x1,
             std::uint32_t* out) {
    int x = x0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(static_cast<short>(t));
    const __m128i wa = _mm_set1_epi16(static_cast<short>(256 - t));
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 4 <= x1; x += 4) {
        __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // per channel in 16 bits: a x (256 - t) + b x t + 128 is at most
        // 255 x 256 + 128, so nothing wraps
        auto mix = [&](__m128i ua, __m128i ub) {
            __m128i v = _mm_add_epi16(_mm_mullo_epi16(ua, wa), _mm_mullo_epi16(ub, wb));
            return _mm_srli_epi16(_mm_add_epi16(v, half), 8);
        };
        __m128i lo = mix(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
        __m128i hi = mix(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < x1; ++x) out[x] = Mix(a[x], b[x], t);
}

// Screen rows across, each made once a showing: the window rows go down the
// screen rows in order, a blended one needing the row below as well.
struct Rows {
    std::vector<std::uint32_t> buf[2];
    std::uint32_t* row[2] = {nullptr, nullptr};  // the upper and the lower row across
    int source[2] = {-1, -1};                    // which screen rows they are
    void Start(int width) {
        for (int i = 0; i < 2; ++i) {
            if (buf[i].size() < static_cast<std::size_t>(width))
                buf[i].resize(static_cast<std::size_t>(width));
            row[i] = buf[i].data();
            source[i] = -1;
        }
    }
    // Screen row sy across as the upper (i = 0) or lower (i = 1) row.
    const std::uint32_t* Get(const Screen& s, int sy, int i, int x0, int x1) {
        if (source[i] != sy) {
            if (source[1 - i] == sy) {
                std::swap(row[0], row[1]);
                std::swap(source[0], source[1]);
            } else {
                SharpRow(s.pixels.data() + static_cast<std::size_t>(sy) * s.width, x0, x1, row[i]);
                source[i] = sy;
            }
        }
        return row[i];
    }
};
Rows rows;

// The window pixels of out (relative to rect) from the screen shown over
// rect: each screen row across once, then each window row that row, or two
// of them mixed.
void ShowSharp(const Screen& s, std::uint32_t* dst, int pitch, const Rect& r, const Rect& out) {
    across.Make(r.w, s.width);
    down.Make(r.h, s.height);
    rows.Start(r.w);
    const int x0 = out.x, x1 = out.x + out.w;
    const std::size_t bytes = static_cast<std::size_t>(out.w) * sizeof(std::uint32_t);
    for (int y = out.y; y < out.y + out.h; ++y) {
        std::uint32_t* row = Row(dst, pitch, r.y + y) + r.x;
        const int sy = down.at[static_cast<std::size_t>(y)];
        const unsigned ty = down.t[static_cast<std::size_t>(y)];
        const std::uint32_t* upper = rows.Get(s, sy, 0, x0, x1);
        if (ty == 0) {
            std::memcpy(row + x0, upper + x0, bytes);
        } else {
            MixRows(upper, rows.Get(s, sy + 1, 1, x0, x1), ty, x0, x1, row);
        }
    }
}

// The greatest common divisor, for the picture's shape.
int Gcd(int a, int b) {
    while (b != 0) {
        int r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The largest rectangle of the picture's shape within the area, its width
// a whole number of grains: of exactly that shape where the shape's
// smallest whole rectangle is small (4 x 3 for 640 x 480), else as near it
// as whole pixels go.
Rect LargestOfShape(int areaw, int areah, int width, int height, int grain) {
    Rect r;
    const int g = Gcd(width, height);
    const long long uw = static_cast<long long>(width / g) * grain;
    const long long uh = static_cast<long long>(height / g) * grain;
    const long long k = std::min(areaw / uw, areah / uh);
    if (width / g <= 64 && height / g <= 64 && k >= 1) {
        r.w = static_cast<int>(k * uw);
        r.h = static_cast<int>(k * uh);
    } else if (static_cast<long long>(areaw) * height <= static_cast<long long>(areah) * width) {
        r.w = areaw;
        r.h = static_cast<int>(static_cast<long long>(areaw) * height / width);
    } else {
        r.h = areah;
        r.w = static_cast<int>(static_cast<long long>(areah) * width / height);
    }
    return r;
}

bool wholeonly = false;
unsigned fitchanges = 0;

}  // namespace

bool WholeScalesOnly() { return wholeonly; }

void SetWholeScalesOnly(bool on) {
    if (on == wholeonly) return;
    wholeonly = on;
    ++fitchanges;
}

unsigned FitChanges() { return fitchanges; }

int StartScale(int usablew, int usableh, int width, int height) {
    if (width <= 0 || height <= 0) return 1;
    int n = 1;
    // width x N <= 0.9 x usable width, height x N <= 0.85 x usable height,
    // in whole numbers
    while (n < kMaxScale && 10LL * width * (n + 1) <= 9LL * usablew &&
           100LL * height * (n + 1) <= 85LL * usableh) {
        ++n;
    }
    return n;
}

Opening WindowOpening(int usablew, int usableh, int scale, int width, int height) {
    if (scale > 0) return Opening{width * scale, height * scale, width, height};
    Opening o{width, height, width, height};
    if (width <= 0 || height <= 0) return o;
    if (WholeScalesOnly()) {
        int n = StartScale(usablew, usableh, width, height);
        o.w = width * n;
        o.h = height * n;
    } else {
        // the rule's picture in 90 % of the usable width and 85 % of its height
        const Rect r = FitPicture(static_cast<int>(9LL * usablew / 10),
                                  static_cast<int>(85LL * usableh / 100), width, height, false, 1);
        if (r.w >= width && r.h >= height) {
            o.w = r.w;
            o.h = r.h;
        }
    }
    if (FitScale(usablew, usableh, width, height) == 0) {
        Rect r = FitPicture(usablew, usableh, width, height, true, 1);
        if (r.w > 0 && r.h > 0) o = {r.w, r.h, r.w, r.h};
    }
    return o;
}

int FitScale(int areaw, int areah, int width, int height) {
    if (width <= 0 || height <= 0 || areaw <= 0 || areah <= 0) return 0;
    return std::min(areaw / width, areah / height);
}

Rect FitPicture(int areaw, int areah, int width, int height, bool whole, int grain) {
    Rect r;
    if (areaw > 0 && areah > 0 && width > 0 && height > 0) {
        const int n = FitScale(areaw, areah, width, height);
        // a whole scale fills the area well when it reaches 90 % of the
        // largest size that fits, across or down
        const bool fills = n >= 1 && (whole || 10LL * n * width >= 9LL * areaw ||
                                      10LL * n * height >= 9LL * areah);
        if (fills) {
            r.w = width * n;
            r.h = height * n;
        } else {
            r = LargestOfShape(areaw, areah, width, height, std::max(grain, 1));
        }
    }
    r.x = (areaw - r.w) / 2;
    r.y = (areah - r.h) / 2;
    return r;
}

Rect PictureRect(int areaw, int areah, int width, int height) {
    return FitPicture(areaw, areah, width, height, WholeScalesOnly(), 1);
}

Rect ScaledPart(const Screen& screen, const Rect& rect, const Rect& part) {
    if (screen.pixels.empty() || rect.w <= 0 || rect.h <= 0) return Rect{};
    const Rect p = ClipPart(screen, part);
    if (p.w <= 0) return Rect{};
    if (int n = WholeScale(screen, rect); n > 0)
        return Rect{rect.x + p.x * n, rect.y + p.y * n, p.w * n, p.h * n};
    int x0, x1, y0, y1;
    if (Sharp(screen, rect)) {
        // every window pixel either of whose taps is in the part: the part
        // grown by the reach of the smooth step
        x0 = FirstReaching(p.x, rect.w, screen.width, true);
        x1 = FirstReaching(p.x + p.w, rect.w, screen.width, false);
        y0 = FirstReaching(p.y, rect.h, screen.height, true);
        y1 = FirstReaching(p.y + p.h, rect.h, screen.height, false);
    } else {
        x0 = FirstAtLeast(p.x, rect.w, screen.width);
        x1 = FirstAtLeast(p.x + p.w, rect.w, screen.width);
        y0 = FirstAtLeast(p.y, rect.h, screen.height);
        y1 = FirstAtLeast(p.y + p.h, rect.h, screen.height);
    }
    if (x0 >= x1 || y0 >= y1) return Rect{};
    return Rect{rect.x + x0, rect.y + y0, x1 - x0, y1 - y0};
}

Rect ShowScaledPart(const Screen& screen, std::uint32_t* dst, int pitch, const Rect& rect,
                    const Rect& part) {
    const Rect out = ScaledPart(screen, rect, part);
    if (out.w <= 0) return out;
    const Rect inside{out.x - rect.x, out.y - rect.y, out.w, out.h};
    if (int n = WholeScale(screen, rect); n > 0) {
        ShowPart(screen, dst, pitch, rect, n, ClipPart(screen, part));
    } else if (Sharp(screen, rect)) {
        ShowSharp(screen, dst, pitch, rect, inside);
    } else {
        ShowShrunk(screen, dst, pitch, rect, inside);
    }
    return out;
}

void ShowScaled(const Screen& screen, std::uint32_t* dst, int pitch, const Rect& rect) {
    ShowScaledPart(screen, dst, pitch, rect, Rect{0, 0, screen.width, screen.height});
}

void ClearAround(std::uint32_t* dst, int pitch, int areaw, int areah, const Rect& rect) {
    int top = std::clamp(rect.y, 0, areah);
    int bottom = std::clamp(rect.y + rect.h, top, areah);
    int left = std::clamp(rect.x, 0, areaw);
    int right = std::clamp(rect.x + rect.w, left, areaw);
    for (int y = 0; y < areah; ++y) {
        std::uint32_t* row = Row(dst, pitch, y);
        if (y < top || y >= bottom) {
            std::fill_n(row, areaw, 0u);
        } else {
            std::fill(row, row + left, 0u);
            std::fill(row + right, row + areaw, 0u);
        }
    }
}

}  // namespace pw::core
