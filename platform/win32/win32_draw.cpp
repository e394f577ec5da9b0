// win32_draw.cpp -- what the cabinet's pictures and texts ask of Windows:
// PNG files decoded by WIC, glyphs of IPAGothic (shipped beside the program
// and loaded for this program alone) rasterised by GDI one bit a pixel, and
// the finished screen put on the window at its size. The drawing and the
// scaling are the core's.
//
// DEPENDENCIES: gdi32 (glyphs, the picture on the window), WIC from
// windowscodecs through COM (PNG); ipag.ttf beside the program.
// LIMITATIONS: PNG only, of the sizes files.h allows;
// without ipag.ttf no text is drawn (no other face is put in its place);
// glyphs beyond the Basic Multilingual Plane have none (code page 932 has
// none there).
#include "core.h"
#include "damage.h"
#include "files.h"
#include "win32_internal.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace pw::win32 {
namespace {

// The face the cabinet's texts were laid out for, and its file beside the
// program.
constexpr wchar_t kFontFile[] = L"ipag.ttf";
constexpr wchar_t kFontFace[] = L"IPAGothic";
constexpr int kFontSize = 16;

struct Drawing {
    Com<IWICImagingFactory> wic;
    std::wstring fontpath;  // added privately, removed as the drawing closes
    HDC glyphdc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldfont = nullptr;
    int ascent = 0;
    int height = 0;
    std::vector<unsigned char> glyphbits;
    // The picture at the client area's size, black around it, as GDI takes
    // it 1:1: Windows' own stretching would blur or unevenly repeat pixels.
    std::vector<std::uint32_t> frame;
    int framew = 0;
    int frameh = 0;
    core::Rect place;  // where the picture lies on it
    BITMAPINFO frameinfo{};
};
Drawing drawing;

std::int32_t Be16(const unsigned char* p) { return static_cast<std::int16_t>((p[0] << 8) | p[1]); }

// The row of the baseline below the text's top. GDI rounds the face's
// Windows ascent to the nearest pixel; the Linux build (FreeType) takes the
// face's typographic ascender rounded up, a pixel lower for IPAGothic at
// 16: the cabinet's texts sit where they sit on Linux.
int BaselineRow(HDC dc, int fallback) {
    unsigned char head[54], hhea[36];
    if (GetFontData(dc, 0x64616568 /* 'head' */, 0, head, sizeof head) != sizeof head ||
        GetFontData(dc, 0x61656868 /* 'hhea' */, 0, hhea, sizeof hhea) != sizeof hhea)
        return fallback;
    std::int32_t upem = (head[18] << 8) | head[19];
    std::int32_t ascender = Be16(hhea + 4);
    if (upem <= 0 || ascender <= 0) return fallback;
    return static_cast<int>((ascender * kFontSize + upem - 1) / upem);
}

void OpenFont() {
    std::wstring path = ProgramFolder() + kFontFile;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    if (AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr) == 0) return;
    drawing.fontpath = path;
    // The cabinet's texts are heavier than regular, and never smoothed.
    drawing.font = CreateFontW(-kFontSize, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                               OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                               FIXED_PITCH | FF_MODERN, kFontFace);
    drawing.glyphdc = CreateCompatibleDC(nullptr);
    if (drawing.font == nullptr || drawing.glyphdc == nullptr) return;
    drawing.oldfont = SelectObject(drawing.glyphdc, drawing.font);
    // Only IPAGothic itself will do: GDI would quietly give another face.
    wchar_t face[LF_FACESIZE] = {};
    TEXTMETRICW tm{};
    if (GetTextFaceW(drawing.glyphdc, LF_FACESIZE, face) == 0 ||
        std::wcscmp(face, kFontFace) != 0 || GetTextMetricsW(drawing.glyphdc, &tm) == 0) {
        SelectObject(drawing.glyphdc, drawing.oldfont);
        DeleteObject(drawing.font);
        drawing.font = nullptr;
        return;
    }
    drawing.ascent = BaselineRow(drawing.glyphdc, tm.tmAscent);
    drawing.height = std::max<int>(drawing.ascent + tm.tmDescent, kFontSize);
}

