// The committed sounds in Data/: each decodes to 44.1 kHz audio of the right
// kind and length, starts at once, never reaches full scale, and the tune
// loops without a gap or a click and sits under the effects.

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tune_length.h"

namespace {

const std::string kData = std::string(PW_SOURCE_DIR) + "/Data/";

struct SoundFile {
    const char* name;
    const char* id;  // for the test's name
    bool mp3;
    bool music;
    double minseconds, maxseconds;
};

// Effects must be over in under two seconds; the tune runs 30 to 60.
// The tune first, then the effects.
const SoundFile kSounds[] = {
    {"color drop.mp3", "Music", true, true, 30.0, 60.0},
    {"cat1a.mp3", "Grip", true, false, 0.2, 2.0},
    {"sei_ge_coin_watasu03.mp3", "Coin", true, false, 0.3, 2.0},
    {"\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"
     "4.wav",
     "Refusal", false, false, 0.2, 2.0},
    {"ta_ge_quiz_yes01.mp3", "Win", true, false, 0.5, 2.0},
    {"Huseikai01-1.wav", "Lose", false, false, 0.4, 2.0},
};

void PrintTo(const SoundFile& s, std::ostream* os) { *os << s.name; }

// Decoded audio, interleaved, full scale at 1.0.
struct Pcm {
    long rate = 0;
    int channels = 0;
    std::vector<float> v;
    long Frames() const { return channels ? static_cast<long>(v.size()) / channels : 0; }
    float At(long frame, int ch) const { return v[static_cast<size_t>(frame) * channels + ch]; }
};

struct Mp3Info {
    int version = -1, layer = 0;
    long rate = 0;
    long declared = -1;        // the length the stream states after a scan
    std::vector<float> again;  // the opening read once more after seeking back to 0
};

// Decodes an MP3 with libmpg123's own defaults (gapless trimming on, as the
// mixer uses it), at the stream's native rate, to floats.
bool DecodeMp3(const std::string& path, Pcm& out, Mp3Info& info, std::string& why) {
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) {
        why = "mpg123_new failed";
        return false;
    }
    bool ok = false;
    const long* rates = nullptr;
    size_t nrates = 0;
    mpg123_rates(&rates, &nrates);
    mpg123_format_none(mh);
    for (size_t i = 0; i < nrates; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
        why = std::string("cannot open: ") + mpg123_strerror(mh);
    } else {
        long rate = 0;
        int channels = 0, enc = 0;
        if (mpg123_getformat(mh, &rate, &channels, &enc) != MPG123_OK ||
            enc != MPG123_ENC_FLOAT_32) {
            why = "no float output";
        } else {
            mpg123_frameinfo fi{};
            if (mpg123_info(mh, &fi) == MPG123_OK) {
                info.version = fi.version;
                info.layer = fi.layer;
                info.rate = fi.rate;
            }
            mpg123_scan(mh);
            info.declared = static_cast<long>(mpg123_length(mh));
            mpg123_seek(mh, 0, SEEK_SET);
            out.rate = rate;
            out.channels = channels;
            std::vector<unsigned char> buf(1 << 16);
            for (;;) {
                size_t done = 0;
                const int r = mpg123_read(mh, buf.data(), buf.size(), &done);
                const float* f = reinterpret_cast<const float*>(buf.data());
                out.v.insert(out.v.end(), f, f + done / sizeof(float));
                if (r == MPG123_DONE) {
                    ok = true;
                    break;
                }
                if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
                    why = std::string("decode error: ") + mpg123_strerror(mh);
                    break;
                }
            }
        }
        if (ok) {
            // Going round: the mixer seeks back to 0 at the end and reads on.
            if (mpg123_seek(mh, 0, SEEK_SET) == 0) {
                std::vector<unsigned char> buf(8192 * sizeof(float));
                size_t done = 0;
                mpg123_read(mh, buf.data(), buf.size(), &done);
                const float* f = reinterpret_cast<const float*>(buf.data());
                info.again.assign(f, f + done / sizeof(float));
            }
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return ok;
}

uint32_t Le(const std::vector<unsigned char>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

// Reads a RIFF WAVE file; only 16-bit integer PCM (format tag 1) is accepted.
bool ReadWav(const std::string& path, Pcm& out, std::string& why) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)),
                                       std::istreambuf_iterator<char>());
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        why = "not a RIFF WAVE file";
        return false;
    }
    bool fmt = false;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + at, b.begin() + at + 4);
        const size_t size = Le(b, at + 4, 4);
        const size_t body = at + 8;
        if (body + size > b.size()) {
            why = "chunk " + id + " runs past the end";
            return false;
        }
        if (id == "fmt ") {
            const unsigned tag = Le(b, body, 2), bits = Le(b, body + 14, 2);
            if (tag != 1 || bits != 16) {
                why = "format tag " + std::to_string(tag) + ", " + std::to_string(bits) +
                      " bits; want PCM 16";
                return false;
            }
            out.channels = static_cast<int>(Le(b, body + 2, 2));
            out.rate = static_cast<long>(Le(b, body + 4, 4));
            fmt = true;
        } else if (id == "data") {
            if (!fmt || out.channels < 1) {
                why = "data before fmt";
                return false;
            }
            for (size_t i = 0; i + 1 < size; i += 2)
                out.v.push_back(static_cast<int16_t>(Le(b, body + i, 2)) / 32768.0f);
            return true;
        }
        at = body + size + (size & 1);
    }
    why = "no data chunk";
    return false;
}

