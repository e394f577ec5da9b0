// sdl_draw.cpp -- the cabinet's pictures: the screen buffer every draw
// writes into with its own pixel loops (no scaling, no filtering), the
// loaded images, boxes and the 16-pixel Gothic texts.
#include "platform.h"
#include "core.h"
#include "files.h"
#include "sdl_internal.h"
#include "sdl_platform_testing.h"

#include <SDL_image.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pw::sdl {
namespace {

Screen screen;

// ---- images -----------------------------------------------------------

// A loaded picture as 0xAARRGGBB. alpha says whether the file carried
// transparency (an alpha channel or a transparent colour); without it pure
// black is what a transparent draw leaves out.
struct Image {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    bool alpha = false;
};
constexpr int kImageLimit = 64;  // the game loads four
Image images[kImageLimit];
int imagecount = 0;

bool HasTransparency(const SDL_Surface* s) {
    if (SDL_ISPIXELFORMAT_ALPHA(s->format->format)) return true;
    if (SDL_HasColorKey(const_cast<SDL_Surface*>(s))) return true;
    const SDL_Palette* p = s->format->palette;
    if (p != nullptr) {
        for (int i = 0; i < p->ncolors; ++i) {
            if (p->colors[i].a != 255) return true;
        }
    }
    return false;
}

// out = (src x a + dst x (255 - a)) / 255, rounded, for each colour; red
// and blue side by side in one word, then green. The rounding division
// (v + 128 + ((v + 128) >> 8)) >> 8 is exact for every v up to 255 x 255.
inline std::uint32_t Blend(std::uint32_t s, std::uint32_t d) {
    std::uint32_t a = s >> 24;
    std::uint32_t na = 255 - a;
    std::uint32_t rb = (s & 0x00FF00FFu) * a + (d & 0x00FF00FFu) * na + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t g = ((s >> 8) & 0xFFu) * a + ((d >> 8) & 0xFFu) * na + 0x80u;
    g = ((g + (g >> 8)) >> 8) & 0xFFu;
    return rb | (g << 8);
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
void BlitRows(const Image& im, int dx0, int dx1, int dy0, int dy1, long long srcx, long long srcy,
              int step) {
    // srcx, srcy: the source pixel drawn at (dx0, dy0).
    int n = dx1 - dx0;
    for (int dy = dy0; dy < dy1; ++dy) {
        const std::uint32_t* src =
            im.pixels.data() + (srcy + (dy - dy0)) * im.width + srcx;
        std::uint32_t* dst = screen.pixels.data() + static_cast<std::size_t>(dy) * screen.width + dx0;
        BlitRow<mode>(dst, src, n, step);
    }
}

// ---- text -------------------------------------------------------------

// One glyph as drawn: which pixels of its cell are set, and those of the
// one-pixel edge around it. Rendered once, on first use.
struct Glyph {
    int left = 0;  // cell column 0, relative to the pen
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<std::uint8_t> ink;   // width x height
    std::vector<std::uint8_t> edge;  // (width + 2) x (height + 2), from (left - 1, -1)
    // The masks as runs of set pixels, row by row: drawing a glyph is then a
    // few fills instead of a test per pixel.
    struct Span {
        std::uint16_t y, x0, x1;
    };
    std::vector<Span> inkspans, edgespans;
};

void MakeSpans(const std::vector<std::uint8_t>& mask, int w, int h,
               std::vector<Glyph::Span>* out) {
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* m = mask.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w;) {
            if (!m[x]) {
                ++x;
                continue;
            }
            int x0 = x;
            while (x < w && m[x]) ++x;
            out->push_back({static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(x0),
                            static_cast<std::uint16_t>(x)});
        }
    }
}

struct Font {
    FontPtr font;
    std::unordered_map<char32_t, Glyph> glyphs;
};
Font font;

constexpr int kFontSize = 16;

// Whether a face's spacing counts as fixed pitch: monospaced, or the
// "dual" width of Japanese fixed-pitch faces (half-width Latin beside
// full-width kana and kanji).
bool FixedPitch(FcPattern* p) {
    int spacing = 0;
    if (FcPatternGetInteger(p, FC_SPACING, 0, &spacing) != FcResultMatch) return false;
    return spacing == FC_MONO || spacing == FC_DUAL;
}

// Of the faces matching the pattern, the upright one of weight nearest to
// regular (the game makes it bold itself); false when none qualifies.
bool PickFace(FcConfig* config, FcPattern* pattern, bool needfixed, char* path, std::size_t size,
              int* index) {
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_SPACING, FC_WEIGHT, FC_SLANT,
                                       static_cast<char*>(nullptr));
    if (os == nullptr) return false;
    FcFontSet* set = FcFontList(config, pattern, os);
    FcObjectSetDestroy(os);
    if (set == nullptr) return false;
    int best = -1;
    int bestscore = 0;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
        if (needfixed && !FixedPitch(p)) continue;
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        int score = std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
        if (best < 0 || score < bestscore) {
            best = i;
            bestscore = score;
        }
    }
    bool found = false;
    if (best >= 0) {
        FcChar8* file = nullptr;
        FcPatternGetString(set->fonts[best], FC_FILE, 0, &file);
        *index = 0;
        FcPatternGetInteger(set->fonts[best], FC_INDEX, 0, index);
        std::size_t n = std::strlen(reinterpret_cast<const char*>(file));
        if (n < size) {
            std::memcpy(path, file, n + 1);
            found = true;
        }
    }
    FcFontSetDestroy(set);
    return found;
}

