// The core's own sound, for systems with a bare sound device: WAV decoding
// and its refusals, the conversion into the mix's format, the MP3 gapless
// tag and the trim it gives a decoder that trims nothing, and the mix of
// the effect slot over the looping music.
#include <gtest/gtest.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mix.h"
#include "tune_length.h"

namespace {

using namespace pw::core;

// Ends in a slash, so the tests append a bare file name to it.
const std::string kData = std::string(PW_SOURCE_DIR) + "/Data/";

// A file that cannot be opened gives an empty vector, not an error; the callers find out through
// their own size or decode assertions.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// ---- WAV ---------------------------------------------------------------------

void Put16(std::vector<unsigned char>* b, unsigned v) {
    // Low byte first, as RIFF wants: 0x1234 is stored as 0x34, 0x12. Bits above the sixteenth are
    // dropped.
    b->push_back(static_cast<unsigned char>(v));
    b->push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>* b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// The defaults describe a valid 16-bit stereo file at 44100 Hz, so a test sets just the fields it
// is about.
struct WavShape {
    unsigned tag = 1;
    unsigned channels = 2;
    std::uint32_t rate = 44100;
    unsigned bits = 16;
    int blockalign = -1;           // -1: as the shape says
    std::int64_t datalength = -1;  // -1: the data's own length
    bool formatfirst = true;
};

// Lays out a RIFF file as LIST, fmt and data, or with fmt last when formatfirst is false. The
// chunks are gathered apart from the header because the RIFF size in front of them depends on
// their total.
std::vector<unsigned char> MakeWav(const WavShape& s, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> fmt, b;
    Put16(&fmt, s.tag);
    Put16(&fmt, s.channels);
    Put32(&fmt, s.rate);
    // Bytes per second: 44100 x 2 x 16 / 8 = 176400 for the default shape.
    Put32(&fmt, s.rate * s.channels * s.bits / 8);
    Put16(&fmt, s.blockalign >= 0 ? s.blockalign : s.channels * s.bits / 8);
    Put16(&fmt, s.bits);
    std::vector<unsigned char> chunks;
    // The length written is passed apart from the body, which lets datalength claim more or less
    // than the bytes that follow.
    auto chunk = [&](const char* id, const std::vector<unsigned char>& body, std::int64_t length) {
        chunks.insert(chunks.end(), id, id + 4);
        Put32(&chunks, static_cast<std::uint32_t>(length));
        chunks.insert(chunks.end(), body.begin(), body.end());
        // An odd body is followed by a zero byte that its length does not count: the 5-byte LIST
        // body takes 8 + 5 + 1 = 14 bytes, and a reader that forgets the pad misses the next chunk
        // by one.
        if (body.size() & 1) chunks.push_back(0);
    };
    std::vector<unsigned char> list = {'I', 'N', 'F', 'O', 'x'};  // an odd chunk to step over
    chunk("LIST", list, list.size());
    if (s.formatfirst) chunk("fmt ", fmt, fmt.size());
    chunk("data", data, s.datalength >= 0 ? s.datalength : static_cast<std::int64_t>(data.size()));
    if (!s.formatfirst) chunk("fmt ", fmt, fmt.size());
    b = {'R', 'I', 'F', 'F'};
    // The size counts the four letters of WAVE and the chunks, but not the 8 bytes of RIFF and the
    // size itself.
    Put32(&b, static_cast<std::uint32_t>(chunks.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

// A refused file is reported here without stopping the test; the samples are still returned, for
// the caller's comparison.
std::vector<std::int16_t> Decoded(const std::vector<unsigned char>& file) {
    Pcm pcm;
    EXPECT_TRUE(DecodeWav(file.data(), file.size(), &pcm));
    return pcm.samples;
}

TEST(MixWav, EachSampleFormatBecomes16BitStereo) {
    // 16-bit stereo: as it is
    EXPECT_EQ(Decoded(MakeWav({}, {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F})),
              (std::vector<std::int16_t>{1, -1, -32768, 32767}));
    // 8-bit mono: unsigned, doubled to both sides
    WavShape u8;
    u8.channels = 1;
    u8.bits = 8;
    // 0x80 is the middle of the unsigned range and becomes 0; 0xFF becomes (255 - 128) x 256 =
    // 32512, and 0x00 becomes -128 x 256 = -32768.
    EXPECT_EQ(Decoded(MakeWav(u8, {0x80, 0xFF, 0x00})),
              (std::vector<std::int16_t>{0, 0, 127 * 256, 127 * 256, -32768, -32768}));
    // 24 and 32 bits: their top 16
    WavShape s24;
    s24.channels = 1;
    s24.bits = 24;
    // The bytes are 0x1234AA, low byte first. The 0xAA is cut off, not rounded: rounding would
    // give 0x1235.
    EXPECT_EQ(Decoded(MakeWav(s24, {0xAA, 0x34, 0x12})),
              (std::vector<std::int16_t>{0x1234, 0x1234}));
    WavShape s32 = s24;
    s32.bits = 32;
    // 0xFACEBBAA keeps its top half with its sign: 0xFACE is 64206, and 64206 - 65536 = -1330.
    EXPECT_EQ(Decoded(MakeWav(s32, {0xAA, 0xBB, 0xCE, 0xFA})),
              (std::vector<std::int16_t>{-1330, -1330}));  // 0xFACE
    // float, clipped beyond full scale; extensible headers name their format inside
    WavShape f32 = s24;
    // Format tag 3 is IEEE float in WAV files; 1, the default, is integer PCM.
    f32.tag = 3;
    f32.bits = 32;
    std::vector<unsigned char> floats;
    for (float v : {0.5f, -2.0f, 1.5f}) {
        // The float's bits are copied into an integer so that Put32 can write them low byte first
        // whatever the host's order.
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        Put32(&floats, u);
    }
    // Full scale is 32768: 0.5 gives 16384, while -2.0 and 1.5 stop at the two ends of the 16-bit
    // range.
    EXPECT_EQ(Decoded(MakeWav(f32, floats)),
              (std::vector<std::int16_t>{16384, 16384, -32768, -32768, 32767, 32767}));
}

TEST(MixWav, HeadersThatLieOrAreNotTakenAreRefused) {
    const std::vector<unsigned char> data(64, 0x11);
    struct Case {
        const char* what;
        WavShape shape;
    };
    std::vector<Case> cases;
    // Starts from the valid default shape for every case, so that the change made to it is the
    // reason for the refusal.
    auto with = [&](const char* what, auto change) {
        WavShape s;
        change(s);
        cases.push_back({what, s});
    };
    with("no channels", [](WavShape& s) { s.channels = 0; });
    with("three channels", [](WavShape& s) { s.channels = 3; });
    with("4000 Hz", [](WavShape& s) { s.rate = 4000; });
    with("384000 Hz", [](WavShape& s) { s.rate = 384000; });
    with("12 bits", [](WavShape& s) { s.bits = 12; });
    with("64-bit float", [](WavShape& s) {
        s.tag = 3;
        s.bits = 64;
    });
    with("compressed", [](WavShape& s) { s.tag = 2; });
    // 16-bit stereo needs a block of 2 x 16 / 8 = 4 bytes, so 3 contradicts the other fields.
    with("a block of the wrong size", [](WavShape& s) { s.blockalign = 3; });
    with("data beyond the file", [](WavShape& s) { s.datalength = 1 << 30; });
    with("data before its format", [](WavShape& s) { s.formatfirst = false; });
    for (const Case& c : cases) {
        std::vector<unsigned char> file = MakeWav(c.shape, data);
        Pcm pcm;
        // Filled beforehand, so the check below proves that a refusal empties the output and
        // leaves no old samples to be played.
        pcm.samples = {1, 2};
        EXPECT_FALSE(DecodeWav(file.data(), file.size(), &pcm)) << c.what;
        EXPECT_TRUE(pcm.samples.empty()) << c.what;
    }
    std::vector<unsigned char> good = MakeWav({}, data);
    Pcm pcm;
    // The cuts leave nothing, less than the 12-byte RIFF header, a format chunk that breaks off
    // (its body runs from byte 34 to 50), and a data chunk one byte shorter than it claims.
    for (std::size_t cut : {std::size_t{0}, std::size_t{11}, std::size_t{40}, good.size() - 1}) {
        EXPECT_FALSE(DecodeWav(good.data(), cut, &pcm)) << "cut to " << cut << " bytes";
    }
    std::vector<unsigned char> text(200, 'a');
    EXPECT_FALSE(DecodeWav(text.data(), text.size(), &pcm));
}

TEST(MixWav, TheCabinetsOwnWavsDecodeWhole) {
    // The second name is split before its 4 because a hex escape takes in every hex digit after
    // it: joined, the 4 would become part of the last escape.
    for (const char* name : {"Huseikai01-1.wav",
                             "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"
                             "4.wav"}) {
        std::vector<unsigned char> file = ReadAll(kData + name);
        // 44 bytes are the RIFF header, a plain 16-byte format chunk and the head of the data
        // chunk: 12 + 24 + 8. An unreadable file stops here.
        ASSERT_GT(file.size(), 44u) << name;
        Pcm pcm;
        ASSERT_TRUE(DecodeWav(file.data(), file.size(), &pcm)) << name;
        // 16-bit stereo at 44.1 kHz: the samples are the data chunk's bytes
        const unsigned char* data = nullptr;
        // Finds the data chunk independently of DecodeWav. The loop's own step passes the 8-byte
        // chunk head and the line at the end of the body passes the content with its pad: a
        // 16-byte chunk at 12 leads to 12 + 16 + 8 = 36.
        for (std::size_t i = 12; i + 8 <= file.size(); i += 8) {
            std::uint32_t n =
                file[i + 4] | file[i + 5] << 8 | file[i + 6] << 16 | file[i + 7] << 24;
            if (std::memcmp(&file[i], "data", 4) == 0) {
                data = &file[i + 8];
                // Two bytes make one sample, counted over both channels. This must hold before the
                // memcmp below, which takes its length from pcm.
                ASSERT_EQ(pcm.samples.size(), n / 2) << name;
                break;
            }
            i += n + (n & 1);
        }
        ASSERT_NE(data, nullptr) << name;
        // Compares raw memory with the file's bytes, which presumes a little-endian host.
        EXPECT_EQ(std::memcmp(pcm.samples.data(), data, pcm.samples.size() * 2), 0) << name;
    }
}

TEST(MixFormat, OtherRatesAreResampledAlongStraightLines) {
    // 22050 Hz mono: every second output frame falls half-way between two
    const std::int16_t in[] = {0, 1000, -1000};
    Pcm out;
    // The input is read at steps of 22050 / 44100 = 0.5, so at 0, 0.5, 1, 1.5, 2 and 2.5: 0, 500,
    // 1000, 0, -1000, and -1000 again, as there is no fourth frame to draw a line to.
    ASSERT_TRUE(AppendToMix(in, 3, 1, 22050, &out));
    EXPECT_EQ(out.samples, (std::vector<std::int16_t>{0, 0, 500, 500, 1000, 1000, 0, 0, -1000,
                                                      -1000, -1000, -1000}));
    // appended after what is there; 88200 Hz keeps every second frame
    const std::int16_t st[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Steps of 88200 / 44100 = 2 take frames 0 and 2, which are 1, 2 and 5, 6. They are looked for
    // at the end of out, behind the first conversion.
    ASSERT_TRUE(AppendToMix(st, 4, 2, 88200, &out));
    EXPECT_EQ(std::vector<std::int16_t>(out.samples.end() - 4, out.samples.end()),
              (std::vector<std::int16_t>{1, 2, 5, 6}));
    EXPECT_FALSE(AppendToMix(in, 3, 3, 44100, &out));
    EXPECT_FALSE(AppendToMix(in, 3, 1, 1000, &out));
}

// ---- the gapless tag -------------------------------------------------------------

TEST(MixGapless, TheTunesTagGivesItsExactLength) {
    std::vector<unsigned char> file = ReadAll(kData + "color drop.mp3");
    Gapless tag;
    ASSERT_TRUE(ReadGaplessTag(file.data(), file.size(), &tag));
    EXPECT_EQ(tag.samplesperframe, 1152);
    EXPECT_EQ(tag.Length(), pwsound::kTuneSamples);
    Mp3Stream s;
    ASSERT_TRUE(FindMp3Stream(file.data(), file.size(), &s));
    EXPECT_EQ(s.start, 0u);
    EXPECT_EQ(s.version, 1);
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.bitrate, 192);
    EXPECT_EQ(s.framebytes, 626 + (file[2] >> 1 & 1));  // 144000 x 192 / 44100, and its padding
    // the next frame starts right after it
    EXPECT_EQ(file[s.framebytes], 0xFF);
    // the same file behind an ID3v2 tag (with a footer)
    std::vector<unsigned char> id3 = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 2};
    id3.resize(10 + 130 + 10, 0);
    id3.insert(id3.end(), file.begin(), file.end());
    Gapless behind;
    ASSERT_TRUE(ReadGaplessTag(id3.data(), id3.size(), &behind));
    EXPECT_EQ(behind.Length(), tag.Length());
    EXPECT_EQ(behind.delay, tag.delay);
    ASSERT_TRUE(FindMp3Stream(id3.data(), id3.size(), &s));
    EXPECT_EQ(s.start, 150u);
}

TEST(MixGapless, FilesWithoutAUsableTagAreNotTrimmed) {
    std::vector<unsigned char> file = ReadAll(kData + "cat1a.mp3");
    ASSERT_GT(file.size(), 200u);
    Gapless tag;
    struct Case {
        const char* what;
        std::size_t at;
        unsigned char value;
    };
    // the tag sits after the header and 32 bytes of side information
    for (const Case& c : {Case{"no tag", 36, 'X'}, Case{"no frame count", 43, 0x0E},
                          Case{"Layer II", 1, 0xFD}, Case{"no sync", 0, 0x7F}}) {
        std::vector<unsigned char> broken = file;
        broken[c.at] = c.value;
        EXPECT_FALSE(ReadGaplessTag(broken.data(), broken.size(), &tag)) << c.what;
    }
    // 40 bytes end right after the tag's four letters, before its flags.
    EXPECT_FALSE(ReadGaplessTag(file.data(), 40, &tag)) << "cut short";
    EXPECT_EQ(TrimGapless(Gapless{0, 1152, 0, 0}, 5000).keep, 5000u);
}

// TrimGapless is given no more than the number of decoded frames, and has to tell from that what
// the decoder has already left out.
TEST(MixGapless, EachKindOfDecoderIsTrimmedToTheEncodedSound) {
    Gapless tag;
    tag.frames = 100;
    tag.delay = 576;
    tag.padding = 1000;
    // 115200 - 576 - 1000 = 113624 sample frames, the same answer wanted from all three decoders.
    const std::size_t length = 100 * 1152 - 576 - 1000;
    struct Case {
        const char* decoder;
        std::size_t decoded, skip;
    };
    // 529 is the delay a Layer III decoder adds to the encoder's own. A decoder that also plays
    // the tag's frame as silence needs 1152 more: 1152 + 576 + 529 = 2257 against 1105. One whose
    // output already has the exact length needs no skip.
    for (const Case& c : {Case{"plays the tag's frame too", 101 * 1152, 1152 + 576 + 529},
                          Case{"skips the tag's frame", 100 * 1152, 576 + 529},
                          Case{"trims by the tag itself", length, 0}}) {
        Trim t = TrimGapless(tag, c.decoded);
        EXPECT_EQ(t.skip, c.skip) << c.decoder;
        EXPECT_EQ(t.keep, length) << c.decoder;
    }
    EXPECT_EQ(TrimGapless(tag, 700).keep, 700u) << "shorter than the sound: kept whole";
}

// An MP3 decoded whole by libmpg123, with or without its own gapless trim.
std::vector<std::int16_t> Mpg123(const std::string& path, bool gapless) {
    std::vector<std::int16_t> out;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    // A failure to start or open gives an empty result, which the callers' size checks then catch.
    if (mh == nullptr) return out;
    // Sets the whole flag word: a plain 0 is needed for the untrimmed decode because libmpg123
    // trims by default.
    mpg123_param(mh, MPG123_FLAGS, gapless ? MPG123_GAPLESS : 0, 0.0);
    // Clears the accepted formats and then allows a single one, so that the bytes read below can
    // be taken as 16-bit stereo.
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
        unsigned char buf[16384];
        std::size_t got = 0;
        int r;
        // A new format is announced once before or with the sound and is no error. The end can
        // arrive together with a last piece of sound, so that piece is kept before the loop stops.
        while ((r = mpg123_read(mh, buf, sizeof buf, &got)) == MPG123_OK ||
               r == MPG123_NEW_FORMAT || (r == MPG123_DONE && got > 0)) {
            const auto* s = reinterpret_cast<const std::int16_t*>(buf);
            out.insert(out.end(), s, s + got / 2);
            if (r == MPG123_DONE) break;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return out;
}

TEST(MixGapless, AnUntrimmedDecodeTrimmedByTheTagIsTheGaplessOne) {
    for (const char* name : {"color drop.mp3", "cat1a.mp3"}) {
        std::vector<unsigned char> file = ReadAll(kData + name);
        Gapless tag;
        ASSERT_TRUE(ReadGaplessTag(file.data(), file.size(), &tag)) << name;
        std::vector<std::int16_t> whole = Mpg123(kData + name, false);
        std::vector<std::int16_t> gapless = Mpg123(kData + name, true);
        ASSERT_EQ(gapless.size() / 2, static_cast<std::size_t>(tag.Length())) << name;
        // Both vectors hold two samples for each frame, while the tag and the trim count frames:
        // hence the halving here and the doubling of skip below.
        Trim t = TrimGapless(tag, whole.size() / 2);
        ASSERT_EQ(t.keep, gapless.size() / 2) << name;
        // With nothing to skip, the decode meant to be untrimmed would have been trimmed already,
        // and the comparison below would prove nothing.
        EXPECT_GT(t.skip, 0u) << name << ": libmpg123 trimmed without being asked";
        EXPECT_TRUE(std::equal(gapless.begin(), gapless.end(), whole.begin() + 2 * t.skip))
            << name << ": the trimmed samples are not the gapless decoder's";
    }
}

// ---- MP3 files of every shape the readers meet ---------------------------------

// An MP3 made here by LAME from a rising tone: with or without an ID3v2 tag
// before it (version 4 with its footer, or version 3), CRC-protected
// frames, the gapless tag and an ID3v1 tag after it.
struct Mp3Shape {
    const char* what;
    int id3 = 0;  // the ID3v2 tag's version, or 0 for none
    bool crc = false;
    bool gapless = true;
    bool id3v1 = false;
    int rate = 44100;
    int channels = 2;
};

// bytes is filled last in EncodeMp3, so an empty vector means that encoding failed, even when
// samples is already set.
struct Encoded {
    std::vector<unsigned char> bytes;
    std::size_t id3 = 0;  // the ID3v2 tag's bytes, footer and all
    int delay = 0, padding = 0;
    std::size_t samples = 0;  // the sample frames encoded
};

Encoded EncodeMp3(const Mp3Shape& shape) {
    Encoded e;
    // Owns the encoder, so the early returns below close it too.
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> gf(lame_init(), lame_close);
    if (!gf) return e;
    lame_set_num_channels(gf.get(), shape.channels);
    lame_set_in_samplerate(gf.get(), shape.rate);
    lame_set_out_samplerate(gf.get(), shape.rate);
    lame_set_brate(gf.get(), shape.rate == 44100 ? 128 : 64);
    lame_set_mode(gf.get(), shape.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_error_protection(gf.get(), shape.crc ? 1 : 0);
    lame_set_bWriteVbrTag(gf.get(), shape.gapless ? 1 : 0);
    // Fixes the settings made above, so they have to come first; a combination LAME cannot encode
    // is turned down here.
    if (lame_init_params(gf.get()) < 0) return e;
    // a second and a bit, so that the sound ends part-way into a frame
    e.samples = static_cast<std::size_t>(shape.rate) + 333;
    std::vector<short> l(e.samples), r(e.samples);
    for (std::size_t i = 0; i < e.samples; ++i) {
        double t = static_cast<double>(i) / shape.rate;
        // The pitch climbs from 200 Hz by 800 Hz a second, so the wave does not repeat and a trim
        // that is off by a few samples cannot match by chance. The right side is the left inverted
        // at half height, which tells the channels apart.
        l[i] = static_cast<short>(9000 * std::sin(2 * 3.14159265 * (200 + 400 * t) * t));
        r[i] = static_cast<short>(-l[i] / 2);
    }
    std::vector<unsigned char> mp3(e.samples * 2 + 16384);
    int got = lame_encode_buffer(gf.get(), l.data(), r.data(), static_cast<int>(e.samples),
                                 mp3.data(), static_cast<int>(mp3.size()));
    if (got < 0) return e;
    // The flush writes the frames LAME still holds, right behind the first got bytes and within
    // what is left of the buffer.
    int tail = lame_encode_flush(gf.get(), mp3.data() + got, static_cast<int>(mp3.size()) - got);
    if (tail < 0) return e;
    mp3.resize(static_cast<std::size_t>(got + tail));
    if (shape.gapless) {
        // LAME began the stream with a frame kept for the tag
        unsigned char tag[2048];
        // Asked for after the flush, as the tag records totals that are not known earlier. It is
        // then copied over the placeholder frame at the start, so the stream's length does not
        // change.
        std::size_t size = lame_get_lametag_frame(gf.get(), tag, sizeof tag);
        if (size == 0 || size > mp3.size()) return e;
        std::copy(tag, tag + size, mp3.begin());
    }
    // Also read after the flush: the padding depends on where the last frame ended.
    e.delay = lame_get_encoder_delay(gf.get());
    e.padding = lame_get_encoder_padding(gf.get());
    if (shape.id3 != 0) {
        // 130 bytes of the tag's own padding, its size in 7-bit bytes
        std::vector<unsigned char> tag = {
            'I', 'D', '3', static_cast<unsigned char>(shape.id3), 0, 0, 0, 0, 1, 2};
        tag.resize(10 + 130, 0);
        // The footer adds 10 bytes the size field does not count, so the audio starts at 150
        // behind version 4 and at 140 behind version 3.
        if (shape.id3 == 4) {
            tag[5] = 0x10;
            const unsigned char footer[] = {'3', 'D', 'I', 4, 0, 0x10, 0, 0, 1, 2};
            tag.insert(tag.end(), footer, footer + 10);
        }
        e.id3 = tag.size();
        mp3.insert(mp3.begin(), tag.begin(), tag.end());
    }
    if (shape.id3v1) {
        // An ID3v1 tag is a fixed 128 bytes at the very end, known by its first three letters.
        std::vector<unsigned char> tag(128, ' ');
        std::memcpy(tag.data(), "TAG", 3);
        mp3.insert(mp3.end(), tag.begin(), tag.end());
    }
    e.bytes = std::move(mp3);
    return e;
}

// What libmpg123 makes of an MP3's bytes: where each frame of sound starts,
// and its samples decoded with its own gapless trim or without.
struct Mpg123Reading {
    std::vector<std::uint32_t> starts;
    std::vector<std::int16_t> gapless, whole;
};

std::vector<std::int16_t> Mpg123Decode(const std::vector<unsigned char>& bytes, bool gapless,
                                       std::vector<std::uint32_t>* starts) {
    std::vector<std::int16_t> out;
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (mh == nullptr) return out;
    mpg123_param(mh, MPG123_FLAGS, (gapless ? MPG123_GAPLESS : 0) | MPG123_QUIET, 0.0);
    // Feeds the whole file from memory at once; when libmpg123 then asks for more, the loop below
    // ends.
    if (mpg123_open_feed(mh) == MPG123_OK &&
        mpg123_feed(mh, bytes.data(), bytes.size()) == MPG123_OK) {
        int r;
        off_t num = 0;
        unsigned char* audio = nullptr;
        std::size_t got = 0;
        // Finding a frame and decoding it are separate calls, which lets the position be noted in
        // between. The format announced at the first frame is not a failure.
        while ((r = mpg123_framebyframe_next(mh)) == MPG123_OK || r == MPG123_NEW_FORMAT) {
            if (starts != nullptr)
                starts->push_back(static_cast<std::uint32_t>(mpg123_framepos(mh)));
            if (mpg123_framebyframe_decode(mh, &num, &audio, &got) != MPG123_OK) break;
            const auto* s = reinterpret_cast<const std::int16_t*>(audio);
            // Copied at once, because the audio belongs to the handle and changes with the next
            // frame.
            out.insert(out.end(), s, s + got / 2);
        }
    }
    mpg123_delete(mh);
    return out;
}

Mpg123Reading ReadWithMpg123(const std::vector<unsigned char>& bytes) {
    Mpg123Reading m;
    m.gapless = Mpg123Decode(bytes, true, nullptr);
    m.whole = Mpg123Decode(bytes, false, &m.starts);
    return m;
}

TEST(MixMp3, EveryShapeIsReadAsLibmpg123ReadsIt) {
    const Mp3Shape shapes[] = {
        {"plain, no tags"},
        {"gapless", 0, false, true},
        {"gapless, CRC", 0, true, true},
        {"CRC, no tags", 0, true, false},
        {"ID3v2.4 with its footer", 4, false, false},
        {"ID3v2.4 with its footer, gapless", 4, false, true},
        {"ID3v2.4 with its footer, gapless, CRC", 4, true, true},
        {"ID3v2.3, gapless, CRC", 3, true, true},
        {"gapless, ID3v1 after", 0, false, true, true},
        {"gapless, mono", 0, false, true, false, 44100, 1},
        {"gapless, CRC, mono", 0, true, true, false, 44100, 1},
        {"MPEG-2, gapless, CRC", 0, true, true, false, 22050, 2},
        {"MPEG-2, gapless, mono", 0, false, true, false, 22050, 1},
        {"MPEG-2.5, gapless", 4, false, true, false, 11025, 2},
    };
    // each shape on its own: one that fails stops only its own checks
    auto check = [](const Mp3Shape& shape) {
        Encoded e = EncodeMp3(shape);
        ASSERT_FALSE(e.bytes.empty());
        const unsigned char* b = e.bytes.data();
        const std::size_t size = e.bytes.size();
        Mpg123Reading m = ReadWithMpg123(e.bytes);
        const int channels = shape.channels;
        // Untrimmed, the decode still holds the encoder's delay and padding and must be longer
        // than what went in; anything shorter means that frames were lost.
        ASSERT_GT(m.whole.size(), e.samples * channels);

        Mp3Stream s;
        ASSERT_TRUE(FindMp3Stream(b, size, &s));
        EXPECT_EQ(s.start, e.id3);
        EXPECT_EQ(s.crc, shape.crc);
        EXPECT_EQ(s.rate, shape.rate);
        EXPECT_EQ(s.channels, shape.channels);

        Gapless tag;
        EXPECT_EQ(ReadGaplessTag(b, size, &tag), shape.gapless);
        if (shape.gapless) {
            EXPECT_EQ(tag.delay, e.delay);
            EXPECT_EQ(tag.padding, e.padding);
            // Frames times samples per frame, less delay and padding, must lead back to the exact
            // count encoded, not to a whole number of frames.
            EXPECT_EQ(tag.Length(), static_cast<std::int64_t>(e.samples));
            ASSERT_EQ(m.gapless.size(), e.samples * channels) << "libmpg123 found no tag";
            // the untrimmed decode, trimmed by the tag, is libmpg123's gapless one
            Trim t = TrimGapless(tag, m.whole.size() / channels);
            // Has to hold before std::equal, which reads as many samples from whole, after the
            // skip, as gapless contains.
            ASSERT_EQ(t.keep, e.samples);
            EXPECT_TRUE(std::equal(m.gapless.begin(), m.gapless.end(),
                                   m.whole.begin() + channels * t.skip));
        } else {
            EXPECT_EQ(m.gapless.size(), m.whole.size()) << "libmpg123 trimmed a file with no tag";
        }

        Mp3Frames frames;
        ASSERT_TRUE(ReadMp3Frames(b, size, &frames));
        EXPECT_EQ(frames.gapless, shape.gapless);
        EXPECT_EQ(frames.tag.Length(), tag.Length());
        ASSERT_FALSE(frames.starts.empty());
        // The table has one entry more than there are frames: frame i runs from starts[i] to
        // starts[i + 1], and the last entry is the end of the audio. It is left out here, as
        // libmpg123 reports beginnings only.
        EXPECT_EQ(std::vector<std::uint32_t>(frames.starts.begin(), frames.starts.end() - 1),
                  m.starts);
        // The end of the last frame, which is the file's end or, with an ID3v1 tag, 128 bytes
        // before it.
        EXPECT_EQ(frames.starts.back(), size - (shape.id3v1 ? 128 : 0));
        if (shape.gapless) {
            // The tag's own frame is counted on neither side, as it holds no sound.
            EXPECT_EQ(static_cast<std::int64_t>(frames.Count()), tag.frames);
        }
    };
    for (const Mp3Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        check(shape);
    }
}

// A file whose frames stop before its end is no run of frames to take in
// pieces; what it holds is still read up to there.
TEST(MixMp3, OnlyAWholeRunOfFramesHasAFrameTable) {
    Encoded e = EncodeMp3({"gapless"});
    ASSERT_FALSE(e.bytes.empty());
    Mp3Frames frames;
    ASSERT_TRUE(ReadMp3Frames(e.bytes.data(), e.bytes.size(), &frames));
    const std::size_t third = frames.starts[3];
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // A frame at 128 kbit/s is 417 or 418 bytes, so taking off 100 breaks the last frame and no
    // other.
    std::vector<unsigned char> cut(e.bytes.begin(), e.bytes.end() - 100);
    std::vector<unsigned char> junk = e.bytes;
    // 0x55 can begin neither a frame, which needs 0xFF, nor an ID3v1 tag.
    junk.insert(junk.end(), 300, 0x55);
    std::vector<unsigned char> broken = e.bytes;
    broken[third] = 0;  // the fourth frame's sync
    for (const Case& c : {Case{"cut short", cut}, Case{"bytes after it", junk},
                          Case{"a frame without its header", broken}}) {
        Mp3Frames f;
        EXPECT_FALSE(ReadMp3Frames(c.bytes.data(), c.bytes.size(), &f)) << c.what;
        EXPECT_TRUE(f.starts.empty()) << c.what;
        Gapless tag;
        // The gapless tag lies in the first frame, which none of the three changes touches, so it
        // must still be found.
        EXPECT_TRUE(ReadGaplessTag(c.bytes.data(), c.bytes.size(), &tag)) << c.what;
    }
    // Three bytes are less than the 4 of a frame header.
    EXPECT_FALSE(ReadMp3Frames(e.bytes.data(), 3, &frames)) << "no frame at all";
}

// ---- the mixer --------------------------------------------------------------------

Mixer::Sound Tone(std::initializer_list<std::int16_t> frames) {
    auto p = std::make_shared<Pcm>();
    for (std::int16_t v : frames) {
        p->samples.push_back(v);
        p->samples.push_back(static_cast<std::int16_t>(-v));
    }
    return p;
}

// Returns the left samples of the next frames and moves the mixer on by as many. The buffer starts
// out at 99, so Render must write over it, silence included: a sample it skipped or added to would
// show.
std::vector<std::int16_t> Left(Mixer& m, std::size_t frames) {
    std::vector<std::int16_t> out(frames * 2, 99), left;
    m.Render(out.data(), frames);
    for (std::size_t i = 0; i < frames; ++i) left.push_back(out[2 * i]);
    return left;
}

TEST(MixMixer, TheEffectPlaysOnceOverTheLoopingMusic) {
    Mixer m;
    EXPECT_EQ(Left(m, 3), (std::vector<std::int16_t>{0, 0, 0})) << "silence with nothing playing";
    m.PlayMusic(Tone({1, 2, 3}), true);
    m.PlayEffect(Tone({100, 200}), false);
    EXPECT_TRUE(m.EffectPlaying());
    // the loop closes with no gap, across the ends of blocks too
    EXPECT_EQ(Left(m, 4), (std::vector<std::int16_t>{101, 202, 3, 1}));
    EXPECT_FALSE(m.EffectPlaying());
    EXPECT_EQ(Left(m, 3), (std::vector<std::int16_t>{2, 3, 1}));
    // a new effect starts from its beginning; stopped, only the music is left
    m.PlayEffect(Tone({30000, 30000, 32767}), true);
    std::vector<std::int16_t> out(6);
    m.Render(out.data(), 3);
    // The music has come round to 2, 3, 1. The last frame sums to 32768 on the left, one too many,
    // and is held at 32767; on the right -32768 just fits.
    EXPECT_EQ(out, (std::vector<std::int16_t>{30002, -30002, 30003, -30003, 32767, -32768}))
        << "sums past full scale are clipped";
    m.StopEffect();
    // Those three frames were one full loop, so the music goes on at 2: stopping the effect does
    // not move it.
    EXPECT_EQ(Left(m, 2), (std::vector<std::int16_t>{2, 3}));
    // music played once ends; new music replaces the old from its start
    m.PlayMusic(Tone({7, 8}), false);
    EXPECT_TRUE(m.MusicPlaying());
    // The frame after the end is silence, and the music no longer counts as playing.
    EXPECT_EQ(Left(m, 3), (std::vector<std::int16_t>{7, 8, 0}));
    EXPECT_FALSE(m.MusicPlaying());
    m.PlayMusic(Tone({5}), true);
    m.StopMusic();
    EXPECT_EQ(Left(m, 2), (std::vector<std::int16_t>{0, 0}));
}

TEST(MixMixer, SkippedFramesLeaveEachSlotWhereRenderingThemWould) {
    // the same sounds, one mixer hearing every frame, the other skipping
    // some: from then on they are heard alike, the loop wrapped and the
    // effect ended as if heard
    const struct { std::size_t skip; } cases[] = {{0}, {1}, {5}, {7}, {700}, {100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skip);
        Mixer heard, skipped;
        for (Mixer* m : {&heard, &skipped}) {
            m->PlayMusic(Tone({1, 2, 3, 4, 5, 6, 7}), true);
            m->PlayEffect(Tone({100, 200, 300, 400, 500, 600}), false);
        }
        Left(heard, c.skip);
        skipped.Skip(c.skip);
        EXPECT_EQ(skipped.EffectPlaying(), heard.EffectPlaying());
        // 12 frames reach past the effect's end and past the loop's, whatever the skip was.
        EXPECT_EQ(Left(skipped, 12), Left(heard, 12));
    }
}

TEST(MixMixer, ARenderLongerThanABlockLimitIsWhole) {
    Mixer m;
    auto p = std::make_shared<Pcm>();
    for (int i = 0; i < 5000; ++i) {
        p->samples.push_back(static_cast<std::int16_t>(i));
        p->samples.push_back(static_cast<std::int16_t>(i));
    }
    m.PlayMusic(p, true);
    // One call for more frames than the music has: it must wrap inside the call, with frame 5000
    // back at 0 and frame 5999 at 999.
    std::vector<std::int16_t> left = Left(m, 6000);
    ASSERT_EQ(left.size(), 6000u);
    // Stops at the first wrong frame, which names the place where the render went astray without
    // thousands of reports after it.
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(left[i], i % 5000) << "frame " << i;
}

}  // namespace
