// MP3 through the LAME library, with the LAME info tag written into the
// first frame so decoders trim the encoder's delay and padding and play the
// samples exactly as rendered; and plain 16-bit PCM WAV.

#include <lame/lame.h>

#include <cstdio>
#include <memory>
#include <string>

#include "synth.h"

namespace pwsound {

namespace {

// CRC-16 as the info tag uses it (polynomial 0x8005, bits reflected).
unsigned Crc16(const unsigned char* p, size_t n) {
    unsigned crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc & 0xffff;
}

// Adds `extra` samples to the delay and padding the info tag declares, so a
// gapless decoder drops the context laid around the loop. The tag sits after
// the 4-byte header and 32 bytes of side information (MPEG-1, two channels):
// "Info" and 116 more bytes, then the LAME block whose bytes 21-23 hold the
// delay and padding (12 bits each) and whose bytes 34-35 hold a CRC of the
// frame's first 190 bytes.
bool WidenTrim(unsigned char* frame, size_t size, unsigned extra) {
    const size_t info = 36, lame = info + 120;
    if (size < 192 || std::string(reinterpret_cast<char*>(frame + info), 4) != "Info" ||
        std::string(reinterpret_cast<char*>(frame + lame), 4) != "LAME")
        return false;
    if (Crc16(frame, 190) != static_cast<unsigned>((frame[190] << 8) | frame[191]))
        return false;  // not the layout we know
    unsigned char* dp = frame + lame + 21;
    const unsigned delay = (dp[0] << 4) | (dp[1] >> 4);
    const unsigned padding = ((dp[1] & 0x0f) << 8) | dp[2];
    const unsigned d2 = delay + extra, p2 = padding + extra;
    if (d2 > 0xfff || p2 > 0xfff) return false;
    dp[0] = static_cast<unsigned char>(d2 >> 4);
    dp[1] = static_cast<unsigned char>(((d2 & 0x0f) << 4) | (p2 >> 8));
    dp[2] = static_cast<unsigned char>(p2 & 0xff);
    const unsigned crc = Crc16(frame, 190);
    frame[190] = static_cast<unsigned char>(crc >> 8);
    frame[191] = static_cast<unsigned char>(crc & 0xff);
    return true;
}

}  // namespace

bool WriteMp3(const char* path, const Stereo& in, int kbps, bool loop) {
    // Two frames of context either side of a loop.
    const size_t context = loop ? 2 * 1152 : 0;
    if (in.Size() <= context) return false;
    Stereo s(in.Size() + 2 * context);
    for (size_t i = 0; i < s.Size(); ++i) {
        const size_t j = (i + in.Size() - context) % in.Size();
        s.l[i] = in.l[j];
        s.r[i] = in.r[j];
    }

    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> gf(lame_init(), lame_close);
    if (!gf) return false;
    lame_set_num_channels(gf.get(), 2);
    lame_set_in_samplerate(gf.get(), kSampleRate);
    lame_set_out_samplerate(gf.get(), kSampleRate);  // MPEG-1 Layer III at 44.1 kHz
    lame_set_VBR(gf.get(), vbr_off);
    lame_set_brate(gf.get(), kbps);
    lame_set_mode(gf.get(), JOINT_STEREO);
    lame_set_quality(gf.get(), 2);
    lame_set_bWriteVbrTag(gf.get(), 1);
    if (lame_init_params(gf.get()) < 0) return false;

    std::vector<unsigned char> mp3;
    std::vector<unsigned char> chunk(1 << 16);
    const size_t block = 8192;
    std::vector<float> l(block), r(block);
    for (size_t at = 0; at < s.Size(); at += block) {
        const size_t n = std::min(block, s.Size() - at);
        for (size_t i = 0; i < n; ++i) {
            l[i] = static_cast<float>(s.l[at + i]);
            r[i] = static_cast<float>(s.r[at + i]);
        }
        const int got =
            lame_encode_buffer_ieee_float(gf.get(), l.data(), r.data(), static_cast<int>(n),
                                          chunk.data(), static_cast<int>(chunk.size()));
        if (got < 0) return false;
        mp3.insert(mp3.end(), chunk.begin(), chunk.begin() + got);
    }
    const int tail = lame_encode_flush(gf.get(), chunk.data(), static_cast<int>(chunk.size()));
    if (tail < 0) return false;
    mp3.insert(mp3.end(), chunk.begin(), chunk.begin() + tail);

    // LAME began the stream with an empty frame kept for the info tag.
    unsigned char tag[2048];
    const size_t tagsize = lame_get_lametag_frame(gf.get(), tag, sizeof tag);
    if (tagsize == 0 || tagsize > sizeof tag || tagsize > mp3.size()) return false;
    if (context && !WidenTrim(tag, tagsize, static_cast<unsigned>(context))) return false;
    std::copy(tag, tag + tagsize, mp3.begin());

    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(mp3.data(), 1, mp3.size(), f) == mp3.size();
    return std::fclose(f) == 0 && ok;
}

namespace {
void Put16(std::vector<unsigned char>& b, unsigned v) {
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}
void Put32(std::vector<unsigned char>& b, unsigned long v) {
    Put16(b, v & 0xffff);
    Put16(b, (v >> 16) & 0xffff);
}
void PutTag(std::vector<unsigned char>& b, const char* t) { b.insert(b.end(), t, t + 4); }
}  // namespace

bool WriteWav(const char* path, const Stereo& s) {
    const unsigned channels = 2, bits = 16;
    const unsigned long data = s.Size() * channels * (bits / 8);
    std::vector<unsigned char> b;
    PutTag(b, "RIFF");
    Put32(b, 36 + data);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, channels);
    Put32(b, kSampleRate);
    Put32(b, kSampleRate * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    PutTag(b, "data");
    Put32(b, data);
    for (size_t i = 0; i < s.Size(); ++i) {
        for (double v : {s.l[i], s.r[i]}) {
            const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
            Put16(b, static_cast<unsigned>(q) & 0xffff);
        }
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace pwsound