// IPAGothic has the metrics the cabinet's texts were laid out for; any
// fixed-pitch face that covers Japanese will do in its place.
bool FindFont(char* path, std::size_t size, int* index) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return false;
    bool found = false;
    if (FcPattern* p = FcPatternCreate()) {
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>("IPAGothic"));
        found = PickFace(config, p, false, path, size, index);
        FcPatternDestroy(p);
    }
    if (!found) {
        if (FcPattern* p = FcPatternCreate()) {
            if (FcLangSet* ja = FcLangSetCreate()) {
                FcLangSetAdd(ja, reinterpret_cast<const FcChar8*>("ja"));
                FcPatternAddLangSet(p, FC_LANG, ja);
                FcLangSetDestroy(ja);
                found = PickFace(config, p, true, path, size, index);
            }
            FcPatternDestroy(p);
        }
    }
    FcConfigDestroy(config);
    return found;
}

void OpenFont() {
    char path[4096];
    int index = 0;
    if (!FindFont(path, sizeof path, &index)) return;
    if (TTF_Init() != 0) return;
    font.font.reset(TTF_OpenFontIndex(path, kFontSize, index));
    if (!font.font) return;
    // The cabinet's texts are heavier than regular; the mono hinter suits
    // glyphs drawn without anti-aliasing.
    TTF_SetFontStyle(font.font.get(), TTF_STYLE_BOLD);
    TTF_SetFontHinting(font.font.get(), TTF_HINTING_MONO);
    font.glyphs.reserve(512);
}

void CloseFont() {
    font.glyphs = {};
    font.font.reset();
    if (TTF_WasInit() != 0) TTF_Quit();
}

const Glyph& GlyphOf(char32_t code) {
    auto it = font.glyphs.find(code);
    if (it != font.glyphs.end()) return it->second;
    Glyph g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(font.font.get(), code, &minx, &maxx, &miny, &maxy, &advance) == 0) {
        g.advance = advance;
    }
    // The rendered cell starts at the pen, or left of it for a glyph that
    // reaches back.
    g.left = std::min(minx, 0);
    SurfacePtr cell(TTF_RenderGlyph32_Solid(font.font.get(), code, SDL_Color{255, 255, 255, 255}));
    if (cell && cell->format->BytesPerPixel == 1 && SDL_LockSurface(cell.get()) == 0) {
        g.width = cell->w;
        g.height = cell->h;
        g.ink.assign(static_cast<std::size_t>(g.width) * g.height, 0);
        const auto* px = static_cast<const std::uint8_t*>(cell->pixels);
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                g.ink[static_cast<std::size_t>(y) * g.width + x] = px[y * cell->pitch + x] != 0;
            }
        }
        SDL_UnlockSurface(cell.get());
        int ew = g.width + 2;
        g.edge.assign(static_cast<std::size_t>(ew) * (g.height + 2), 0);
        for (int y = 0; y < g.height; ++y) {
            for (int x = 0; x < g.width; ++x) {
                if (!g.ink[static_cast<std::size_t>(y) * g.width + x]) continue;
                for (int ey = y; ey <= y + 2; ++ey) {
                    for (int ex = x; ex <= x + 2; ++ex) g.edge[static_cast<std::size_t>(ey) * ew + ex] = 1;
                }
            }
        }
    }
    if (!g.ink.empty()) {
        MakeSpans(g.ink, g.width, g.height, &g.inkspans);
        MakeSpans(g.edge, g.width + 2, g.height + 2, &g.edgespans);
    }
    return font.glyphs.emplace(code, std::move(g)).first->second;
}

// Sets the pixels of a glyph's runs; clipped to the screen.
void PutSpans(const std::vector<Glyph::Span>& spans, int x0, int y0, std::uint32_t color) {
    for (const Glyph::Span& sp : spans) {
        int y = y0 + sp.y;
        if (y < 0 || y >= screen.height) continue;
        int a = std::max(0, x0 + sp.x0), b = std::min(screen.width, x0 + sp.x1);
        std::uint32_t* row = screen.pixels.data() + static_cast<std::size_t>(y) * screen.width;
        for (int x = a; x < b; ++x) row[x] = color;
    }
}

// Decodes valid UTF-8 (as the cp932 decoder writes it) into code points.
int CodePoints(const char* s, char32_t* out, int limit) {
    int n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0 && n < limit) {
        char32_t c = *p;
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3F);
        out[n++] = c;
    }
    return n;
}

}  // namespace

