// The cabinet's pictures, the same on every platform: the screen buffer
// every draw writes into with its own pixel loops (no scaling, no
// filtering), the loaded pictures, and boxes. The system's part is only to
// decode a picture file and to show the finished screen.
#include "core.h"
#include "files.h"
#include "platform.h"

#include <algorithm>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pw::core {
namespace {

Screen screen;
bool front = true;

constexpr int kPictureLimit = 64;  // the game loads four
Picture pictures[kPictureLimit];
int picturecount = 0;

// Every draw ends here: while drawing still goes to the visible screen it
// is shown at once.
void Changed() {
    if (front) ShowScreenNow();
}

// The background is glass over most of the screen, so nearly every pixel
// of it blends, every frame: four pixels at a time where the processor
// allows, by the same exact formula.
void BlendRow(std::uint32_t* dst, const std::uint32_t* src, int n, int step) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i c128 = _mm_set1_epi16(128);
    for (; i + 4 <= n; i += 4) {
        __m128i s;
        if (step > 0) {
            s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        } else {
            s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src - i - 3));
            s = _mm_shuffle_epi32(s, _MM_SHUFFLE(0, 1, 2, 3));
        }
        __m128i a = _mm_and_si128(s, full);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) continue;
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, full)) == 0xFFFF) {
            _mm_storeu_si128(out, _mm_and_si128(s, rgb));
            continue;
        }
        __m128i d = _mm_loadu_si128(out);
        // Per channel, in 16 bits: v = s x a + d x (255 - a) + 128 is at
        // most 65153, and (v + (v >> 8)) >> 8 rounds v / 255 exactly.
        auto half = [&](__m128i s16, __m128i d16) {
            __m128i a16 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
            __m128i v = _mm_add_epi16(_mm_mullo_epi16(s16, a16),
                                      _mm_mullo_epi16(d16, _mm_sub_epi16(c255, a16)));
            v = _mm_add_epi16(v, c128);
            return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
        };
        __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(out, _mm_and_si128(_mm_packus_epi16(lo, hi), rgb));
    }
#endif
    for (; i < n; ++i) {
        std::uint32_t p = *(src + static_cast<std::ptrdiff_t>(i) * step);
        std::uint32_t a = p >> 24;
        if (a == 255) {
            dst[i] = p & 0xFFFFFFu;
        } else if (a != 0) {
            dst[i] = Blend(p, dst[i]);
        }
    }
}

enum class Mode { kCopy, kSkipBlack, kBlend };

// Copies n pixels from src (stepping by step: +1, or -1 when mirrored) to dst.
template <Mode mode>
void BlitRow(std::uint32_t* dst, const std::uint32_t* src, int n, int step) {
    if (mode == Mode::kBlend) {
        BlendRow(dst, src, n, step);
        return;
    }
    for (int i = 0; i < n; ++i, src += step) {
        std::uint32_t s = *src;
        if (mode == Mode::kCopy) {
            dst[i] = s & 0xFFFFFFu;
        } else if (mode == Mode::kSkipBlack) {
            if ((s & 0xFFFFFFu) != 0) dst[i] = s & 0xFFFFFFu;
        }
    }
}

template <Mode mode>
void BlitRows(const Picture& im, int dx0, int dx1, int dy0, int dy1, long long srcx, long long srcy,
              int step) {
    // srcx, srcy: the source pixel drawn at (dx0, dy0).
    int n = dx1 - dx0;
    for (int dy = dy0; dy < dy1; ++dy) {
        const std::uint32_t* src = im.pixels.data() + (srcy + (dy - dy0)) * im.width + srcx;
        std::uint32_t* dst =
            screen.pixels.data() + static_cast<std::size_t>(dy) * screen.width + dx0;
        BlitRow<mode>(dst, src, n, step);
    }
}

}  // namespace

// The rounding division (v + 128 + ((v + 128) >> 8)) >> 8 is exact for
// every v up to 255 x 255; red and blue side by side in one word, then green.
std::uint32_t Blend(std::uint32_t s, std::uint32_t d) {
    std::uint32_t a = s >> 24;
    std::uint32_t na = 255 - a;
    std::uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * na + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t g = ((s >> 8) & 0xFFu) * a + ((d >> 8) & 0xFFu) * na + 0x80u;
    g = ((g + (g >> 8)) >> 8) & 0xFFu;
    return rb | (g << 8);
}

Screen& TheScreen() { return screen; }

bool OpenScreen(int width, int height) {
    try {
        screen.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    screen.width = width;
    screen.height = height;
    front = true;
    return true;
}

void CloseScreen() {
    for (Picture& p : pictures) p = Picture{};
    picturecount = 0;
    screen = Screen{};
    front = true;
}

bool DrawingToFront() { return front; }

unsigned int ScreenPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return 0;
    return screen.pixels[static_cast<std::size_t>(y) * screen.width + x] & 0xFFFFFFu;
}

}  // namespace pw::core

