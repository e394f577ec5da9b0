// The SDL platform's decoders and glyphs, called the way the core calls
// them: what a broken file makes the game say on stderr (and what the
// decoders underneath must not), that the game's decoders never wait for
// the tune's, and which glyphs take room in a text.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core.h"
#include "system.h"
#include "files.h"
#include "platform.h"
#include "sdl_internal.h"
#include "sdl_platform_testing.h"
#include "stderr_capture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

// A w x h picture of noise (which packs badly: the file is large), saved
// as PNG.
void WritePng(const std::string& path, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(s, nullptr);
    std::uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch;
        for (int x = 0; x < w * 3; ++x) {
            noise = noise * 1664525u + 1013904223u;
            row[x] = static_cast<std::uint8_t>(noise >> 24);
        }
    }
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

// A folder of the test's own for the broken files, and the sound device
// (SDL's dummy driver) open while the test runs.
class SdlDecoders : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pinchwell-sdl-faults-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        pw::core::ForgetWhatWasSaid();
        pw::sdl::OpenSound();
    }
    void TearDown() override {
        pw::sdl::CloseSound();
        pw::core::ForgetWhatWasSaid();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
};

// Files that pass the core's header check and that the decoders then
// refuse, each with notes of their own on stderr: an MP3 frame header over
// noise, and a PNG cut off in its picture data.
TEST_F(SdlDecoders, ABrokenFileIsSaidInOneLineOfTheGamesAndNothingOfTheDecoders) {
    ASSERT_TRUE(pw::core::SoundReady()) << "SDL's dummy sound driver opens a device";
    std::string noise = "\xFF\xE3";
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 37) & 0xFF);
    WriteBytes(Path("effect.mp3"), noise);
    WriteBytes(Path("music.mp3"), noise);
    WritePng(Path("whole.png"), 64, 64);
    std::string png = ReadBytes(Path("whole.png"));
    ASSERT_GT(png.size(), 200u);
    std::string cut = png.substr(0, png.size() / 2);

    struct Case {
        const char* name;
        std::function<bool()> fails;  // asked twice
        std::string said;             // what stderr gets, once
    };
    const std::string effect = Path("effect.mp3"), music = Path("music.mp3");
    const std::vector<Case> cases = {
        {"effect", [&] { return pw::core::LoadEffect(effect.c_str()) == -1; },
         "pinchwell: " + effect + ": the sound cannot be decoded\n"},
        {"music", [&] { return pw::core::StartMusic(music.c_str(), PLAY_ONCE) == -1; },
         "pinchwell: " + music + ": the sound cannot be decoded\n"},
        // the core says what is wrong with a picture; the decoder says nothing
        {"picture",
         [&] {
             pw::core::Picture out;
             return !pw::core::DecodePicture(reinterpret_cast<const unsigned char*>(cut.data()),
                                             cut.size(), &out) &&
                    out.pixels.empty();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StderrCapture err;
        EXPECT_TRUE(c.fails());
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(err.Text(), c.said);
    }
}

// stderr is the whole process's: a line another thread writes while a
// decoder runs is the game's to pass on, not the decoder's to drop. A big
// picture, cut short, keeps the decoder busy (and complaining) long enough
// for the other thread to write inside that time, which it checks.
TEST_F(SdlDecoders, AnotherThreadsLineWhileADecoderRunsIsPassedOn) {
    WritePng(Path("big.png"), 1024, 1024);
    std::string png = ReadBytes(Path("big.png"));
    ASSERT_GT(png.size(), 1000000u);
    std::string cut = png.substr(0, png.size() * 9 / 10);
    const std::string line = "pinchwell: a line from another thread\n";

    StderrCapture err;
    struct stat outside {};
    ASSERT_EQ(fstat(2, &outside), 0);
    auto elsewhere = [&outside](const struct stat& s) {
        return s.st_dev != outside.st_dev || s.st_ino != outside.st_ino;
    };
    bool inside = false;
    // Bounded: each try decodes the picture once.
    for (int attempt = 0; attempt < 50 && !inside; ++attempt) {
        std::atomic<bool> decoded{false};
        std::atomic<bool> wrote{false}, wroteinside{false};
        std::thread other([&] {
            while (!decoded.load()) {
                struct stat before {};
                if (fstat(2, &before) != 0 || !elsewhere(before)) continue;
                // stderr points elsewhere: the decoder runs
                ssize_t n = write(2, line.data(), line.size());
                struct stat after {};
                bool same = fstat(2, &after) == 0 && after.st_dev == before.st_dev &&
                            after.st_ino == before.st_ino;
                wrote = n == static_cast<ssize_t>(line.size());
                wroteinside = wrote && same;
                return;
            }
        });
        pw::core::Picture out;
        bool ok = pw::core::DecodePicture(reinterpret_cast<const unsigned char*>(cut.data()),
                                          cut.size(), &out);
        decoded = true;
        other.join();
        EXPECT_FALSE(ok);
        inside = wroteinside;
        ASSERT_TRUE(inside || !wrote) << "a line written outside the decoder's time";
    }
    ASSERT_TRUE(inside) << "the other thread never wrote while the decoder ran";
    EXPECT_EQ(err.Text(), line) << "the other thread's line, and nothing of the decoder's";
}

// The tune is decoded whole on a thread of its own while it streams, a good
// part of a second on a slow machine. Meanwhile the game's thread decodes
// and starts an effect, stops it, pauses and resumes the sound, decodes a
// picture and says why a broken effect cannot play, its decoders quieting
// stderr: none of it may wait for the tune's decode, and the game's line
// reaches stderr at once. The tune's decoder is held halfway through the
// file for that; should the game wait for it, a watchdog lets it go after a
// while, so the test fails instead of hanging.
TEST_F(SdlDecoders, TheGameNeverWaitsForTheTunesDecoder) {
    ASSERT_TRUE(pw::core::SoundReady()) << "SDL's dummy sound driver opens a device";
    const std::string data = std::string(PW_SOURCE_DIR) + "/Data/";
    const std::string ball = ReadBytes(data + "ball.png");
    ASSERT_FALSE(ball.empty());
    std::string noise = "\xFF\xE3";
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 37) & 0xFF);
    const std::string broken = Path("broken.mp3");
    WriteBytes(broken, noise);
    using Clock = std::chrono::steady_clock;

    StderrCapture err;
    struct LetGo {  // whatever ends the test
        ~LetGo() { pw::sdl::HoldTuneDecoder(false); }
    } letgo_at_end;
    pw::sdl::HoldTuneDecoder(true);
    ASSERT_EQ(pw::core::StartMusic((data + "color drop.mp3").c_str(), PLAY_LOOP), 0);
    for (auto until = Clock::now() + std::chrono::seconds(20);
         !pw::sdl::TuneDecoderHeld() && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(pw::sdl::TuneDecoderHeld()) << "the tune's decoder never got halfway";

    std::mutex lock;
    std::condition_variable finished;
    bool done = false, letgo = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (finished.wait_for(hold, std::chrono::seconds(10), [&] { return done; })) return;
        letgo = true;
        pw::sdl::HoldTuneDecoder(false);
    });
    const int effect = pw::core::LoadEffect((data + "sei_ge_coin_watasu03.mp3").c_str());
    const int started = pw::core::StartEffect(effect, PLAY_ONCE);
    pw::core::StopEffect();
    pw::core::PauseSound();
    pw::core::ResumeSound();
    pw::core::Picture picture;
    const bool decoded = pw::core::DecodePicture(
        reinterpret_cast<const unsigned char*>(ball.data()), ball.size(), &picture);
    const int refused = pw::core::LoadEffect(broken.c_str());
    pw::core::FreeEffect(effect);
    const bool stillheld = pw::sdl::TuneDecoderHeld();
    const std::string said = err.Text();
    {
        std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    EXPECT_FALSE(letgo) << "the game's thread waited for the tune's decoder";
    EXPECT_TRUE(stillheld) << "the game's calls returned only once the tune's decode had ended";
    EXPECT_GE(effect, 0) << "the coin's effect";
    EXPECT_EQ(started, 0) << "the coin's effect started";
    EXPECT_TRUE(decoded) << "the ball's picture";
    EXPECT_EQ(refused, -1) << "the broken effect";
    EXPECT_EQ(said, "pinchwell: " + broken + ": the sound cannot be decoded\n")
        << "the game's line, while the tune's decoder was at work";

    // let go, the decoder ends its decode and the tune plays decoded
    pw::sdl::HoldTuneDecoder(false);
    for (auto until = Clock::now() + std::chrono::seconds(20);
         !pw::sdl::TuneDecoded() && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(pw::sdl::TuneDecoded()) << "the tune is still streamed after 20 s";
}

// The looping tune decoded whole plays on from the very sample its stream
// had reached, so the decode must be the stream's sample for sample:
// SDL_mixer's own whole decode of the same bytes is that, and the
// platform's must equal it byte for byte, for the game's tune and for the
// same tune tagged at either end, cut short or broken in the middle. The
// decoder says nothing on stderr meanwhile, whatever the file holds.
TEST_F(SdlDecoders, TheTuneDecodedWholeIsItsStreamSampleForSample) {
    ASSERT_TRUE(pw::core::SoundReady()) << "SDL's dummy sound driver opens a device";
    const std::string tune = ReadBytes(std::string(PW_SOURCE_DIR) + "/Data/color drop.mp3");
    ASSERT_GT(tune.size(), 100000u);
    auto field = [](const std::string& text, std::size_t size) {
        std::string f = text;
        f.resize(size, '\0');
        return f;
    };
    auto le32 = [](std::uint32_t v) {
        std::string b;
        for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
        return b;
    };
    // a title frame and padding; the size is 7 bits a byte
    const std::string frame = std::string("TIT2\0\0\0\x06\0\0", 10) + std::string("\0Tune!", 6);
    const std::string id3v2 = std::string("ID3\x03\0\0\0\0\0", 9) +
                              static_cast<char>(frame.size() + 20) + frame + std::string(20, '\0');
    const std::string id3v1 = "TAG" + field("Tune", 30) + field("Cabinet", 30) + field("", 30) +
                              "2026" + field("", 30) + '\x0c';
    const std::string item = le32(5) + le32(0) + std::string("Title\0Tune!", 11);
    const std::string ape = item + "APETAGEX" + le32(2000) + le32(item.size() + 32) + le32(1) +
                            le32(0) + std::string(8, '\0');
    std::string junk;
    for (int i = 0; i < 2048; ++i) junk += static_cast<char>(i & 0xFF);
    const std::size_t half = tune.size() / 2;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"as it is", tune},
        {"ID3v2 in front", id3v2 + tune},
        {"ID3v1 behind", tune + id3v1},
        {"APE and ID3v1 behind", tune + ape + id3v1},
        {"cut in half", tune.substr(0, half)},
        {"noise in the middle", tune.substr(0, half) + junk + tune.substr(half)},
    };
    using Clock = std::chrono::steady_clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("tune.mp3");
        WriteBytes(path, c.bytes);
        std::vector<unsigned char> decoded;
        std::string said;
        {
            StderrCapture err;
            ASSERT_EQ(pw::core::StartMusic(path.c_str(), PLAY_LOOP), 0);
            for (auto until = Clock::now() + std::chrono::seconds(20);
                 (decoded = pw::sdl::DecodedTune()).empty() && Clock::now() < until;)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            said = err.Text();
        }
        ASSERT_FALSE(decoded.empty()) << "the tune is still streamed after 20 s";
        EXPECT_EQ(said, "");
        pw::sdl::ChunkPtr whole;
        {
            StderrCapture notes;  // SDL_mixer's decoder has its say here
            whole.reset(Mix_LoadWAV_RW(SDL_RWFromConstMem(c.bytes.data(), c.bytes.size()), 1));
        }
        ASSERT_TRUE(whole) << Mix_GetError();
        ASSERT_EQ(decoded.size(), whole->alen);
        const auto differ = std::mismatch(decoded.begin(), decoded.end(), whole->abuf);
        EXPECT_TRUE(differ.first == decoded.end())
            << "first different byte at " << (differ.first - decoded.begin());
    }
}

