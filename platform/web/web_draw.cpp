// web_draw.cpp -- what the cabinet's pictures and texts ask of the web
// build: PNG files decoded by stb_image, and glyphs of the 16-pixel Gothic
// face rasterised by stb_truetype without anti-aliasing, from IPAGothic cut
// down at build time to the characters the game can draw (built into the
// program, so the texts never wait for a file). The drawing is the core's.
//
// DEPENDENCIES: stb_image.h and stb_truetype.h (Debian's libstb-dev, built
// into this file), the face made by tools/web/make_font.py.
// LIMITATIONS: PNG only (the game's pictures are PNG); a character outside
// the game's own texts and printable ASCII has no glyph and takes no room.
// The glyphs' shapes are stb_truetype's, unhinted, so a few pixels of a
// letter differ from the desktop's; the pen and the bold are the same.
#include "core.h"
#include "files.h"
#include "platform.h"
#include "web_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace pw::web {

extern const unsigned char kGothic[];
extern const std::size_t kGothicSize;

namespace {

// ---- text -----------------------------------------------------------------

constexpr float kFontSize = 16.0f;
// The desktop makes the face bold by drawing every glyph again one pixel to
// the right (a tenth of 16 pixels, rounded down) and moving the pen on by
// that pixel too: the same here.
constexpr int kBold = 1;
// Coverage from 128 of 255 up is ink.
constexpr int kInk = 128;

struct Face {
    bool ok = false;
    stbtt_fontinfo info{};
    float scale = 0;
    int baseline = 0;  // rows from the text's top to the baseline
};
Face face;

}  // namespace

void OpenFont() {
    face = Face{};
    int offset = stbtt_GetFontOffsetForIndex(kGothic, 0);
    if (offset < 0 || stbtt_InitFont(&face.info, kGothic, offset) == 0) return;
    face.scale = stbtt_ScaleForMappingEmToPixels(&face.info, kFontSize);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face.info, &ascent, &descent, &gap);
    // as the desktop's rasteriser rounds the ascent: up
    face.baseline = static_cast<int>(std::ceil(static_cast<float>(ascent) * face.scale));
    face.ok = true;
}

void CloseFont() { face = Face{}; }

}  // namespace pw::web

namespace pw::core {

bool HaveFont() { return web::face.ok; }

bool RenderGlyph(char32_t code, GlyphMask* out) {
    web::Face& f = web::face;
    if (!f.ok) return false;
    int glyph = stbtt_FindGlyphIndex(&f.info, static_cast<int>(code));
    if (glyph == 0) return false;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&f.info, glyph, &advance, &bearing);
    out->advance =
        static_cast<int>(std::lround(static_cast<float>(advance) * f.scale)) + web::kBold;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&f.info, glyph, f.scale, f.scale, &x0, &y0, &x1, &y1);
    int w = x1 - x0, h = y1 - y0;
    out->left = x0;
    out->width = 0;
    out->height = 0;
    out->ink.clear();
    if (w <= 0 || h <= 0) return true;  // a space
    std::vector<unsigned char> coverage(static_cast<std::size_t>(w) * h);
    stbtt_MakeGlyphBitmap(&f.info, coverage.data(), w, h, w, f.scale, f.scale, glyph);
    // The cell: from the text's top down to the glyph's last row.
    out->width = w + web::kBold;
    out->height = std::max(f.baseline + y1, 0);
    out->ink.assign(static_cast<std::size_t>(out->width) * out->height, 0);
    for (int y = 0; y < h; ++y) {
        int row = f.baseline + y0 + y;
        if (row < 0) continue;  // above the cell, as on the desktop
        std::uint8_t* ink = out->ink.data() + static_cast<std::size_t>(row) * out->width;
        for (int x = 0; x < w; ++x) {
            if (coverage[static_cast<std::size_t>(y) * w + x] < web::kInk) continue;
            for (int b = 0; b <= web::kBold; ++b) ink[x + b] = 1;
        }
    }
    return true;
}

bool DecodePicture(const unsigned char* bytes, std::size_t size, Picture* out) {
    // PNG only, of a size the cabinet decodes, whatever stb_image could read
    if (size > static_cast<std::size_t>(INT32_MAX) || !CheckPng(bytes, size).empty()) return false;
    int n = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(bytes, n, &w, &h, &channels) == 0) return false;
    if (w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > kPictureSideLimit ||
        static_cast<std::uint32_t>(h) > kPictureSideLimit ||
        static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kPicturePixelLimit)
        return false;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(bytes, n, &w, &h, &channels, 4), stbi_image_free);
    if (!rgba) return false;
    out->width = w;
    out->height = h;
    out->pixels.resize(static_cast<std::size_t>(w) * h);
    const stbi_uc* p = rgba.get();
    for (std::uint32_t& px : out->pixels) {
        px = (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
             (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
        p += 4;
    }
    return true;
}

}  // namespace pw::core
