// The cabinet's texts on every platform: each glyph the system's rasteriser
// gives is kept as runs of set pixels, with the one-pixel edge around it,
// and drawn as a few fills. Only glyph pixels are set: no anti-aliasing.
#include "core.h"
#include "headless.h"
#include "system.h"
#include "damage.h"
#include "platform.h"

#include <algorithm>
#include <unordered_map>

namespace pw::core {
namespace {

// One glyph as drawn: its runs of ink, and those of the one-pixel edge
// around it (from (left - 1, -1)), row by row.
struct Glyph {
    // Columns from the pen to the mask's first column; the edge mask starts one column further
    // left.
    int left = 0;
    int advance = 0;
    struct Span {
        // One run in row y, from column x0 up to but not including x1.
        std::uint16_t y, x0, x1;
    };
    std::vector<Span> inkspans, edgespans;
    Rect inkbox, edgebox;  // round the runs, from the same corners as they
};

// Kept by code point until ForgetGlyphs. A glyph that could not be rendered is kept as well, with
// no runs and no advance, so it is not asked for again.
std::unordered_map<char32_t, Glyph> glyphs;

// The rectangle round a glyph's runs.
Rect BoxOf(const std::vector<Glyph::Span>& spans) {
    if (spans.empty()) return Rect{};
    int x0 = spans[0].x0, x1 = spans[0].x1, y0 = spans[0].y, y1 = spans[0].y + 1;
    for (const Glyph::Span& sp : spans) {
        x0 = std::min<int>(x0, sp.x0);
        x1 = std::max<int>(x1, sp.x1);
        y0 = std::min<int>(y0, sp.y);
        y1 = std::max<int>(y1, sp.y + 1);
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Appends every unbroken run of nonzero bytes, top row first: a row 0 1 1 0 1 gives the runs 1 to
// 3 and 4 to 5.
void MakeSpans(const std::vector<std::uint8_t>& mask, int w, int h, std::vector<Glyph::Span>* out) {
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

// Rendered once, on first use.
const Glyph& GlyphOf(char32_t code) {
    auto it = glyphs.find(code);
    if (it != glyphs.end()) return it->second;
    if (glyphs.empty()) glyphs.reserve(512);
    Glyph g;
    GlyphMask m;
    if (RenderGlyph(code, &m)) {
        g.left = m.left;
        g.advance = m.advance;
        // The loops below index the mask by width and height, so its size has to match them.
        // Without a usable mask, as for a blank, the glyph keeps its advance and has no runs.
        if (m.width > 0 && m.height > 0 &&
            m.ink.size() == static_cast<std::size_t>(m.width) * m.height) {
            // The edge: every pixel within one of an ink pixel.
            int ew = m.width + 2, eh = m.height + 2;
            std::vector<std::uint8_t> edge(static_cast<std::size_t>(ew) * eh, 0);
            for (int y = 0; y < m.height; ++y) {
                for (int x = 0; x < m.width; ++x) {
                    if (!m.ink[static_cast<std::size_t>(y) * m.width + x]) continue;
                    // The edge mask has a border of one pixel, so ink pixel (x, y) lies at (x + 1,
                    // y + 1) in it, and its 3 x 3 block runs from (x, y) to (x + 2, y + 2).
                    for (int ey = y; ey <= y + 2; ++ey) {
                        for (int ex = x; ex <= x + 2; ++ex)
                            edge[static_cast<std::size_t>(ey) * ew + ex] = 1;
                    }
                }
            }
            MakeSpans(m.ink, m.width, m.height, &g.inkspans);
            MakeSpans(edge, ew, eh, &g.edgespans);
            g.inkbox = BoxOf(g.inkspans);
            g.edgebox = BoxOf(g.edgespans);
        }
    }
    return glyphs.emplace(code, std::move(g)).first->second;
}

// Sets the pixels of a glyph's runs; clipped.
void PutSpans(const std::vector<Glyph::Span>& spans, int x0, int y0, std::uint32_t color,
              const Rect& clip) {
    // The clip has to lie within the screen, since the pixels are indexed with no other check; the
    // bounds TextBounds returns do.
    Screen& screen = RawScreen();
    std::uint32_t* pixels = screen.pixels.data();
    for (const Glyph::Span& sp : spans) {
        int y = y0 + sp.y;
        if (y < clip.y || y >= clip.y + clip.h) continue;
        // For a run wholly outside the clip a is not less than b, and the loop below sets nothing.
        int a = std::max(clip.x, x0 + sp.x0), b = std::min(clip.x + clip.w, x0 + sp.x1);
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * screen.width;
        for (int x = a; x < b; ++x) row[x] = color;
    }
}

// Widens r to take in the box moved by (x, y). An r without width counts as empty and is replaced,
// or else the result would always reach back to the corner (0, 0).
void Grow(Rect* r, const Rect& box, int x, int y) {
    if (box.w <= 0 || box.h <= 0) return;
    Rect b{box.x + x, box.y + y, box.w, box.h};
    if (r->w <= 0) {
        *r = b;
        return;
    }
    int x1 = std::max(r->x + r->w, b.x + b.w), y1 = std::max(r->y + r->h, b.y + b.h);
    r->x = std::min(r->x, b.x);
    r->y = std::min(r->y, b.y);
    r->w = x1 - r->x;
    r->h = y1 - r->y;
}

}  // namespace

// References got from GlyphOf are no longer valid after this; each glyph is rendered again at its
// next use.
void ForgetGlyphs() { glyphs = {}; }

// DrawText's args: x, y, colour, edge colour.
void PaintText(const int* args, const char32_t* codes, int count, const Rect& clip) {
    const int x = args[0], y = args[1];
    const std::uint32_t color = static_cast<std::uint32_t>(args[2]) & 0xFFFFFFu;
    const std::uint32_t edgecolor = static_cast<std::uint32_t>(args[3]) & 0xFFFFFFu;
    // The whole edge first, so no glyph's edge covers its neighbour.
    for (int pass = args[3] != 0 ? 0 : 1; pass < 2; ++pass) {
        // Both passes walk the same pen positions, so the ink lands in the middle of its edge.
        int pen = x;
        for (int i = 0; i < count; ++i) {
            if (codes[i] < 0x20) continue;  // no glyph for control characters
            const Glyph& g = GlyphOf(codes[i]);
            if (pass == 0) {
                PutSpans(g.edgespans, pen + g.left - 1, y - 1, edgecolor, clip);
            } else {
                PutSpans(g.inkspans, pen + g.left, y, color, clip);
            }
            pen += g.advance;
        }
    }
}

// Moves the pen just as PaintText does and unites the glyphs' boxes, then cuts the result to the
// screen. It is empty when no pixel would show, as for a text of blanks.
Rect TextBounds(const int* args, const char32_t* codes, int count) {
    const int x = args[0], y = args[1];
    const bool edge = args[3] != 0;
    Rect r;
    int pen = x;
    for (int i = 0; i < count; ++i) {
        if (codes[i] < 0x20) continue;
        const Glyph& g = GlyphOf(codes[i]);
        Grow(&r, g.inkbox, pen + g.left, y);
        // With the pen at 10 and left = 2, a single ink pixel in column 0 shows at x = 12, and its
        // edge covers 11 to 13.
        if (edge) Grow(&r, g.edgebox, pen + g.left - 1, y - 1);
        pen += g.advance;
    }
    const Screen& screen = RawScreen();
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.w, screen.width), y1 = std::min(r.y + r.h, screen.height);
    if (r.w <= 0 || x0 >= x1 || y0 >= y1) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// The sum of the advances, not the width of the ink: trailing blanks count and the edge does not.
// Control characters add nothing, as when drawing.
int TextWidth(const char* text) {
    if (!HaveFont() || text == nullptr) return 0;
    static char32_t codes[kFormatLimit * 2];
    int n = Cp932CodePoints(text, codes, static_cast<int>(sizeof codes / sizeof codes[0]));
    int width = 0;
    for (int i = 0; i < n; ++i) {
        if (codes[i] >= 0x20) width += GlyphOf(codes[i]).advance;
    }
    return width;
}

}  // namespace pw::core

using namespace pw::core;

// Returns -1 when there is no font, text or screen to draw with, and 0 otherwise, even when
// nothing of the text is visible.
int DrawText(int x, int y, const char* text, Color color, Color edgecolor) {
    if (Headless()) return 0;
    if (!HaveFont() || text == nullptr || RawScreen().pixels.empty()) return -1;
    static char32_t codes[kFormatLimit * 2];
    int n = Cp932CodePoints(text, codes, static_cast<int>(sizeof codes / sizeof codes[0]));
    // Only the first four values are set, the rest being zero; all nine are copied into the call
    // below. An edge colour of 0 means no edge.
    const int args[9] = {x, y, static_cast<int>(color), static_cast<int>(edgecolor)};
    Rect bounds = TextBounds(args, codes, n);
    if (bounds.w <= 0) return 0;
    // Drawing to the front paints and shows the text at once; otherwise it is recorded as a call,
    // with its bounds and code points.
    if (DrawingToFront()) {
        PaintText(args, codes, n, bounds);
        ShowScreenNow();
        return 0;
    }
    Call call;
    call.op = Op::kText;
    std::copy(args, args + 9, call.args);
    call.count = n;
    call.bounds = bounds;
    Record(call, codes);
    return 0;
}

// Puts the one number into the format and draws the result without an edge, returning what
// DrawText returns.
int DrawTextFormat(int x, int y, Color color, const char* format, int value) {
    if (Headless()) return 0;
    if (format == nullptr) return -1;
    static char out[kFormatLimit];
    FormatOneInt(out, format, value);
    return DrawText(x, y, out, color, 0);
}
