// The frames and the gapless tag of MP3 files, read by the core for the
// systems whose MP3 decoders do not trim by the tag (Windows' ACM codec
// gives every sample the frames hold) or take a long file in pieces (the
// browser). The music must loop with no gap and no click: it is encoded
// with the encoder's delay and padding declared in the tag, and only with
// those samples cut off does it close exactly on its bar line.
#include "mix.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pw::core {
namespace {

// Every Layer III decoder's output lags the encoded sound by this much.
constexpr int kDecoderDelay = 529;

std::uint32_t Be32(const unsigned char* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Where the first frame starts: after an ID3v2 tag, if there is one, and
// its footer, which only version 4 has.
std::size_t FirstFrame(const unsigned char* b, std::size_t size) {
    if (size < 10 || std::memcmp(b, "ID3", 3) != 0) return 0;
    std::size_t length = (static_cast<std::size_t>(b[6] & 0x7F) << 21) |
                         (static_cast<std::size_t>(b[7] & 0x7F) << 14) |
                         (static_cast<std::size_t>(b[8] & 0x7F) << 7) | (b[9] & 0x7F);
    bool footer = b[3] == 4 && (b[5] & 0x10) != 0;
    return 10 + length + (footer ? 10 : 0);
}

// A Layer III frame's header at h: false for anything else, or a bit rate
// or sample rate that is not one.
bool ReadHeader(const unsigned char* h, Mp3Stream* s) {
    static const int kRates[3] = {44100, 48000, 32000};
    static const int kMpeg1Rates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                        112, 128, 160, 192, 224, 256, 320, 0};
    static const int kMpeg2Rates[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                        64, 80, 96, 112, 128, 144, 160, 0};
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int layer = (h[1] >> 1) & 3;    // 1: Layer III
    int bitindex = h[2] >> 4, rateindex = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateindex == 3) return false;
    s->version = version == 3 ? 1 : version == 2 ? 2 : 25;
    s->rate = kRates[rateindex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    s->channels = (h[3] >> 6) == 3 ? 1 : 2;
    s->bitrate = (version == 3 ? kMpeg1Rates : kMpeg2Rates)[bitindex];
    if (s->bitrate == 0) return false;  // free format is nothing the cabinet plays
    s->framebytes = (version == 3 ? 144000 : 72000) * s->bitrate / s->rate + ((h[2] >> 1) & 1);
    s->crc = (h[1] & 1) == 0;
    return true;
}

// Where the "Xing" or "Info" tag of the frame s is, when it has one with
// its flags before end (the frame's end, or the file's); else 0. The tag
// follows the side information, where the frame's sound would start:
// encoders write it there in a frame marked as having a CRC too, with no
// CRC before it, and decoders read it there.
std::size_t InfoTag(const unsigned char* b, std::size_t end, const Mp3Stream& s) {
    bool mono = s.channels == 1;
    std::size_t side = s.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::size_t tag = s.start + 4 + side;
    if (tag + 8 > end) return 0;
    bool named = std::memcmp(b + tag, "Xing", 4) == 0 || std::memcmp(b + tag, "Info", 4) == 0;
    return named ? tag : 0;
}

}  // namespace

std::int64_t Gapless::Length() const { return frames * samplesperframe - delay - padding; }

bool FindMp3Stream(const unsigned char* b, std::size_t size, Mp3Stream* out) {
    std::size_t at = FirstFrame(b, size);
    if (at >= size || size - at < 4) return false;
    Mp3Stream s;
    if (!ReadHeader(b + at, &s)) return false;
    s.start = at;
    *out = s;
    return true;
}

bool ReadGaplessTag(const unsigned char* b, std::size_t size, Gapless* out) {
    *out = Gapless{};
    Mp3Stream s;
    if (!FindMp3Stream(b, size, &s)) return false;
    std::size_t end = std::min(size, s.start + static_cast<std::size_t>(s.framebytes));
    std::size_t tag = InfoTag(b, end, s);
    if (tag == 0) return false;
    std::uint32_t flags = Be32(b + tag + 4);
    std::size_t p = tag + 8;
    if ((flags & 1) == 0 || p + 4 > end) return false;  // no frame count: nothing to go by
    Gapless g;
    g.frames = Be32(b + p);
    g.samplesperframe = s.version == 1 ? 1152 : 576;
    p += 4;
    if (flags & 2) p += 4;    // byte count
    if (flags & 4) p += 100;  // seek table
    if (flags & 8) p += 4;    // quality
    // The encoder's block (LAME's, or the same layout by the libraries that
    // copy it), within the tag's frame: 9 bytes of name, then the delay and
    // padding at byte 21, 12 bits each.
    if (p + 24 <= end &&
        (std::memcmp(b + p, "LAME", 4) == 0 || std::memcmp(b + p, "Lavc", 4) == 0 ||
         std::memcmp(b + p, "Lavf", 4) == 0)) {
        const unsigned char* d = b + p + 21;
        g.delay = (d[0] << 4) | (d[1] >> 4);
        g.padding = ((d[1] & 0x0F) << 8) | d[2];
    }
    if (g.frames <= 0 || g.Length() <= 0) return false;
    *out = g;
    return true;
}

bool ReadMp3Frames(const unsigned char* b, std::size_t size, Mp3Frames* out) {
    *out = Mp3Frames{};
    Mp3Frames f;
    if (!FindMp3Stream(b, size, &f.stream) || size > 0xFFFFFFFFu) return false;
    f.gapless = ReadGaplessTag(b, size, &f.tag);
    // the tag's frame holds no sound
    auto first = static_cast<std::size_t>(f.stream.framebytes);
    std::size_t at = f.stream.start;
    if (first <= size - at && InfoTag(b, at + first, f.stream) != 0) at += first;
    Mp3Stream h;
    while (size - at >= 4 && ReadHeader(b + at, &h) && h.version == f.stream.version &&
           h.rate == f.stream.rate && static_cast<std::size_t>(h.framebytes) <= size - at) {
        f.starts.push_back(static_cast<std::uint32_t>(at));
        at += static_cast<std::size_t>(h.framebytes);
    }
    // nothing after the frames but perhaps an ID3v1 tag
    bool id3v1 = size - at == 128 && std::memcmp(b + at, "TAG", 3) == 0;
    if (f.starts.empty() || (at != size && !id3v1)) return false;
    f.starts.push_back(static_cast<std::uint32_t>(at));
    *out = std::move(f);
    return true;
}

Trim TrimGapless(const Gapless& tag, std::size_t decoded) {
    std::int64_t length = tag.Length();
    auto n = static_cast<std::int64_t>(decoded);
    if (length <= 0 || n <= length) return {0, decoded};  // trimmed already, or nothing to go by
    std::int64_t front = tag.delay + kDecoderDelay;
    // a decoder that plays the tag's own frame gives its silence first
    if (n >= (tag.frames + 1) * tag.samplesperframe) front += tag.samplesperframe;
    front = std::min(front, n);
    return {static_cast<std::size_t>(front), static_cast<std::size_t>(std::min(length, n - front))};
}

}  // namespace pw::core
