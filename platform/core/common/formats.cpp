// formats.cpp -- what a picture or sound file's bytes are, told from its
// header alone, before any decoder is trusted with them. Pure byte checks,
// the same on every platform; all sizes in 64 bits.
#include "files.h"

#include <cstring>
#include <string>
#include <utility>

namespace pw::core {
namespace {

std::uint32_t Be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint32_t Le16(const unsigned char* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// WAV format tags: plain integer samples, float samples, and the extended
// header whose sub-format names one of the two.
constexpr std::uint32_t kWavInteger = 1;
constexpr std::uint32_t kWavFloat = 3;
constexpr std::uint32_t kWavExtensible = 0xFFFE;

// The format chunk's fields, checked against what the mixers play safely.
std::string CheckWavFormat(const unsigned char* fmt, std::uint64_t size) {
    if (size < 16)
        return "broken WAV header (a format chunk of " + std::to_string(size) + " bytes)";
    std::uint32_t tag = Le16(fmt);
    std::uint32_t channels = Le16(fmt + 2);
    std::uint32_t rate = Le32(fmt + 4);
    std::uint32_t align = Le16(fmt + 12);
    std::uint32_t bits = Le16(fmt + 14);
    if (tag == kWavExtensible) {
        // the sub-format GUID's first two bytes are the plain tag
        if (size < 40) return "broken WAV header (a short extended format chunk)";
        tag = Le16(fmt + 24);
    }
    if (tag != kWavInteger && tag != kWavFloat)
        return "WAV of sample format " + std::to_string(tag) +
               " (only integer or float samples play)";
    if (channels < 1 || channels > 2)
        return "WAV with " + std::to_string(channels) + " channels (1 or 2 play)";
    if (rate < 8000 || rate > 192000)
        return "WAV at " + std::to_string(rate) + " Hz (8000 to 192000 Hz play)";
    bool bitsok =
        tag == kWavFloat ? bits == 32 : bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!bitsok)
        return "WAV of " + std::to_string(bits) + "-bit " +
               (tag == kWavFloat ? "float" : "integer") +
               " samples (8, 16, 24, 32-bit integer or 32-bit float play)";
    if (align != channels * (bits / 8))
        return "broken WAV header (" + std::to_string(align) + " bytes a frame for " +
               std::to_string(channels) + " x " + std::to_string(bits) + " bits)";
    return "";
}

// RIFF chunks from offset 12 to the end of the file, whatever the RIFF
// header claims: the mixers read on to the end too, and a second format
// chunk after the data would be the one they use.
std::string CheckWav(const unsigned char* data, std::size_t size) {
    const std::uint64_t end = size;
    std::uint64_t at = 12;
    bool fmt = false, pcm = false;
    while (at + 8 <= end) {
        const unsigned char* id = data + at;
        std::uint64_t length = Le32(data + at + 4);
        std::uint64_t body = at + 8;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (fmt) return "broken WAV header (two format chunks)";
            if (body + length > end) return "broken WAV header (cut short)";
            std::string why = CheckWavFormat(data + body, length);
            if (!why.empty()) return why;
            fmt = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!fmt) return "broken WAV header (sound data before its format)";
            if (pcm) return "broken WAV header (two data chunks)";
            if (body + length > end) return "WAV whose sound data runs past the end of the file";
            pcm = true;
        }
        at = body + length + (length & 1);  // chunks are padded to an even length
    }
    if (!fmt) return "broken WAV header (no format chunk)";
    if (!pcm) return "WAV without sound data";
    return "";
}

// An ID3 tag, or the 11 sync bits of an MPEG audio frame with layer III:
// what the mixer itself takes for MP3. It takes other layers for a tracker
// module, whose decoder can read garbage as a song that never ends.
bool LooksLikeMp3(const unsigned char* data, std::size_t size) {
    if (size >= 3 && std::memcmp(data, "ID3", 3) == 0) return true;
    return size >= 2 && data[0] == 0xFF && (data[1] & 0xE6) == 0xE2;
}

}  // namespace