struct Decoded {
    Pcm pcm;
    Mp3Info mp3;
    bool ok = false;
    std::string why;
};

const Decoded& Decode(const SoundFile& s) {
    static Decoded cache[std::size(kSounds)];
    static bool done[std::size(kSounds)] = {};
    // The test parameters are copies of the table's rows; find the row by name.
    size_t i = 0;
    while (i + 1 < std::size(kSounds) && std::string(kSounds[i].name) != s.name) ++i;
    if (!done[i]) {
        const std::string path = kData + s.name;
        cache[i].ok = s.mp3 ? DecodeMp3(path, cache[i].pcm, cache[i].mp3, cache[i].why)
                            : ReadWav(path, cache[i].pcm, cache[i].why);
        done[i] = true;
    }
    return cache[i];
}

double Db(double v) { return 20.0 * std::log10(std::max(v, 1e-9)); }

double PeakOf(const Pcm& p) {
    double m = 0.0;
    for (float x : p.v) m = std::max(m, static_cast<double>(std::fabs(x)));
    return m;
}

// RMS over frames [from, to), all channels.
double RmsOf(const Pcm& p, long from, long to) {
    double acc = 0.0;
    for (long i = from; i < to; ++i)
        for (int c = 0; c < p.channels; ++c) acc += static_cast<double>(p.At(i, c)) * p.At(i, c);
    const long n = (to - from) * p.channels;
    return n > 0 ? std::sqrt(acc / n) : 0.0;
}

// The loudest stretch of the given length: how loud the sound is while it
// sounds, whatever silence it ends in.
double LoudestWindow(const Pcm& p, double seconds) {
    const long w = std::min(p.Frames(), static_cast<long>(seconds * p.rate));
    const long hop = std::max(1L, w / 8);
    double best = 0.0;
    for (long at = 0; at + w <= p.Frames(); at += hop) best = std::max(best, RmsOf(p, at, at + w));
    return best;
}

// Opens the mixer as the game does, on SDL's silent driver: the checks are
// about decoding, and must neither need nor use a sound card.
::testing::AssertionResult OpenMixer() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return ::testing::AssertionFailure() << SDL_GetError();
    Mix_Init(MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return ::testing::AssertionFailure() << Mix_GetError();
    }
    return ::testing::AssertionSuccess();
}

void CloseMixer() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

class SoundFileTest : public ::testing::TestWithParam<SoundFile> {};

TEST_P(SoundFileTest, DecodesTo44100HzInItsOwnFormat) {
    const SoundFile& s = GetParam();
    const Decoded& d = Decode(s);
    ASSERT_TRUE(d.ok) << s.name << ": " << d.why;
    if (s.mp3) {
        // MPEG-1 Layer III: the frame header, whatever a lenient decoder accepts.
        EXPECT_EQ(d.mp3.version, MPG123_1_0) << s.name;
        EXPECT_EQ(d.mp3.layer, 3) << s.name;
        EXPECT_EQ(d.mp3.rate, 44100) << s.name;
    }
    EXPECT_EQ(d.pcm.rate, 44100) << s.name;
    EXPECT_TRUE(d.pcm.channels == 1 || d.pcm.channels == 2) << s.name << ": " << d.pcm.channels;
}

TEST_P(SoundFileTest, LastsAsLongAsItShould) {
    const SoundFile& s = GetParam();
    const Decoded& d = Decode(s);
    ASSERT_TRUE(d.ok) << d.why;
    const double seconds = static_cast<double>(d.pcm.Frames()) / d.pcm.rate;
    EXPECT_GE(seconds, s.minseconds) << s.name;
    if (s.music)
        EXPECT_LE(seconds, s.maxseconds) << s.name;
    else
        EXPECT_LT(seconds, s.maxseconds) << s.name;
}

