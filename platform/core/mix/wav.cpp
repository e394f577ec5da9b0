// WAV files decoded by the core, for the systems that hand the cabinet only
// a sound device (Windows): the game's grip and error sounds are WAV, and a
// system decoder would only add a dependency for a format this simple. The
// header is checked against the file before a sample is read, so a broken
// or hostile file is refused, never trusted.
#include "mix.h"

#include <cstring>
#include <new>

namespace pw::core {
namespace {

std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

enum class Encoding { kInteger, kFloat };

struct Format {
    Encoding encoding = Encoding::kInteger;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int blockalign = 0;
};

bool ReadFormat(const unsigned char* p, std::size_t size, Format* f) {
    if (size < 16) return false;
    unsigned tag = Le16(p);
    if (tag == 0xFFFE) {
        // WAVE_FORMAT_EXTENSIBLE: the real format is the subformat's first
        // two bytes
        if (size < 40) return false;
        tag = Le16(p + 24);
    }
    if (tag == 1) {
        f->encoding = Encoding::kInteger;
    } else if (tag == 3) {
        f->encoding = Encoding::kFloat;
    } else {
        return false;
    }
    f->channels = Le16(p + 2);
    std::uint32_t rate = Le32(p + 4);
    f->blockalign = Le16(p + 12);
    f->bits = Le16(p + 14);
    if (f->channels < 1 || f->channels > 2 || rate < 8000 || rate > 192000) return false;
    f->rate = static_cast<int>(rate);
    bool sized = f->encoding == Encoding::kFloat
                     ? f->bits == 32
                     : (f->bits == 8 || f->bits == 16 || f->bits == 24 || f->bits == 32);
    return sized && f->blockalign == f->channels * f->bits / 8;
}

// One sample as 16 bits: the top bits of wider integers, floats clipped.
std::int16_t Sample(const unsigned char* p, const Format& f) {
    if (f.encoding == Encoding::kFloat) {
        float v;
        std::uint32_t bits = Le32(p);
        std::memcpy(&v, &bits, sizeof v);
        if (!(v > -1.0f)) return -32768;  // NaN too
        if (v >= 1.0f) return 32767;
        return static_cast<std::int16_t>(v * 32767.0f + (v >= 0 ? 0.5f : -0.5f));
    }
    switch (f.bits) {
    case 8: return static_cast<std::int16_t>((p[0] - 128) * 256);
    case 16: return static_cast<std::int16_t>(Le16(p));
    case 24: return static_cast<std::int16_t>(Le16(p + 1));
    default: return static_cast<std::int16_t>(Le16(p + 2));
    }
}

}  // namespace

bool DecodeWav(const unsigned char* bytes, std::size_t size, Pcm* out) {
    out->samples.clear();
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return false;
    Format f;
    bool haveformat = false;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const unsigned char* chunk = bytes + at;
        std::uint64_t length = Le32(chunk + 4);
        std::size_t body = at + 8;
        if (length > size - body) return false;  // a chunk that claims more than the file holds
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (!ReadFormat(bytes + body, static_cast<std::size_t>(length), &f)) return false;
            haveformat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveformat) return false;
            std::size_t frames = static_cast<std::size_t>(length) / f.blockalign;
            std::vector<std::int16_t> raw;
            try {
                raw.resize(frames * f.channels);
            } catch (const std::bad_alloc&) {
                return false;
            }
            const unsigned char* p = bytes + body;
            int width = f.bits / 8;
            for (std::size_t i = 0; i < raw.size(); ++i, p += width) raw[i] = Sample(p, f);
            if (!AppendToMix(raw.data(), frames, f.channels, f.rate, out)) {
                out->samples.clear();
                return false;
            }
            return true;
        }
        at = body + static_cast<std::size_t>(length) + (length & 1);  // chunks are word-aligned
    }
    return false;
}

}  // namespace pw::core
