// The cabinet's pictures, the same on every platform: the screen buffer
// every draw writes into with its own pixel loops (no scaling, no
// filtering), the loaded pictures, and boxes. The system's part is only to
// decode a picture file and to show the finished screen.
#include "core.h"
#include "headless.h"
#include "system.h"
#include "damage.h"
#include "files.h"
#include "platform.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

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

// The pixels of pictures changed since the last frame was composed, by
// picture; more than the room here and every image call draws anew.
struct Changed {
    int handle = -1;
    Rect rect;
};
constexpr int kChangedLimit = 16;
Changed changed[kChangedLimit];
int changedcount = 0;
bool allchanged = false;

// A picture's part still to come: its file, and where it goes.
struct Awaited {
    int handle = -1;
    std::string path;
    int x = 0;
    int y = 0;
};
std::vector<Awaited> awaited;
bool arrivelater = false;
// The part files the system has said came (or never will): a site's files
// stay for the program's life.
std::vector<std::string> settled;
// The parts that came before their picture was loaded (the card of the
// controls loads only when it first comes up), decoded as they came, one
// a frame, so that the picture's load later only copies them into place.
struct Ahead {
    std::string path;  // as Plain gives it
    Picture part;
};
std::vector<Ahead> ahead;

// A path without its leading "./" (or "/"): the same file however the
// game or the system wrote it.
std::string Plain(const std::string& path) {
    std::size_t at = 0;
    for (;;) {
        if (path.compare(at, 2, "./") == 0) {
            at += 2;
        } else if (path.compare(at, 1, "/") == 0) {
            at += 1;
        } else {
            return path.substr(at);
        }
    }
}

bool Settled(const std::string& path) {
    return std::find(settled.begin(), settled.end(), Plain(path)) != settled.end();
}

// The part in the file at path, put into the picture at (x, y); a file
// that is missing, broken or too large for its place is said once.
// The part in the file at path, decoded into part; false (said once) when
// it is missing or broken.
bool DecodePart(const std::string& path, Picture* part) {
    std::vector<unsigned char> bytes;
    if (!ReadPicture(path.c_str(), &bytes)) return false;
    if (!DecodePicture(bytes.data(), bytes.size(), part)) {
        SayOnce(path.c_str(), "broken PNG picture");
        return false;
    }
    return true;
}

void PlacePart(int handle, const std::string& path, int x, int y) {
    const std::string plain = Plain(path);
    auto kept =
        std::find_if(ahead.begin(), ahead.end(), [&](const Ahead& a) { return a.path == plain; });
    Picture decoded;
    if (kept == ahead.end() && !DecodePart(path, &decoded)) return;
    const Picture& part = kept != ahead.end() ? kept->part : decoded;
    Picture& im = pictures[handle];
    if (part.width > im.width - x || part.height > im.height - y) {
        SayOnce(path.c_str(), "a part that does not fit in its picture");
        return;
    }
    for (int row = 0; row < part.height; ++row) {
        const std::uint32_t* from = part.pixels.data() + static_cast<std::size_t>(row) * part.width;
        std::copy(from, from + part.width,
                  im.pixels.data() + static_cast<std::size_t>(y + row) * im.width + x);
    }
    PicturePixelsChanged(handle, Rect{x, y, part.width, part.height});
}