TEST_P(SoundFileTest, PeaksAtMostMinusOneDbfsAndIsNotFaint) {
    const SoundFile& s = GetParam();
    const Decoded& d = Decode(s);
    ASSERT_TRUE(d.ok) << d.why;
    const double peak = Db(PeakOf(d.pcm));
    EXPECT_LE(peak, -1.0) << s.name;
    EXPECT_GE(peak, -12.0) << s.name;
}

// An effect answers the key at once, and the tune starts on its first
// sample: no encoder delay left in front (25 ms of silence would be heard
// as a late coin, and as a gap every time the tune goes round).
TEST_P(SoundFileTest, SoundsFromTheFirstMilliseconds) {
    const SoundFile& s = GetParam();
    const Decoded& d = Decode(s);
    ASSERT_TRUE(d.ok) << d.why;
    long first = -1;
    for (long i = 0; i < d.pcm.Frames() && first < 0; ++i)
        for (int c = 0; c < d.pcm.channels; ++c)
            if (std::fabs(d.pcm.At(i, c)) >= 0.01f) first = i;  // -40 dBFS
    ASSERT_GE(first, 0) << s.name << " is silent";
    EXPECT_LT(first, d.pcm.rate * 5 / 1000) << s.name << " is silent for " << first << " samples";
}

// The five effects (the table's rows after the tune's).
class EffectTest : public ::testing::TestWithParam<SoundFile> {};

// An effect ends in silence, so stopping it or letting it end makes no click.
// (The tune never ends; its loop point is checked below.)
TEST_P(EffectTest, EndsInSilence) {
    const SoundFile& s = GetParam();
    const Decoded& d = Decode(s);
    ASSERT_TRUE(d.ok) << d.why;
    const long tail = d.pcm.rate * 5 / 1000;
    ASSERT_GT(d.pcm.Frames(), tail);
    Pcm end = d.pcm;
    end.v.erase(end.v.begin(), end.v.end() - tail * end.channels);
    EXPECT_LT(Db(PeakOf(end)), -50.0) << s.name;
}

// The game's mixer, opened as the game opens it, takes each file: effects as
// chunks, the tune as music (MP3 by its frame header, whatever the name).
TEST_P(SoundFileTest, TheMixerLoadsIt) {
    const SoundFile& s = GetParam();
    ASSERT_TRUE(OpenMixer());
    const std::string path = kData + s.name;
    if (s.music) {
        Mix_Music* m = Mix_LoadMUS(path.c_str());
        EXPECT_NE(m, nullptr) << s.name << ": " << Mix_GetError();
        if (m) {
            EXPECT_EQ(Mix_GetMusicType(m), MUS_MP3) << s.name;
            Mix_FreeMusic(m);
        }
    } else {
        Mix_Chunk* c = Mix_LoadWAV(path.c_str());
        EXPECT_NE(c, nullptr) << s.name << ": " << Mix_GetError();
        if (c) {
            const Decoded& d = Decode(s);
            // The mixer holds 16-bit stereo: four bytes a frame, and no more frames
            // than the decoder gives (nothing padded on).
            EXPECT_EQ(static_cast<long>(c->alen / 4), d.pcm.Frames()) << s.name;
            Mix_FreeChunk(c);
        }
    }
    CloseMixer();
}

std::string IdOf(const ::testing::TestParamInfo<SoundFile>& i) { return i.param.id; }
INSTANTIATE_TEST_SUITE_P(Data, SoundFileTest, ::testing::ValuesIn(kSounds), IdOf);
INSTANTIATE_TEST_SUITE_P(Data, EffectTest,
                         ::testing::ValuesIn(std::begin(kSounds) + 1, std::end(kSounds)), IdOf);

const SoundFile& Tune() { return kSounds[0]; }

// The tune decodes (gapless) to exactly the samples composed, a whole number
// of bars, and the stream declares that same length: nothing is added at
// either end to be heard as a gap each time round.
TEST(Tune, DecodesToExactlyTheComposedBars) {
    const Decoded& d = Decode(Tune());
    ASSERT_TRUE(d.ok) << d.why;
    EXPECT_EQ(d.pcm.Frames(), pwsound::kTuneSamples);
    EXPECT_EQ(d.mp3.declared, d.pcm.Frames());
    EXPECT_EQ(d.pcm.Frames() % (pwsound::kSamplesPerBeat * pwsound::kBeatsPerBar), 0);
}