Screen& TheScreen() { return screen; }

bool HasFont() { return font.font != nullptr; }

bool OpenDrawing(int width, int height) {
    try {
        screen.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    screen.width = width;
    screen.height = height;
    OpenFont();
    return true;
}

void CloseDrawing() {
    CloseFont();
    for (Image& im : images) im = Image{};
    imagecount = 0;
    IMG_Quit();
    screen = Screen{};
}

}  // namespace pw::sdl

using namespace pw::sdl;

int LoadImageFile(const char* path) {
    if (path == nullptr || imagecount >= kImageLimit) return -1;
    static char name[kUtf8Limit];
    pw::DecodeCp932(path, name, sizeof name);
    SurfacePtr loaded;
    {
        // Only a PNG of sane size reaches the decoder, from memory: never a
        // FIFO, nor any other format SDL_image would sniff its way into.
        std::vector<unsigned char> bytes;
        if (!pw::core::ReadPicture(name, &bytes)) return -1;
        QuietStderr quiet;
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        if (rw != nullptr) loaded.reset(IMG_LoadPNG_RW(rw));
        if (rw != nullptr) SDL_RWclose(rw);
    }
    if (!loaded) {
        pw::core::SayOnce(name, "broken PNG picture");
        return -1;
    }
    // A PNG with alpha arrives as RGBA bytes: its red and blue are swapped
    // while copying, which is much quicker than SDL's general conversion.
    bool swaprb = loaded->format->format == SDL_PIXELFORMAT_ABGR8888;
    SurfacePtr argb(swaprb ? nullptr
                           : SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    SDL_Surface* src = swaprb ? loaded.get() : argb.get();
    if (src == nullptr || SDL_LockSurface(src) != 0) {
        pw::core::SayOnce(name, "out of memory");
        return -1;
    }
    Image& im = images[imagecount];
    im.width = src->w;
    im.height = src->h;
    im.alpha = HasTransparency(loaded.get());
    try {
        im.pixels.resize(static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height));
    } catch (const std::bad_alloc&) {
        SDL_UnlockSurface(src);
        im = Image{};
        pw::core::SayOnce(name, "out of memory");
        return -1;
    }
    for (int y = 0; y < im.height; ++y) {
        std::uint32_t* out = im.pixels.data() + static_cast<std::size_t>(y) * im.width;
        const std::uint8_t* row = static_cast<const std::uint8_t*>(src->pixels) +
                                  static_cast<std::size_t>(y) * static_cast<std::size_t>(src->pitch);
        std::memcpy(out, row, static_cast<std::size_t>(im.width) * sizeof(std::uint32_t));
        if (swaprb) {
            for (int x = 0; x < im.width; ++x) {
                std::uint32_t p = out[x];
                out[x] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
            }
        }
    }
    SDL_UnlockSurface(src);
    return imagecount++;
}

int DrawImageRect(int x, int y, int sx, int sy, int w, int h, int handle, int transparent,
                  int mirror) {
    if (handle < 0 || handle >= imagecount) return -1;
    const Image& im = images[handle];
    if (w <= 0 || h <= 0 || screen.pixels.empty()) return 0;
    // Source column c is drawn at x + (c - sx), or mirrored at
    // x + (sx + w - 1 - c). First the columns and rows the image has...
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
    ScreenChanged();
    return 0;
}

int ClearBackBuffer(void) {
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0u);
    ScreenChanged();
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
    ScreenChanged();
    return 0;
}

int DrawText(int x, int y, const char* text, Color color, Color edgecolor) {
    if (!font.font || text == nullptr || screen.pixels.empty()) return -1;
    static char utf8[kUtf8Limit];
    static char32_t codes[kUtf8Limit];
    pw::DecodeCp932(text, utf8, sizeof utf8);
    int n = CodePoints(utf8, codes, static_cast<int>(kUtf8Limit));
    // The whole edge first, so no glyph's edge covers its neighbour.
    for (int pass = edgecolor != 0 ? 0 : 1; pass < 2; ++pass) {
        int pen = x;
        for (int i = 0; i < n; ++i) {
            if (codes[i] < 0x20) continue;  // no glyph for control characters
            const Glyph& g = GlyphOf(codes[i]);
            if (!g.ink.empty()) {
                if (pass == 0) {
                    PutSpans(g.edgespans, pen + g.left - 1, y - 1,
                            edgecolor & 0xFFFFFFu);
                } else {
                    PutSpans(g.inkspans, pen + g.left, y, color & 0xFFFFFFu);
                }
            }
            pen += g.advance;
        }
    }
    ScreenChanged();
    return 0;
}

int DrawTextFormat(int x, int y, Color color, const char* format, int value) {
    if (format == nullptr) return -1;
    static char out[pw::kFormatLimit];
    pw::FormatOneInt(out, format, value);
    return DrawText(x, y, out, color, 0);
}