using namespace pw::core;

int SelectBackBuffer(void) {
    front = false;
    return 0;
}

int ClearBackBuffer(void) {
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0u);
    Changed();
    return 0;
}

int LoadImageFile(const char* path) {
    if (path == nullptr || picturecount >= kPictureLimit) return -1;
    static char name[kUtf8Limit];
    DecodeCp932(path, name, sizeof name);
    // Only a regular file, read without waiting, and only a PNG of a size
    // the platform decodes, reaches the decoder.
    std::vector<unsigned char> bytes;
    if (!ReadPicture(name, &bytes)) return -1;
    Picture& im = pictures[picturecount];
    if (!DecodePicture(bytes.data(), bytes.size(), &im)) {
        im = Picture{};
        SayOnce(name, "broken PNG picture");
        return -1;
    }
    im.alpha = PngHasTransparency(bytes.data(), bytes.size());
    return picturecount++;
}

int DrawImageRect(int x, int y, int sx, int sy, int w, int h, int handle, int transparent,
                  int mirror) {
    if (handle < 0 || handle >= picturecount) return -1;
    const Picture& im = pictures[handle];
    if (w <= 0 || h <= 0 || screen.pixels.empty()) return 0;
    // Source column c is drawn at x + (c - sx), or mirrored at
    // x + (sx + w - 1 - c). First the columns and rows the picture has...
    long long c0 = std::max<long long>(sx, 0);
    long long c1 = std::min<long long>(static_cast<long long>(sx) + w, im.width);
    long long r0 = std::max<long long>(sy, 0);
    long long r1 = std::min<long long>(static_cast<long long>(sy) + h, im.height);
    if (c0 >= c1 || r0 >= r1) return 0;
    long long dx0, dx1;
    if (mirror == 0) {
        dx0 = x + (c0 - sx);
        dx1 = x + (c1 - sx);
    } else {
        dx0 = x + (static_cast<long long>(sx) + w - c1);
        dx1 = x + (static_cast<long long>(sx) + w - c0);
    }
    long long dy0 = y + (r0 - sy);
    long long dy1 = y + (r1 - sy);
    // ...then those the screen has.
    long long cx0 = std::max<long long>(dx0, 0), cx1 = std::min<long long>(dx1, screen.width);
    long long cy0 = std::max<long long>(dy0, 0), cy1 = std::min<long long>(dy1, screen.height);
    if (cx0 >= cx1 || cy0 >= cy1) return 0;
    long long srcy = sy + (cy0 - y);
    long long srcx;
    int step;
    if (mirror == 0) {
        srcx = sx + (cx0 - x);
        step = 1;
    } else {
        srcx = static_cast<long long>(sx) + w - 1 - (cx0 - x);
        step = -1;
    }
    int a = static_cast<int>(cx0), b = static_cast<int>(cx1);
    int top = static_cast<int>(cy0), bottom = static_cast<int>(cy1);
    if (transparent == 0) {
        BlitRows<Mode::kCopy>(im, a, b, top, bottom, srcx, srcy, step);
    } else if (im.alpha) {
        BlitRows<Mode::kBlend>(im, a, b, top, bottom, srcx, srcy, step);
    } else {
        BlitRows<Mode::kSkipBlack>(im, a, b, top, bottom, srcx, srcy, step);
    }
    Changed();
    return 0;
}

int DrawFilledBox(int x1, int y1, int x2, int y2, Color color, int fill) {
    if (screen.pixels.empty()) return 0;
    std::uint32_t c = color & 0xFFFFFFu;
    int W = screen.width, H = screen.height;
    auto span = [&](int y, int xa, int xb) {
        if (y < 0 || y >= H) return;
        xa = std::max(xa, 0);
        xb = std::min(xb, W);
        if (xa >= xb) return;
        std::uint32_t* row = screen.pixels.data() + static_cast<std::size_t>(y) * W;
        std::fill(row + xa, row + xb, c);
    };
    if (x1 >= x2 || y1 >= y2) return 0;
    if (fill != 0) {
        for (int y = std::max(y1, 0); y < std::min(y2, H); ++y) span(y, x1, x2);
    } else {
        span(y1, x1, x2);
        span(y2 - 1, x1, x2);
        for (int y = std::max(y1 + 1, 0); y < std::min(y2 - 1, H); ++y) {
            span(y, x1, x1 + 1);
            span(y, x2 - 1, x2);
        }
    }
    Changed();
    return 0;
}