// Going round, the last sample runs on into the first: the step across the
// loop point, and the change of slope there, are no larger than the steps
// and slope changes among the samples on either side of it.
TEST(Tune, LoopsWithoutAClick) {
    const Decoded& d = Decode(Tune());
    ASSERT_TRUE(d.ok) << d.why;
    const Pcm& p = d.pcm;
    const long n = p.Frames();
    ASSERT_GT(n, 1000);
    const long around = 32;
    for (int c = 0; c < p.channels; ++c) {
        // The samples either side of the loop point, in playing order.
        std::vector<double> x;
        for (long i = n - around; i < n; ++i) x.push_back(p.At(i, c));
        for (long i = 0; i < around; ++i) x.push_back(p.At(i, c));
        const size_t seam = around;  // x[seam - 1] is the last sample, x[seam] the first
        double stepmax = 0.0, bendmax = 0.0;
        for (size_t i = 1; i < x.size(); ++i) {
            if (i == seam) continue;
            stepmax = std::max(stepmax, std::fabs(x[i] - x[i - 1]));
        }
        for (size_t i = 2; i < x.size(); ++i) {
            if (i == seam || i == seam + 1) continue;
            bendmax = std::max(bendmax, std::fabs(x[i] - 2 * x[i - 1] + x[i - 2]));
        }
        const double step = std::fabs(x[seam] - x[seam - 1]);
        const double bend = std::max(std::fabs(x[seam] - 2 * x[seam - 1] + x[seam - 2]),
                                     std::fabs(x[seam + 1] - 2 * x[seam] + x[seam - 1]));
        EXPECT_LE(step, stepmax) << "channel " << c << ": the loop point jumps " << step
                                 << ", neighbours at most " << stepmax;
        EXPECT_LE(bend, bendmax) << "channel " << c << ": the loop point bends " << bend
                                 << ", neighbours at most " << bendmax;
        // And it is music across the loop point, not a silence.
        EXPECT_GT(Db(RmsOf(p, n - 441, n)), -45.0) << "the last 10 ms are silent";
        EXPECT_GT(Db(RmsOf(p, 0, 441)), -45.0) << "the first 10 ms are silent";
    }
}

// The mixer goes round by seeking back to the start; what it reads then is
// what it read the first time, so every pass sounds like the first.
TEST(Tune, GoingRoundAgainStartsOnTheSameSamples) {
    const Decoded& d = Decode(Tune());
    ASSERT_TRUE(d.ok) << d.why;
    ASSERT_EQ(d.mp3.again.size(), 8192u);
    size_t differ = 0;
    for (size_t i = 0; i < d.mp3.again.size(); ++i)
        if (std::fabs(d.mp3.again[i] - d.pcm.v[i]) > 1e-6f) ++differ;
    EXPECT_EQ(differ, 0u) << "of the first " << d.mp3.again.size() << " values after seeking back";
}

// The mixer, decoding the tune itself (as it does to play it), also gives the
// composed length: its decoder trims the same delay and padding.
TEST(Tune, TheMixerDecodesItGapless) {
    ASSERT_TRUE(OpenMixer());
    int rate = 0, channels = 0;
    Uint16 format = 0;
    EXPECT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(SDL_AUDIO_BITSIZE(format), 16);
    Mix_Chunk* c = Mix_LoadWAV((kData + Tune().name).c_str());
    EXPECT_NE(c, nullptr) << Mix_GetError();
    if (c) {
        EXPECT_EQ(static_cast<long>(c->alen / 4), pwsound::kTuneSamples);
        Mix_FreeChunk(c);
    }
    CloseMixer();
}

// The tune is background: every effect's loudest moment stands well above
// the tune's loudest, and further still above its average.
TEST(Tune, SitsUnderTheEffects) {
    const Decoded& m = Decode(Tune());
    ASSERT_TRUE(m.ok) << m.why;
    const double tuneavg = Db(RmsOf(m.pcm, 0, m.pcm.Frames()));
    const double tuneloud = Db(LoudestWindow(m.pcm, 0.2));
    for (const SoundFile& s : kSounds) {
        if (s.music) continue;
        const Decoded& d = Decode(s);
        ASSERT_TRUE(d.ok) << s.name << ": " << d.why;
        const double loud = Db(LoudestWindow(d.pcm, 0.2));
        EXPECT_GE(loud - tuneloud, 3.0)
            << s.name << " at " << loud << " dBFS, the tune's loudest " << tuneloud;
        EXPECT_GE(loud - tuneavg, 6.0)
            << s.name << " at " << loud << " dBFS, the tune's average " << tuneavg;
    }
}

}  // namespace
