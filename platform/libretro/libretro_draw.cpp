// libretro_draw.cpp -- what the cabinet's pictures and texts ask of the core's
// libraries: PNG files decoded by libpng (to 8-bit RGBA, no gamma applied,
// as SDL_image and stb_image give them on the other systems), and glyphs of
// the 16-pixel Gothic face rasterised by FreeType without anti-aliasing,
// hinted for one-bit output and made bold as the desktop makes them: every
// glyph drawn again one pixel to its right, the pen moved on by that pixel.
// The face is IPAGothic's file, ipag.ttf, in the core's folder or, where the
// folder has none, the one the system has installed. Both the face and the
// pictures decoded are kept for the process. The drawing itself is the
// core's.
#include <png.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <new>
#include <vector>

#include "files.h"
#include "libretro_internal.h"
#include "posix/posix.h"

namespace pw::retro {
namespace {

constexpr const char* kFaceFile = "ipag.ttf";
constexpr int kFaceSize = 16;
constexpr int kBold = kFaceSize / 10;  // one pixel

std::string folder;

// The face, kept for the process once read (a saved state taken up again
// opens the cabinet afresh and must not read six megabytes again); its
// glyphs are the core's to keep.
struct Face {
    std::string path;  // where it was read from
    std::vector<unsigned char> bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int ascent = 0;  // rows from the text's top to the baseline
    bool open = false;
    ~Face() { Close(); }
    void Close() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
        face = nullptr;
        library = nullptr;
        bytes = {};
        path.clear();
    }
};
Face face;

// The face's file at path, read with the core's reading (never a FIFO, a
// folder or a file past the limit) and opened at 16 pixels.
bool ReadFace(const std::string& path) {
    if (face.face != nullptr && face.path == path) return true;
    face.Close();
    std::string why;
    if (core::ReadWholeFile(path.c_str(), core::kFileSizeLimit, &face.bytes, &why) !=
            core::ReadResult::kRead ||
        face.bytes.empty())
        return false;
    if (FT_Init_FreeType(&face.library) != 0 ||
        FT_New_Memory_Face(face.library, face.bytes.data(), static_cast<FT_Long>(face.bytes.size()),
                           0, &face.face) != 0 ||
        FT_Set_Char_Size(face.face, 0, kFaceSize * 64, 0, 0) != 0) {
        face.Close();
        return false;
    }
    // the ascent rounded up, as the desktop's rasteriser rounds it
    FT_Long ascender = FT_MulFix(face.face->ascender, face.face->size->metrics.y_scale);
    face.ascent = static_cast<int>((ascender + 63) / 64);
    face.path = path;
    return true;
}

// libpng reads the bytes in memory; a read past their end is an error.
struct PngBytes {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* in = static_cast<PngBytes*>(png_get_io_ptr(png));
    if (n > in->size - in->at) png_error(png, "truncated");
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
}

// libpng's complaints are not the player's: a broken picture is said once,
// by the core.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Decodes into pixels, already sized width x height, as 0xAARRGGBB. Only
// plain data lives in this frame, so that libpng's long jump out of an
// error skips no destructor.
bool ReadPng(const unsigned char* bytes, std::size_t size, std::uint32_t* pixels, png_uint_32 width,
             png_uint_32 height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngBytes in{bytes, size, 0};
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &in, ReadPngBytes);
        png_set_user_limits(png, core::kPictureSideLimit, core::kPictureSideLimit);
        png_read_info(png, info);
        if (png_get_image_width(png, info) == width && png_get_image_height(png, info) == height) {
            int type = png_get_color_type(png, info);
            // whatever the file holds, 8-bit B, G, R, A in memory: 0xAARRGGBB
            png_set_expand(png);
            png_set_strip_16(png);
            if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
                png_set_gray_to_rgb(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            png_set_bgr(png);
            int passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
            if (png_get_rowbytes(png, info) == static_cast<png_size_t>(width) * 4) {
                for (int pass = 0; pass < passes; ++pass) {
                    for (png_uint_32 y = 0; y < height; ++y)
                        png_read_row(png, reinterpret_cast<png_bytep>(pixels + y * width), nullptr);
                }
                ok = true;
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// Pictures decoded, by their files' bytes, kept for the process as the
// face is: the cabinet started afresh for a saved state decodes none again.
struct Decoded {
    std::vector<unsigned char> bytes;
    core::Picture picture;
};
std::vector<Decoded> pictures;
constexpr std::size_t kPicturesKept = 8;

std::uint32_t BigEndian32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

void UseFolder(const std::string& f) {
    folder = f;
    posix::ReadFilesFrom(folder.c_str());
}

const std::string& TheFolder() { return folder; }

// The face in the core's folder, else the system's; a face found nowhere is
// said once, and the texts are not drawn.
void OpenFace() {
    face.open = false;
    const std::string mine = folder + "/" + kFaceFile;
    if (ReadFace(mine) || ReadFace(PW_LIBRETRO_FACE)) {
        face.open = true;
        return;
    }
    core::SayOnce(mine.c_str(), std::string("no face here nor at ") + PW_LIBRETRO_FACE +
                                    ": the texts are not drawn");
}

void CloseFace() { face.open = false; }

void ForgetFace() {
    face.open = false;
    face.Close();
    pictures = {};
}

}  // namespace pw::retro

namespace pw::core {

bool HaveFont() { return retro::face.open; }

bool RenderGlyph(char32_t code, GlyphMask* out) {
    retro::Face& f = retro::face;
    if (!f.open) return false;
    FT_UInt glyph = FT_Get_Char_Index(f.face, code);
    // a character the face lacks is left out, as on the other systems
    if (glyph == 0) return false;
    if (FT_Load_Glyph(f.face, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0 ||
        FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_MONO) != 0)
        return false;
    const FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out->advance = static_cast<int>((slot->metrics.horiAdvance + 63) / 64) + retro::kBold;
    out->left = slot->bitmap_left;
    out->width = 0;
    out->height = 0;
    out->ink.clear();
    int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    if (w <= 0 || h <= 0) return true;  // a space
    // The cell: from the text's top down to the glyph's last row.
    int top = f.ascent - slot->bitmap_top;
    out->width = w + retro::kBold;
    out->height = std::max(top + h, 0);
    out->ink.assign(static_cast<std::size_t>(out->width) * out->height, 0);
    for (int y = 0; y < h; ++y) {
        int row = top + y;
        if (row < 0) continue;  // above the cell, as on the desktop
        const unsigned char* bits = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        std::uint8_t* ink = out->ink.data() + static_cast<std::size_t>(row) * out->width;
        for (int x = 0; x < w; ++x) {
            if ((bits[x >> 3] & (0x80 >> (x & 7))) == 0) continue;
            for (int b = 0; b <= retro::kBold; ++b) ink[x + b] = 1;
        }
    }
    return true;
}

bool DecodePicture(const unsigned char* bytes, std::size_t size, Picture* out) {
    // the core let only a PNG of sane size through, its header whole
    if (size < 24 || !CheckPng(bytes, size).empty()) return false;
    for (const retro::Decoded& d : retro::pictures) {
        if (d.bytes.size() == size && std::memcmp(d.bytes.data(), bytes, size) == 0) {
            try {
                *out = d.picture;
            } catch (const std::bad_alloc&) {
                *out = Picture{};
                return false;
            }
            return true;
        }
    }
    std::uint32_t w = retro::BigEndian32(bytes + 16), h = retro::BigEndian32(bytes + 20);
    try {
        out->pixels.resize(static_cast<std::size_t>(w) * h);
    } catch (const std::bad_alloc&) {
        *out = Picture{};
        return false;
    }
    if (!retro::ReadPng(bytes, size, out->pixels.data(), w, h)) {
        *out = Picture{};
        return false;
    }
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    try {
        if (retro::pictures.size() >= retro::kPicturesKept)
            retro::pictures.erase(retro::pictures.begin());
        retro::pictures.push_back(
            retro::Decoded{std::vector<unsigned char>(bytes, bytes + size), *out});
    } catch (const std::bad_alloc&) {
        // not kept, decoded again next time
    }
    return true;
}

}  // namespace pw::core