void CloseFont() {
    if (drawing.glyphdc != nullptr) {
        if (drawing.oldfont != nullptr) SelectObject(drawing.glyphdc, drawing.oldfont);
        DeleteDC(drawing.glyphdc);
    }
    if (drawing.font != nullptr) DeleteObject(drawing.font);
    if (!drawing.fontpath.empty())
        RemoveFontResourceExW(drawing.fontpath.c_str(), FR_PRIVATE, nullptr);
}

}  // namespace

void OpenDrawing() {
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     reinterpret_cast<void**>(drawing.wic.put()));
    OpenFont();
}

// The glyphs and the screen are the core's, let go as the game ends.
void CloseDrawing() {
    CloseFont();
    drawing = Drawing{};
}

namespace {

// The frame for a client area of w x h, black outside the picture's place,
// which stays black as long as the size does. False when out of memory.
bool SizeFrame(int w, int h, const core::Rect& place) {
    const core::Rect& was = drawing.place;
    bool moved = place.x != was.x || place.y != was.y || place.w != was.w || place.h != was.h;
    drawing.place = place;
    if (w == drawing.framew && h == drawing.frameh) {
        // the sizing rule's mode changed (F9): black round the new place
        if (moved) core::ClearAround(drawing.frame.data(), w * 4, w, h, place);
        return true;
    }
    try {
        drawing.frame.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        drawing.frame = std::vector<std::uint32_t>();
        drawing.framew = drawing.frameh = 0;
        return false;
    }
    drawing.framew = w;
    drawing.frameh = h;
    core::ClearAround(drawing.frame.data(), w * 4, w, h, place);
    BITMAPINFOHEADER& head = drawing.frameinfo.bmiHeader;
    head.biSize = sizeof head;
    head.biWidth = w;
    head.biHeight = -h;  // rows top to bottom, as the core keeps them
    head.biPlanes = 1;
    head.biBitCount = 32;
    head.biCompression = BI_RGB;
    return true;
}

}  // namespace

// 0x00RRGGBB words are exactly a 32-bit DIB's pixels.
void ShowPicture(HDC dc, int clientw, int clienth) {
    core::Damage whole;
    ShowDamage(dc, clientw, clienth, whole);
}

namespace {

// The rows top to bottom of the band of pixels (width words a row) as a DIB
// of their own, put at (r.x, r.y) on the window: a band starting at its own
// first row reads the same whichever corner GDI counts a top-down DIB from.
void PutBand(HDC dc, const std::uint32_t* pixels, int width, const core::Rect& r,
             const core::Rect& at) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width, -r.h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    SetDIBitsToDevice(dc, at.x, at.y, static_cast<DWORD>(r.w), static_cast<DWORD>(r.h), r.x, 0, 0,
                      static_cast<UINT>(r.h), pixels + static_cast<std::size_t>(r.y) * width, &info,
                      DIB_RGB_COLORS);
}

}  // namespace

void ShowDamage(HDC dc, int clientw, int clienth, const core::Damage& damage) {
    const core::Screen& s = core::ComposedScreen();
    if (s.pixels.empty() || clientw <= 0 || clienth <= 0) return;
    const core::Rect all{0, 0, s.width, s.height};
    if (clientw == s.width && clienth == s.height) {
        // at 1x with no border the core's screen is the frame itself
        const core::Rect* parts = damage.whole ? &all : damage.rects;
        for (int i = 0; i < (damage.whole ? 1 : damage.count); ++i)
            PutBand(dc, s.pixels.data(), s.width, parts[i], parts[i]);
        return;
    }
    core::Rect place = core::PictureRect(clientw, clienth, s.width, s.height);
    const core::Rect& was = drawing.place;
    bool fresh = clientw != drawing.framew || clienth != drawing.frameh || place.x != was.x ||
                 place.y != was.y || place.w != was.w || place.h != was.h;
    if (!SizeFrame(clientw, clienth, place)) return;
    if (damage.whole || fresh) {
        core::ShowScaled(s, drawing.frame.data(), clientw * 4, place);
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(clientw), static_cast<DWORD>(clienth), 0, 0,
                          0, static_cast<UINT>(clienth), drawing.frame.data(), &drawing.frameinfo,
                          DIB_RGB_COLORS);
        return;
    }
    for (int i = 0; i < damage.count; ++i) {
        core::Rect r =
            core::ShowScaledPart(s, drawing.frame.data(), clientw * 4, place, damage.rects[i]);
        if (r.w > 0 && r.h > 0) PutBand(dc, drawing.frame.data(), clientw, r, r);
    }
}

}  // namespace pw::win32