// The picture just decoded is a part of a larger one: the whole, made
// transparent with this part in its place, and its other parts put in
// place or awaited. False when there is no room for the whole.
bool SpreadParts(int handle, const char* path, const PictureParts& parts) {
    Picture& im = pictures[handle];
    // (as its header said, which ReadPictureParts checked against the whole)
    if (std::uint64_t{parts.x} + static_cast<std::uint64_t>(im.width) > parts.width ||
        std::uint64_t{parts.y} + static_cast<std::uint64_t>(im.height) > parts.height)
        return false;
    Picture whole;
    whole.width = static_cast<int>(parts.width);
    whole.height = static_cast<int>(parts.height);
    whole.alpha = im.alpha;
    try {
        whole.pixels.assign(static_cast<std::size_t>(whole.width) * whole.height, 0u);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int row = 0; row < im.height; ++row) {
        const std::uint32_t* from = im.pixels.data() + static_cast<std::size_t>(row) * im.width;
        std::copy(
            from, from + im.width,
            whole.pixels.data() +
                static_cast<std::size_t>(parts.y + static_cast<std::uint32_t>(row)) * whole.width +
                parts.x);
    }
    im = std::move(whole);
    // the later parts lie beside this file
    const std::string name(path);
    const std::string folder = name.substr(0, name.find_last_of('/') + 1);
    for (const PictureParts::Part& part : parts.later) {
        std::string file = folder + part.name;
        int x = static_cast<int>(part.x), y = static_cast<int>(part.y);
        if (!arrivelater || Settled(file)) {
            PlacePart(handle, file, x, y);
            continue;
        }
        awaited.push_back(Awaited{handle, file, x, y});
    }
    return true;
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

Rect WholeScreen() { return Rect{0, 0, screen.width, screen.height}; }

// Where a DrawImageRect lands within clip: the screen columns a to b and
// rows top to bottom, and the source pixel drawn at (a, top). False when
// nothing of it lands there.
struct Placed {
    int a, b, top, bottom;
    long long srcx, srcy;
    int step;
};
bool Place(const int* args, const Rect& clip, Placed* out) {
    const int x = args[0], y = args[1], sx = args[2], sy = args[3], w = args[4], h = args[5];
    const int handle = args[6], mirror = args[8];
    if (handle < 0 || handle >= picturecount || w <= 0 || h <= 0) return false;
    const Picture& im = pictures[handle];
    // Source column c is drawn at x + (c - sx), or mirrored at
    // x + (sx + w - 1 - c). First the columns and rows the picture has...
    long long c0 = std::max<long long>(sx, 0);
    long long c1 = std::min<long long>(static_cast<long long>(sx) + w, im.width);
    long long r0 = std::max<long long>(sy, 0);
    long long r1 = std::min<long long>(static_cast<long long>(sy) + h, im.height);
    if (c0 >= c1 || r0 >= r1) return false;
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
    // ...then those the clip has.
    long long cx0 = std::max<long long>(dx0, clip.x);
    long long cx1 = std::min<long long>(dx1, static_cast<long long>(clip.x) + clip.w);
    long long cy0 = std::max<long long>(dy0, clip.y);
    long long cy1 = std::min<long long>(dy1, static_cast<long long>(clip.y) + clip.h);
    if (cx0 >= cx1 || cy0 >= cy1) return false;
    out->srcy = sy + (cy0 - y);
    if (mirror == 0) {
        out->srcx = sx + (cx0 - x);
        out->step = 1;
    } else {
        out->srcx = static_cast<long long>(sx) + w - 1 - (cx0 - x);
        out->step = -1;
    }
    out->a = static_cast<int>(cx0);
    out->b = static_cast<int>(cx1);
    out->top = static_cast<int>(cy0);
    out->bottom = static_cast<int>(cy1);
    return true;
}

// Draws the call at once (drawing to the visible screen) or keeps it for the
// frame's end.
void Draw(Op op, const int* args, const Rect& bounds) {
    if (bounds.w <= 0 || bounds.h <= 0) return;
    if (front) {
        if (op == Op::kClear) PaintClear(bounds);
        if (op == Op::kImage) PaintImage(args, bounds);
        if (op == Op::kBox) PaintBox(args, bounds);
        ShowScreenNow();
        return;
    }
    Call call;
    call.op = op;
    std::copy(args, args + 9, call.args);
    call.bounds = bounds;
    Record(call, nullptr);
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

Screen& RawScreen() { return screen; }

bool OpenScreen(int width, int height) {
    ForgetCalls();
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
    ForgetCalls();
    for (Picture& p : pictures) p = Picture{};
    picturecount = 0;
    awaited.clear();
    screen = Screen{};
    front = true;
}

bool DrawingToFront() { return front; }

void PicturePixelsChanged(int handle, const Rect& rect) {
    if (changedcount == kChangedLimit) {
        allchanged = true;
        return;
    }
    changed[changedcount++] = Changed{handle, rect};
}

bool DrawsChangedPixels(const Call& call) {
    if (call.op != Op::kImage || (changedcount == 0 && !allchanged)) return false;
    if (allchanged) return true;
    Placed p;
    if (!Place(call.args, WholeScreen(), &p)) return false;
    // the picture's columns and rows the call draws from
    const int n = p.b - p.a;
    const long long c0 = p.step > 0 ? p.srcx : p.srcx - n + 1;
    const Rect from{static_cast<int>(c0), static_cast<int>(p.srcy), n, p.bottom - p.top};
    for (int i = 0; i < changedcount; ++i) {
        const Rect& c = changed[i].rect;
        if (changed[i].handle == call.args[6] && c.x < from.x + from.w && from.x < c.x + c.w &&
            c.y < from.y + from.h && from.y < c.y + c.h)
            return true;
    }
    return false;
}

void ForgetChangedPixels() {
    changedcount = 0;
    allchanged = false;
}

void FilesArriveLater(bool later) { arrivelater = later; }

void PartArrived(const std::string& path) {
    const std::string plain = Plain(path);
    if (Settled(plain)) return;
    settled.push_back(plain);
    bool placed = false;
    for (std::size_t i = 0; i < awaited.size();) {
        if (Plain(awaited[i].path) != plain) {
            ++i;
            continue;
        }
        Awaited a = std::move(awaited[i]);
        awaited.erase(awaited.begin() + static_cast<std::ptrdiff_t>(i));
        PlacePart(a.handle, a.path, a.x, a.y);
        placed = true;
    }
    // no picture loaded yet awaits it: decoded now, in this frame's spare
    // time, rather than all of a picture's parts in the frame that loads it
    Ahead a{plain, Picture{}};
    if (!placed && DecodePart(path, &a.part)) ahead.push_back(std::move(a));
}

void PaintClear(const Rect& clip) {
    for (int y = clip.y; y < clip.y + clip.h; ++y) {
        std::uint32_t* row = screen.pixels.data() + static_cast<std::size_t>(y) * screen.width;
        std::fill(row + clip.x, row + clip.x + clip.w, 0u);
    }
}

Rect ImageBounds(const int* args) {
    Placed p;
    if (!Place(args, WholeScreen(), &p)) return Rect{};
    return Rect{p.a, p.top, p.b - p.a, p.bottom - p.top};
}

void PaintImage(const int* args, const Rect& clip) {
    Placed p;
    if (!Place(args, clip, &p)) return;
    const Picture& im = pictures[args[6]];
    if (args[7] == 0) {
        BlitRows<Mode::kCopy>(im, p.a, p.b, p.top, p.bottom, p.srcx, p.srcy, p.step);
    } else if (im.alpha) {
        BlitRows<Mode::kBlend>(im, p.a, p.b, p.top, p.bottom, p.srcx, p.srcy, p.step);
    } else {
        BlitRows<Mode::kSkipBlack>(im, p.a, p.b, p.top, p.bottom, p.srcx, p.srcy, p.step);
    }
}

// DrawFilledBox's args: x1, y1, x2, y2, colour, fill.
Rect BoxBounds(const int* args) {
    int x0 = std::max(args[0], 0), x1 = std::min(args[2], screen.width);
    int y0 = std::max(args[1], 0), y1 = std::min(args[3], screen.height);
    if (x0 >= x1 || y0 >= y1) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

void PaintBox(const int* args, const Rect& clip) {
    const int x1 = args[0], y1 = args[1], x2 = args[2], y2 = args[3];
    std::uint32_t c = static_cast<std::uint32_t>(args[4]) & 0xFFFFFFu;
    const int left = clip.x, right = clip.x + clip.w, top = clip.y, bottom = clip.y + clip.h;
    auto span = [&](int y, int xa, int xb) {
        if (y < top || y >= bottom) return;
        xa = std::max(xa, left);
        xb = std::min(xb, right);
        if (xa >= xb) return;
        std::uint32_t* row = screen.pixels.data() + static_cast<std::size_t>(y) * screen.width;
        std::fill(row + xa, row + xb, c);
    };
    if (x1 >= x2 || y1 >= y2) return;
    if (args[5] != 0) {
        for (int y = std::max(y1, top); y < std::min(y2, bottom); ++y) span(y, x1, x2);
    } else {
        span(y1, x1, x2);
        span(y2 - 1, x1, x2);
        for (int y = std::max(y1 + 1, top); y < std::min(y2 - 1, bottom); ++y) {
            span(y, x1, x1 + 1);
            span(y, x2 - 1, x2);
        }
    }
}

}  // namespace pw::core

using namespace pw::core;

int SelectBackBuffer(void) {
    if (Headless()) return 0;
    front = false;
    return 0;
}

int ClearBackBuffer(void) {
    if (Headless()) return 0;
    const int none[9] = {};
    Draw(Op::kClear, none, WholeScreen());
    return 0;
}

int LoadImageFile(const char* path) {
    if (Headless()) return HeadlessLoad();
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
    PictureParts parts;
    std::string why = ReadPictureParts(bytes.data(), bytes.size(), &parts);
    if (!why.empty()) {
        // the picture it holds, taken as it is
        SayOnce(name, why);
    } else if (parts.width != 0 && !SpreadParts(picturecount, name, parts)) {
        im = Picture{};
        SayOnce(name, "too large for the memory left, in parts");
        return -1;
    }
    return picturecount++;
}

int DrawImageRect(int x, int y, int sx, int sy, int w, int h, int handle, int transparent,
                  int mirror) {
    if (Headless()) return 0;
    if (handle < 0 || handle >= picturecount) return -1;
    if (w <= 0 || h <= 0 || screen.pixels.empty()) return 0;
    const int args[9] = {x, y, sx, sy, w, h, handle, transparent, mirror};
    Draw(Op::kImage, args, ImageBounds(args));
    return 0;
}

int DrawFilledBox(int x1, int y1, int x2, int y2, Color color, int fill) {
    if (Headless()) return 0;
    if (screen.pixels.empty()) return 0;
    const int args[9] = {x1, y1, x2, y2, static_cast<int>(color & 0xFFFFFFu), fill};
    Draw(Op::kBox, args, BoxBounds(args));
    return 0;
}
