// sdl_draw.cpp -- what the cabinet's pictures and texts ask of SDL: PNG
// files decoded by SDL_image, and glyphs of the 16-pixel Gothic face
// (found through fontconfig) rasterised by SDL_ttf without anti-aliasing.
// The drawing itself is the core's.
#include "core.h"
#include "platform.h"
#include "sdl_internal.h"
#include "sdl_platform_testing.h"

#include <SDL_image.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pw::sdl {
namespace {

// ---- text -------------------------------------------------------------

FontPtr font;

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
    font.reset(TTF_OpenFontIndex(path, kFontSize, index));
    if (!font) return;
    // The cabinet's texts are heavier than regular; the mono hinter suits
    // glyphs drawn without anti-aliasing.
    TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
    TTF_SetFontHinting(font.get(), TTF_HINTING_MONO);
}

void CloseFont() {
    font.reset();
    if (TTF_WasInit() != 0) TTF_Quit();
}

}  // namespace

bool HasFont() { return font != nullptr; }

void OpenDrawing() { OpenFont(); }

// The glyphs and the screen are the core's, let go as the game ends.
void CloseDrawing() {
    CloseFont();
    IMG_Quit();
}

}  // namespace pw::sdl

namespace pw::core {

bool HaveFont() { return sdl::HasFont(); }

bool RenderGlyph(char32_t code, GlyphMask* out) {
    TTF_Font* f = sdl::font.get();
    // A character the face lacks would come out as its empty box: the
    // cabinet leaves it out, as on the other systems.
    if (f == nullptr || TTF_GlyphIsProvided32(f, code) == 0) return false;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(f, code, &minx, &maxx, &miny, &maxy, &advance) != 0) return false;
    // The rendered cell starts at the pen, or left of it for a glyph that
    // reaches back. A space comes as a cell without ink.
    sdl::SurfacePtr cell(TTF_RenderGlyph32_Solid(f, code, SDL_Color{255, 255, 255, 255}));
    if (!cell || cell->format->BytesPerPixel != 1 || SDL_LockSurface(cell.get()) != 0) return false;
    out->advance = advance;
    out->left = std::min(minx, 0);
    out->width = cell->w;
    out->height = cell->h;
    out->ink.assign(static_cast<std::size_t>(cell->w) * cell->h, 0);
    const auto* px = static_cast<const std::uint8_t*>(cell->pixels);
    for (int y = 0; y < cell->h; ++y) {
        for (int x = 0; x < cell->w; ++x) {
            out->ink[static_cast<std::size_t>(y) * cell->w + x] = px[y * cell->pitch + x] != 0;
        }
    }
    SDL_UnlockSurface(cell.get());
    return true;
}

bool DecodePicture(const unsigned char* bytes, std::size_t size, Picture* out) {
    if (size > static_cast<std::size_t>(INT32_MAX)) return false;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (rw == nullptr) return false;
    sdl::SurfacePtr loaded;
    {
        // The core let only a PNG of sane size through: it goes to the PNG
        // decoder alone, never to whatever format SDL_image would sniff.
        sdl::QuietStderr quiet(sdl::QuietStderr::DecoderNote);
        loaded.reset(IMG_LoadPNG_RW(rw));
        SDL_RWclose(rw);
    }
    if (!loaded) return false;
    // A PNG with alpha arrives as RGBA bytes: its red and blue are swapped
    // while copying, which is much quicker than SDL's general conversion.
    bool swaprb = loaded->format->format == SDL_PIXELFORMAT_ABGR8888;
    sdl::SurfacePtr argb(
        swaprb ? nullptr : SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    SDL_Surface* src = swaprb ? loaded.get() : argb.get();
    if (src == nullptr || SDL_LockSurface(src) != 0) return false;
    out->width = src->w;
    out->height = src->h;
    try {
        out->pixels.resize(static_cast<std::size_t>(out->width) * out->height);
    } catch (const std::bad_alloc&) {
        SDL_UnlockSurface(src);
        return false;
    }
    for (int y = 0; y < out->height; ++y) {
        std::uint32_t* row = out->pixels.data() + static_cast<std::size_t>(y) * out->width;
        const std::uint8_t* in = static_cast<const std::uint8_t*>(src->pixels) +
                                 static_cast<std::size_t>(y) * src->pitch;
        std::memcpy(row, in, static_cast<std::size_t>(out->width) * sizeof(std::uint32_t));
        if (swaprb) {
            for (int x = 0; x < out->width; ++x) {
                std::uint32_t p = row[x];
                row[x] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
            }
        }
    }
    SDL_UnlockSurface(src);
    return true;
}

}  // namespace pw::core