namespace pw::core {

bool HaveFont() { return win32::drawing.font != nullptr; }

bool RenderGlyph(char32_t code, GlyphMask* out) {
    using win32::drawing;
    if (drawing.font == nullptr || code > 0xFFFF) return false;
    WCHAR ch = static_cast<WCHAR>(code);
    WORD index = 0;
    if (GetGlyphIndicesW(drawing.glyphdc, &ch, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) ==
            GDI_ERROR ||
        index == 0xFFFF)
        return false;
    static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    DWORD size = GetGlyphOutlineW(drawing.glyphdc, code, GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
    if (size == GDI_ERROR) return false;
    out->advance = gm.gmCellIncX;
    out->left = gm.gmptGlyphOrigin.x;
    out->width = 0;
    out->height = 0;
    out->ink.clear();
    if (size == 0) return true;  // a space: room, no ink
    if (drawing.glyphbits.size() < size) drawing.glyphbits.resize(size);
    if (GetGlyphOutlineW(drawing.glyphdc, code, GGO_BITMAP, &gm, size, drawing.glyphbits.data(),
                         &kIdentity) == GDI_ERROR)
        return false;
    // The bitmap's rows are whole 32-bit words, its top at the glyph's
    // origin above the baseline; the mask's cell starts at the text's top.
    int w = static_cast<int>(gm.gmBlackBoxX), h = static_cast<int>(gm.gmBlackBoxY);
    int pitch = ((w + 31) / 32) * 4;
    int top = drawing.ascent - gm.gmptGlyphOrigin.y;
    int cell = std::max(drawing.height, top + h);
    if (top < 0 || static_cast<std::size_t>(pitch) * h > size) return false;
    out->width = w;
    out->height = cell;
    out->ink.assign(static_cast<std::size_t>(w) * cell, 0);
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = drawing.glyphbits.data() + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < w; ++x)
            out->ink[static_cast<std::size_t>(top + y) * w + x] =
                (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return true;
}

bool DecodePicture(const unsigned char* bytes, std::size_t size, Picture* out) {
    using win32::Com;
    IWICImagingFactory* wic = win32::drawing.wic.get();
    // PNG only, of a size the cabinet decodes, whatever WIC could read
    if (wic == nullptr || size > 0xFFFFFFFFu || !CheckPng(bytes, size).empty()) return false;
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    Com<IWICFormatConverter> converter;
    if (FAILED(wic->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size))) ||
        FAILED(wic->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.put())) ||
        FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)) ||
        FAILED(decoder->GetFrame(0, frame.put())))
        return false;
    UINT w = 0, h = 0;
    // what WIC found must be what the header said
    if (FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0 || w > kPictureSideLimit ||
        h > kPictureSideLimit || static_cast<std::uint64_t>(w) * h > kPicturePixelLimit)
        return false;
    // straight (not premultiplied) alpha, blue first: 0xAARRGGBB words
    if (FAILED(wic->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return false;
    try {
        out->pixels.resize(static_cast<std::size_t>(w) * h);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4,
                                     reinterpret_cast<BYTE*>(out->pixels.data())))) {
        *out = Picture{};
        return false;
    }
    out->width = static_cast<int>(w);
    out->height = static_cast<int>(h);
    return true;
}

}  // namespace pw::core