// Glyphs through the SDL platform's font, as the core's text asks for them:
// true with the glyph's room and ink, false (no room at all) for what the
// face cannot draw.
TEST(SdlGlyphs, OnlyAGlyphTheFaceDrawsTakesRoom) {
    pw::sdl::OpenDrawing();
    ASSERT_TRUE(pw::core::HaveFont()) << "IPAGothic (fonts-ipafont-gothic) is not installed";
    struct Case {
        char32_t code;
        bool drawn;
        int advance;  // when drawn
        bool ink;
    };
    const Case cases[] = {
        // the cabinet's bold face is a pixel wider than the regular one
        {U'A', true, 9, true},
        {U' ', true, 9, false},        // room without ink
        {U'\u3000', true, 17, false},  // the full-width space
        {U'\u30C7', true, 17, true},   // デ
        {U'\u200B', false, 0, false},  // a zero-width space: SDL_ttf renders nothing
        {U'\uE000', false, 0, false},  // not in the face: no empty box in its place
        {U'\U0001F600', false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.code));
        pw::core::GlyphMask m;
        bool drawn = pw::core::RenderGlyph(c.code, &m);
        EXPECT_EQ(drawn, c.drawn);
        if (!drawn || !c.drawn) continue;
        EXPECT_EQ(m.advance, c.advance);
        ASSERT_EQ(m.ink.size(), static_cast<std::size_t>(m.width) * m.height);
        bool ink = false;
        for (std::uint8_t v : m.ink) ink = ink || v != 0;
        EXPECT_EQ(ink, c.ink);
    }
    pw::sdl::CloseDrawing();
}

}  // namespace
