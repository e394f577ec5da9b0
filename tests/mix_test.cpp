// The core's own sound, for systems with a bare sound device: WAV decoding
// and its refusals, the conversion into the mix's format, the MP3 gapless
// tag and the trim it gives a decoder that trims nothing, and the mix of
// the effect slot over the looping music.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mix.h"
#include "tune_length.h"

namespace {

using namespace pw::core;

const std::string kData = std::string(PW_SOURCE_DIR) + "/Data/";

std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// ---- WAV ---------------------------------------------------------------------

void Put16(std::vector<unsigned char>* b, unsigned v) {
    b->push_back(static_cast<unsigned char>(v));
    b->push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>* b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

struct WavShape {
    unsigned tag = 1;
    unsigned channels = 2;
    std::uint32_t rate = 44100;
    unsigned bits = 16;
    int blockalign = -1;           // -1: as the shape says
    std::int64_t datalength = -1;  // -1: the data's own length
    bool formatfirst = true;
};

std::vector<unsigned char> MakeWav(const WavShape& s, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> fmt, b;
    Put16(&fmt, s.tag);
    Put16(&fmt, s.channels);
    Put32(&fmt, s.rate);
    Put32(&fmt, s.rate * s.channels * s.bits / 8);
    Put16(&fmt, s.blockalign >= 0 ? s.blockalign : s.channels * s.bits / 8);
    Put16(&fmt, s.bits);
    std::vector<unsigned char> chunks;
    auto chunk = [&](const char* id, const std::vector<unsigned char>& body, std::int64_t length) {
        chunks.insert(chunks.end(), id, id + 4);
        Put32(&chunks, static_cast<std::uint32_t>(length));
        chunks.insert(chunks.end(), body.begin(), body.end());
        if (body.size() & 1) chunks.push_back(0);
    };
    std::vector<unsigned char> list = {'I', 'N', 'F', 'O', 'x'};  // an odd chunk to step over
    chunk("LIST", list, list.size());
    if (s.formatfirst) chunk("fmt ", fmt, fmt.size());
    chunk("data", data, s.datalength >= 0 ? s.datalength : static_cast<std::int64_t>(data.size()));
    if (!s.formatfirst) chunk("fmt ", fmt, fmt.size());
    b = {'R', 'I', 'F', 'F'};
    Put32(&b, static_cast<std::uint32_t>(chunks.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}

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
    EXPECT_EQ(Decoded(MakeWav(u8, {0x80, 0xFF, 0x00})),
              (std::vector<std::int16_t>{0, 0, 127 * 256, 127 * 256, -32768, -32768}));
    // 24 and 32 bits: their top 16
    WavShape s24;
    s24.channels = 1;
    s24.bits = 24;
    EXPECT_EQ(Decoded(MakeWav(s24, {0xAA, 0x34, 0x12})),
              (std::vector<std::int16_t>{0x1234, 0x1234}));
    WavShape s32 = s24;
    s32.bits = 32;
    EXPECT_EQ(Decoded(MakeWav(s32, {0xAA, 0xBB, 0xCE, 0xFA})),
              (std::vector<std::int16_t>{-1330, -1330}));  // 0xFACE
    // float, clipped beyond full scale; extensible headers name their format inside
    WavShape f32 = s24;
    f32.tag = 3;
    f32.bits = 32;
    std::vector<unsigned char> floats;
    for (float v : {0.5f, -2.0f, 1.5f}) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        Put32(&floats, u);
    }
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
    with("a block of the wrong size", [](WavShape& s) { s.blockalign = 3; });
    with("data beyond the file", [](WavShape& s) { s.datalength = 1 << 30; });
    with("data before its format", [](WavShape& s) { s.formatfirst = false; });
    for (const Case& c : cases) {
        std::vector<unsigned char> file = MakeWav(c.shape, data);
        Pcm pcm;
        pcm.samples = {1, 2};
        EXPECT_FALSE(DecodeWav(file.data(), file.size(), &pcm)) << c.what;
        EXPECT_TRUE(pcm.samples.empty()) << c.what;
    }
    std::vector<unsigned char> good = MakeWav({}, data);
    Pcm pcm;
    for (std::size_t cut : {std::size_t{0}, std::size_t{11}, std::size_t{40}, good.size() - 1}) {
        EXPECT_FALSE(DecodeWav(good.data(), cut, &pcm)) << "cut to " << cut << " bytes";
    }
    std::vector<unsigned char> text(200, 'a');
    EXPECT_FALSE(DecodeWav(text.data(), text.size(), &pcm));
}

TEST(MixWav, TheCabinetsOwnWavsDecodeWhole) {
    for (const char* name : {"Huseikai01-1.wav",
                             "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"
                             "4.wav"}) {
        std::vector<unsigned char> file = ReadAll(kData + name);
        ASSERT_GT(file.size(), 44u) << name;
        Pcm pcm;
        ASSERT_TRUE(DecodeWav(file.data(), file.size(), &pcm)) << name;
        // 16-bit stereo at 44.1 kHz: the samples are the data chunk's bytes
        const unsigned char* data = nullptr;
        for (std::size_t i = 12; i + 8 <= file.size(); i += 8) {
            std::uint32_t n =
                file[i + 4] | file[i + 5] << 8 | file[i + 6] << 16 | file[i + 7] << 24;
            if (std::memcmp(&file[i], "data", 4) == 0) {
                data = &file[i + 8];
                ASSERT_EQ(pcm.samples.size(), n / 2) << name;
                break;
            }
            i += n + (n & 1);
        }
        ASSERT_NE(data, nullptr) << name;
        EXPECT_EQ(std::memcmp(pcm.samples.data(), data, pcm.samples.size() * 2), 0) << name;
    }
}

TEST(MixFormat, OtherRatesAreResampledAlongStraightLines) {
    // 22050 Hz mono: every second output frame falls half-way between two
    const std::int16_t in[] = {0, 1000, -1000};
    Pcm out;
    ASSERT_TRUE(AppendToMix(in, 3, 1, 22050, &out));
    EXPECT_EQ(out.samples, (std::vector<std::int16_t>{0, 0, 500, 500, 1000, 1000, 0, 0, -1000,
                                                      -1000, -1000, -1000}));
    // appended after what is there; 88200 Hz keeps every second frame
    const std::int16_t st[] = {1, 2, 3, 4, 5, 6, 7, 8};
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
    EXPECT_FALSE(ReadGaplessTag(file.data(), 40, &tag)) << "cut short";
    EXPECT_EQ(TrimGapless(Gapless{0, 1152, 0, 0}, 5000).keep, 5000u);
}

TEST(MixGapless, EachKindOfDecoderIsTrimmedToTheEncodedSound) {
    Gapless tag;
    tag.frames = 100;
    tag.delay = 576;
    tag.padding = 1000;
    const std::size_t length = 100 * 1152 - 576 - 1000;
    struct Case {
        const char* decoder;
        std::size_t decoded, skip;
    };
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
    if (mh == nullptr) return out;
    mpg123_param(mh, MPG123_FLAGS, gapless ? MPG123_GAPLESS : 0, 0.0);
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
        unsigned char buf[16384];
        std::size_t got = 0;
        int r;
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
        Trim t = TrimGapless(tag, whole.size() / 2);
        ASSERT_EQ(t.keep, gapless.size() / 2) << name;
        EXPECT_GT(t.skip, 0u) << name << ": libmpg123 trimmed without being asked";
        EXPECT_TRUE(std::equal(gapless.begin(), gapless.end(), whole.begin() + 2 * t.skip))
            << name << ": the trimmed samples are not the gapless decoder's";
    }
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
    EXPECT_EQ(out, (std::vector<std::int16_t>{30002, -30002, 30003, -30003, 32767, -32768}))
        << "sums past full scale are clipped";
    m.StopEffect();
    EXPECT_EQ(Left(m, 2), (std::vector<std::int16_t>{2, 3}));
    // music played once ends; new music replaces the old from its start
    m.PlayMusic(Tone({7, 8}), false);
    EXPECT_TRUE(m.MusicPlaying());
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
    std::vector<std::int16_t> left = Left(m, 6000);
    ASSERT_EQ(left.size(), 6000u);
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(left[i], i % 5000) << "frame " << i;
}

}  // namespace
