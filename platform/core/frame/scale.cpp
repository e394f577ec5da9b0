// The cabinet's 640 x 480 picture on a screen of any size, the same on every
// platform: a whole-number scale, each game pixel an N x N block of exactly
// its colour (never filtered, so the pixel art stays sharp), centred with
// black around it. Only a screen too small for the picture itself gets it
// scaled down, keeping its shape.
#include "core.h"
#include "damage.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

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
    int n = scale > 0 ? scale : StartScale(usablew, usableh, width, height);
    Opening o{width * n, height * n, width, height};
    if (scale == 0 && FitScale(usablew, usableh, width, height) == 0) {
        Rect r = PictureRect(usablew, usableh, width, height);
        if (r.w > 0 && r.h > 0) o = {r.w, r.h, r.w, r.h};
    }
    return o;
}

int FitScale(int areaw, int areah, int width, int height) {
    if (width <= 0 || height <= 0 || areaw <= 0 || areah <= 0) return 0;
    return std::min(areaw / width, areah / height);
}

Rect PictureRect(int areaw, int areah, int width, int height) {
    Rect r;
    int n = FitScale(areaw, areah, width, height);
    if (n >= 1) {
        r.w = width * n;
        r.h = height * n;
    } else if (areaw > 0 && areah > 0 && width > 0 && height > 0) {
        if (static_cast<long long>(areaw) * height <= static_cast<long long>(areah) * width) {
            r.w = areaw;
            r.h = static_cast<int>(static_cast<long long>(areaw) * height / width);
        } else {
            r.h = areah;
            r.w = static_cast<int>(static_cast<long long>(areah) * width / height);
        }
    }
    r.x = (areaw - r.w) / 2;
    r.y = (areah - r.h) / 2;
    return r;
}

Rect ScaledPart(const Screen& screen, const Rect& rect, const Rect& part) {
    if (screen.pixels.empty() || rect.w <= 0 || rect.h <= 0) return Rect{};
    const Rect p = ClipPart(screen, part);
    if (p.w <= 0) return Rect{};
    if (int n = WholeScale(screen, rect); n > 0)
        return Rect{rect.x + p.x * n, rect.y + p.y * n, p.w * n, p.h * n};
    int x0 = FirstAtLeast(p.x, rect.w, screen.width);
    int x1 = FirstAtLeast(p.x + p.w, rect.w, screen.width);
    int y0 = FirstAtLeast(p.y, rect.h, screen.height);
    int y1 = FirstAtLeast(p.y + p.h, rect.h, screen.height);
    if (x0 >= x1 || y0 >= y1) return Rect{};
    return Rect{rect.x + x0, rect.y + y0, x1 - x0, y1 - y0};
}

Rect ShowScaledPart(const Screen& screen, std::uint32_t* dst, int pitch, const Rect& rect,
                    const Rect& part) {
    const Rect out = ScaledPart(screen, rect, part);
    if (out.w <= 0) return out;
    if (int n = WholeScale(screen, rect); n > 0) {
        ShowPart(screen, dst, pitch, rect, n, ClipPart(screen, part));
    } else {
        ShowShrunk(screen, dst, pitch, rect, Rect{out.x - rect.x, out.y - rect.y, out.w, out.h});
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
