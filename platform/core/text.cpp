// The cabinet's texts on every platform: each glyph the system's rasteriser
// gives is kept as runs of set pixels, with the one-pixel edge around it,
// and drawn as a few fills. Only glyph pixels are set: no anti-aliasing.
#include "core.h"
#include "platform.h"

#include <algorithm>
#include <unordered_map>

namespace pw::core {
namespace {

// One glyph as drawn: its runs of ink, and those of the one-pixel edge
// around it (from (left - 1, -1)), row by row.
struct Glyph {
    int left = 0;
    int advance = 0;
    struct Span {
        std::uint16_t y, x0, x1;
    };
    std::vector<Span> inkspans, edgespans;
};

std::unordered_map<char32_t, Glyph> glyphs;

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
        if (m.width > 0 && m.height > 0 &&
            m.ink.size() == static_cast<std::size_t>(m.width) * m.height) {
            // The edge: every pixel within one of an ink pixel.
            int ew = m.width + 2, eh = m.height + 2;
            std::vector<std::uint8_t> edge(static_cast<std::size_t>(ew) * eh, 0);
            for (int y = 0; y < m.height; ++y) {
                for (int x = 0; x < m.width; ++x) {
                    if (!m.ink[static_cast<std::size_t>(y) * m.width + x]) continue;
                    for (int ey = y; ey <= y + 2; ++ey) {
                        for (int ex = x; ex <= x + 2; ++ex)
                            edge[static_cast<std::size_t>(ey) * ew + ex] = 1;
                    }
                }
            }
            MakeSpans(m.ink, m.width, m.height, &g.inkspans);
            MakeSpans(edge, ew, eh, &g.edgespans);
        }
    }
    return glyphs.emplace(code, std::move(g)).first->second;
}

// Sets the pixels of a glyph's runs; clipped to the screen.
void PutSpans(const std::vector<Glyph::Span>& spans, int x0, int y0, std::uint32_t color) {
    Screen& screen = TheScreen();
    std::uint32_t* pixels = screen.pixels.data();
    for (const Glyph::Span& sp : spans) {
        int y = y0 + sp.y;
        if (y < 0 || y >= screen.height) continue;
        int a = std::max(0, x0 + sp.x0), b = std::min(screen.width, x0 + sp.x1);
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * screen.width;
        for (int x = a; x < b; ++x) row[x] = color;
    }
}

}  // namespace

void ForgetGlyphs() { glyphs = {}; }

}  // namespace pw::core

using namespace pw::core;

int DrawText(int x, int y, const char* text, Color color, Color edgecolor) {
    if (!HaveFont() || text == nullptr || TheScreen().pixels.empty()) return -1;
    static char32_t codes[kFormatLimit * 2];
    int n = Cp932CodePoints(text, codes, static_cast<int>(sizeof codes / sizeof codes[0]));
    // The whole edge first, so no glyph's edge covers its neighbour.
    for (int pass = edgecolor != 0 ? 0 : 1; pass < 2; ++pass) {
        int pen = x;
        for (int i = 0; i < n; ++i) {
            if (codes[i] < 0x20) continue;  // no glyph for control characters
            const Glyph& g = GlyphOf(codes[i]);
            if (pass == 0) {
                PutSpans(g.edgespans, pen + g.left - 1, y - 1, edgecolor & 0xFFFFFFu);
            } else {
                PutSpans(g.inkspans, pen + g.left, y, color & 0xFFFFFFu);
            }
            pen += g.advance;
        }
    }
    if (DrawingToFront()) ShowScreenNow();
    return 0;
}

int DrawTextFormat(int x, int y, Color color, const char* format, int value) {
    if (format == nullptr) return -1;
    static char out[kFormatLimit];
    FormatOneInt(out, format, value);
    return DrawText(x, y, out, color, 0);
}