std::string CheckPng(const unsigned char* data, std::size_t size) {
    if (size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0)
        return "not a PNG picture";
    // signature, the IHDR chunk's length and type, its 13 bytes, its CRC
    if (size < 8 + 8 + 13 + 4 || Be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return "broken PNG picture (its header is cut short or missing)";
    std::uint64_t width = Be32(data + 16);
    std::uint64_t height = Be32(data + 20);
    if (width == 0 || height == 0) return "broken PNG picture (no width or height)";
    if (width > kPictureSideLimit || height > kPictureSideLimit ||
        width * height > kPicturePixelLimit) {
        return std::to_string(width) + " x " + std::to_string(height) +
               " pixels, larger than a picture may be (8192 a side, 32 megapixels)";
    }
    return "";
}

bool PngHasTransparency(const unsigned char* data, std::size_t size) {
    if (!CheckPng(data, size).empty()) return false;
    // the colour type, in IHDR: 4 grey with alpha, 6 colour with alpha
    unsigned type = data[8 + 8 + 9];
    if (type == 4 || type == 6) return true;
    std::uint64_t at = 8;  // past the signature
    while (at + 8 <= size) {
        std::uint64_t length = Be32(data + at);
        const unsigned char* chunk = data + at + 4;
        if (std::memcmp(chunk, "tRNS", 4) == 0) return true;
        if (std::memcmp(chunk, "IDAT", 4) == 0 || std::memcmp(chunk, "IEND", 4) == 0) return false;
        at += 12 + length;  // length, type, data, CRC
    }
    return false;
}

SoundKind CheckSound(const unsigned char* data, std::size_t size, std::string* why) {
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) {
        *why = CheckWav(data, size);
        return why->empty() ? SoundKind::kWav : SoundKind::kNone;
    }
    if (LooksLikeMp3(data, size)) {
        why->clear();
        return SoundKind::kMp3;
    }
    *why = "not a WAV or MP3 sound";
    return SoundKind::kNone;
}

std::string ReadPictureParts(const unsigned char* data, std::size_t size, PictureParts* parts) {
    *parts = PictureParts{};
    const std::uint64_t end = size;
    std::uint64_t at = 8;  // past the signature
    while (at + 8 <= end) {
        std::uint64_t length = Be32(data + at);
        const unsigned char* type = data + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "prTs", 4) != 0) {
            at += 12 + length;  // length, type, data, CRC
            continue;
        }
        const unsigned char* p = data + at + 8;
        if (at + 8 + length > end || length < 16) return "broken picture parts (cut short)";
        const unsigned char* stop = p + length;
        PictureParts got;
        got.width = Be32(p);
        got.height = Be32(p + 4);
        got.x = Be32(p + 8);
        got.y = Be32(p + 12);
        p += 16;
        const std::uint64_t w = got.width, h = got.height;
        if (w == 0 || h == 0 || w > kPictureSideLimit || h > kPictureSideLimit ||
            w * h > kPicturePixelLimit)
            return "broken picture parts (a whole of " + std::to_string(w) + " x " +
                   std::to_string(h) + " pixels)";
        // this part's own size, from its header (CheckPng read it)
        if (std::uint64_t{got.x} + Be32(data + 16) > w ||
            std::uint64_t{got.y} + Be32(data + 20) > h)
            return "broken picture parts (this part lies outside the whole)";
        while (p < stop) {
            if (got.later.size() == kLaterPartLimit)
                return "broken picture parts (more than " + std::to_string(kLaterPartLimit) +
                       " later parts)";
            if (stop - p < 9) return "broken picture parts (cut short)";
            PictureParts::Part part;
            part.x = Be32(p);
            part.y = Be32(p + 4);
            std::size_t n = p[8];
            p += 9;
            if (static_cast<std::size_t>(stop - p) < n) return "broken picture parts (cut short)";
            part.name.assign(reinterpret_cast<const char*>(p), n);
            p += n;
            // a plain name: the part is a file beside this one, nowhere else
            bool plain = n > 0 && part.name[0] != '.';
            for (char c : part.name) {
                bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
                plain = plain && ok;
            }
            if (!plain) return "broken picture parts (a part's name is not a plain file name)";
            if (part.x >= w || part.y >= h)
                return "broken picture parts (a later part lies outside the whole)";
            got.later.push_back(std::move(part));
        }
        *parts = std::move(got);
        return "";
    }
    return "";
}

}  // namespace pw::core
