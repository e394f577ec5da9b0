// The SDL platform itself, headless: SDL's offscreen video driver with the
// software renderer and the dummy sound driver. Every draw is read back
// pixel by pixel from the screen the platform shows.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "alloc_hook.h"
#include "core.h"
#include "game_keys.h"
#include "overlay.h"
#include "sharp_check.h"
#include "system.h"
#include "stderr_capture.h"
#include "platform.h"
#include "sdl_platform_testing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 640;
constexpr int kH = 480;

// The game's one Japanese file name and its loading text, as it holds them
// (code page 932).
const char kErrorWavCp932[] =
    "\x83\x47\x83\x89\x81\x5b"
    "4.wav";  // エラー4.wav
const char kErrorWavUtf8[] = "エラー4.wav";
const char kLoadingCp932[] =
    "\x83\x66\x81\x5b\x83\x5e\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86";  // データ読み込み中

unsigned Rgb(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }

std::vector<unsigned> Snapshot() {
    std::vector<unsigned> s(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            s[static_cast<std::size_t>(y) * kW + x] = pw::sdl::ReadScreenPixel(x, y);
    return s;
}

// Puts an environment variable for one test and gives the old value back.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (had_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// A PNG written at test time; pixel(x, y) gives 0xAARRGGBB.
void WritePng(const std::string& path, int w, int h, bool alpha,
              const std::function<unsigned(int, int)>& pixel) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(
        0, w, h, 32, alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < h; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
    }
    // Saved from 24 bits when the picture has no alpha channel.
    SDL_Surface* out = alpha ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(IMG_SavePNG(out, path.c_str()), 0) << IMG_GetError();
    if (out != s) SDL_FreeSurface(out);
    SDL_FreeSurface(s);
}

// A 16-bit PCM WAV of the given shape, its samples from sample(i).
template <typename Sample>
void WritePcmWav(const std::string& path, std::uint32_t channels, std::uint32_t rate,
                 std::uint32_t samples, Sample sample) {
    const std::uint32_t bytes = samples * 2;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    auto u32 = [f](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) std::fputc((v >> (8 * i)) & 255, f);
    };
    auto u16 = [f](std::uint32_t v) {
        std::fputc(v & 255, f);
        std::fputc((v >> 8) & 255, f);
    };
    std::fputs("RIFF", f);
    u32(36 + bytes);
    std::fputs("WAVEfmt ", f);
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    std::fputs("data", f);
    u32(bytes);
    for (std::uint32_t i = 0; i < samples; ++i) u16(sample(i));
    std::fclose(f);
}

// A tenth of a second of a square wave, 16-bit mono PCM.
void WriteWav(const std::string& path) {
    WritePcmWav(path, 1, 22050, 2205,
                [](std::uint32_t i) -> std::uint32_t { return (i / 50) % 2 ? 0x2000 : 0xE000; });
}

void WriteText(const std::string& path, const char* text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
}

// Each test runs in its own directory, which is also where its one-copy
// lock goes (PINCHWELL_TEST_LOCK_DIR), so no two tests (nor a game being
// played) share the lock.
class SdlPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pinchwell-sdl-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        cwd_ = fs::current_path().string();
        runtime_ = std::make_unique<EnvVar>("PINCHWELL_TEST_LOCK_DIR", dir_.c_str());
        // the system's runtime and temporary folders are the test's own
        pw::sdl::UseSystemFolders(Path("system-runtime").c_str(), Path("system-tmp").c_str());
        ASSERT_EQ(mkdir(Path("system-tmp").c_str(), 0755), 0);
        ASSERT_EQ(SetScreenMode(kW, kH, 32, 60), 0);
        ASSERT_EQ(SetTitleText("Pinchwell ver0.8a"), 0);
    }
    void TearDown() override {
        PlatformEnd();
        pw::sdl::UseSystemFolders(nullptr, nullptr);
        if (chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
        runtime_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    std::string cwd_;
    std::unique_ptr<EnvVar> runtime_;
};

// A window open on the offscreen driver, drawing to the back buffer.
class SdlScreen : public SdlPlatform {
protected:
    void SetUp() override {
        SdlPlatform::SetUp();
        ASSERT_EQ(PlatformInit(), 0);
        ASSERT_EQ(SelectBackBuffer(), 0);
    }
    void Fill(unsigned color) { ASSERT_EQ(DrawFilledBox(0, 0, kW, kH, color, 1), 0); }
};

// ---- images -----------------------------------------------------------

unsigned BlendReference(unsigned s, unsigned a, unsigned d) {
    auto ch = [&](int shift) {
        double v = (((s >> shift) & 255) * a + ((d >> shift) & 255) * (255.0 - a)) / 255.0;
        return static_cast<unsigned>(std::lround(v)) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

struct BlendCase {
    const char* name;
    int sx, w, mirror;
};

TEST_F(SdlScreen, AlphaImageBlendsByTheFormulaForEveryAlpha) {
    // Column x has alpha x: both ends (0 and 255) and every blend between.
    auto src = [](int x, int y) {
        unsigned r = (x * 7 + y * 31) & 255, g = (x * 13 + 90) & 255, b = (255 - x + y * 50) & 255;
        return (static_cast<unsigned>(x) << 24) | Rgb(r, g, b);
    };
    auto dst = [](int x, int y) {
        return 0xFF000000u | Rgb((x * 3 + y * 70) & 255, (200 - x) & 255, (x * y) & 255);
    };
    WritePng(Path("src.png"), 256, 4, true, src);
    WritePng(Path("dst.png"), 256, 4, false, dst);
    int s = LoadImageFile(Path("src.png").c_str());
    int d = LoadImageFile(Path("dst.png").c_str());
    ASSERT_GE(s, 0);
    ASSERT_GE(d, 0);
    const BlendCase cases[] = {
        {"whole", 0, 256, 0},
        {"mirrored", 0, 256, 1},
        {"odd part", 3, 250, 0},
        {"odd part mirrored", 5, 251, 1},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DrawImageRect(100, 50, 0, 0, 256, 4, d, 0, 0), 0);
        ASSERT_EQ(DrawImageRect(100, 50, c.sx, 0, c.w, 4, s, 1, c.mirror), 0);
        for (int y = 0; y < 4; ++y) {
            for (int i = 0; i < 256; ++i) {
                unsigned want = dst(i, y) & 0xFFFFFF;
                if (i < c.w) {
                    unsigned sp = src(c.mirror ? c.sx + c.w - 1 - i : c.sx + i, y);
                    want = BlendReference(sp & 0xFFFFFF, sp >> 24, want);
                }
                ASSERT_EQ(pw::sdl::ReadScreenPixel(100 + i, 50 + y), want)
                    << "column " << i << " row " << y;
            }
        }
    }
    // Without the transparent flag the colours are copied as they are.
    ASSERT_EQ(DrawImageRect(100, 50, 0, 0, 256, 4, s, 0, 0), 0);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(pw::sdl::ReadScreenPixel(100 + x, 51), src(x, 1) & 0xFFFFFF);
}

TEST_F(SdlScreen, ImageWithoutAlphaLeavesOnlyPureBlackOut) {
    // Pure black beside nearly black pixels, which must still be drawn.
    const unsigned colors[] = {0x000000, 0x010000, 0x000100, 0x000001, 0xFFFFFF, 0x808080};
    WritePng(Path("black.png"), 6, 2, false, [&](int x, int) { return 0xFF000000u | colors[x]; });
    int h = LoadImageFile(Path("black.png").c_str());
    ASSERT_GE(h, 0);
    const unsigned bg = 0x3366CC;
    Fill(bg);
    ASSERT_EQ(DrawImageRect(10, 10, 0, 0, 6, 2, h, 1, 0), 0);
    for (int y = 10; y < 12; ++y) {
        EXPECT_EQ(pw::sdl::ReadScreenPixel(10, y), bg);
        for (int x = 1; x < 6; ++x) EXPECT_EQ(pw::sdl::ReadScreenPixel(10 + x, y), colors[x]) << x;
    }
    // Copied without the transparent flag, black is drawn like any colour.
    ASSERT_EQ(DrawImageRect(10, 10, 0, 0, 6, 2, h, 0, 0), 0);
    EXPECT_EQ(pw::sdl::ReadScreenPixel(10, 10), 0x000000u);
}

struct ClipCase {
    const char* name;
    int x, y, sx, sy, w, h, mirror;
};

TEST_F(SdlScreen, ImageIsClippedToTheScreenAndToTheImage) {
    // Every pixel of the 20 x 12 picture has its own colour; the copy with
    // an alpha channel has its own alpha too, and some black.
    constexpr int iw = 20, ih = 12;
    auto color = [](int x, int y) {
        return (x + y) % 7 == 0 ? 0u : Rgb(40 + x * 10, 40 + y * 15, 0x80);
    };
    auto alpha = [](int x, int y) { return static_cast<unsigned>((x * 37 + y * 11) % 256); };
    WritePng(Path("solid.png"), iw, ih, false,
             [&](int x, int y) { return 0xFF000000u | color(x, y); });
    WritePng(Path("glass.png"), iw, ih, true,
             [&](int x, int y) { return alpha(x, y) << 24 | color(x, y); });
    const ClipCase cases[] = {
        {"whole", 100, 100, 0, 0, iw, ih, 0},
        {"left edge", -7, 30, 0, 0, iw, ih, 0},
        {"right edge", kW - 5, 30, 0, 0, iw, ih, 0},
        {"top edge", 30, -9, 0, 0, iw, ih, 0},
        {"bottom edge", 30, kH - 4, 0, 0, iw, ih, 0},
        {"corner", -3, -2, 2, 1, 10, 8, 0},
        {"past the image right and bottom", 50, 60, 12, 5, 20, 20, 0},
        {"before the image left and top", 50, 60, -6, -4, 12, 10, 0},
        {"mirrored", 100, 100, 0, 0, iw, ih, 1},
        {"mirrored part past the image", 200, 100, 14, 0, 10, ih, 1},
        {"mirrored at the left edge", -5, 100, 3, 2, 12, 6, 1},
        {"mirrored at the right edge", kW - 4, 100, 0, 0, iw, ih, 1},
        {"wholly outside the image", 100, 100, iw, 0, 5, 5, 0},
        {"wholly off the screen", kW, 10, 0, 0, iw, ih, 0},
        {"no width", 100, 100, 0, 0, 0, ih, 0},
    };
    const unsigned bg = 0x102030;
    for (bool glass : {false, true}) {
        int h = LoadImageFile(Path(glass ? "glass.png" : "solid.png").c_str());
        ASSERT_GE(h, 0);
        for (const ClipCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (glass ? ", alpha channel" : ", no alpha channel"));
            Fill(bg);
            ASSERT_EQ(DrawImageRect(c.x, c.y, c.sx, c.sy, c.w, c.h, h, 1, c.mirror), 0);
            std::vector<unsigned> got = Snapshot();
            int wrong = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    unsigned want = bg;
                    if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) {
                        int col = c.mirror ? c.sx + c.w - 1 - (x - c.x) : c.sx + (x - c.x);
                        int row = c.sy + (y - c.y);
                        if (col >= 0 && col < iw && row >= 0 && row < ih) {
                            if (glass) {
                                want = BlendReference(color(col, row), alpha(col, row), bg);
                            } else if (color(col, row) != 0) {
                                want = color(col, row);
                            }
                        }
                    }
                    if (got[static_cast<std::size_t>(y) * kW + x] != want && ++wrong <= 3) {
                        ADD_FAILURE() << "at " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(SdlScreen, MissingOrBrokenImageGivesMinusOneAndDrawsNothing) {
    fs::create_directory(Path("folder.png"));
    WriteText(Path("text.png"), "not a picture");
    const unsigned bg = 0x445566;
    Fill(bg);
    for (const char* name : {"none.png", "folder.png", "text.png"}) {
        SCOPED_TRACE(name);
        int h = LoadImageFile(Path(name).c_str());
        EXPECT_EQ(h, -1);
        EXPECT_EQ(DrawImageRect(0, 0, 0, 0, 64, 64, h, 1, 0), -1);
    }
    EXPECT_EQ(DrawImageRect(0, 0, 0, 0, 64, 64, 12345, 1, 0), -1);
    std::vector<unsigned> got = Snapshot();
    EXPECT_EQ(std::count(got.begin(), got.end(), bg), kW * kH);
}

// The lines said on stderr: one for each file, in order, naming it and why.
void ExpectSaid(const std::string& err,
                const std::vector<std::pair<std::string, const char*>>& files) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        lines.push_back(err.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), files.size()) << err;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string head = "pinchwell: " + files[i].first + ": ";
        EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find(files[i].second), std::string::npos) << lines[i];
    }
}

// Runs the call on another thread, so that one blocked on a FIFO fails the
// test instead of hanging it (a writer opening the FIFO then ends the wait).
template <typename Call>
int WithoutBlocking(const std::string& fifo, Call call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << fifo << ": blocked";
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        if (fd < 0) ADD_FAILURE() << "and it was not even opened for reading";
    }
    return result.get();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string ReadBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "";
    std::string bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// Only a PNG of at most 8192 pixels a side is decoded, whatever the file's
// name: anything else is refused with its one line, and the game runs on.
TEST_F(SdlScreen, OnlyAPngOfSaneSizeIsDecoded) {
    WritePng(Path("wide.png"), 8193, 1, false, [](int, int) { return 0xFF102030u; });
    WritePng(Path("edge.png"), 8192, 1, false, [](int, int) { return 0xFF102030u; });
    WritePng(Path("whole.png"), 64, 64, true,
             [](int x, int y) { return 0x80000000u | Rgb(x * 4, y * 4, 9); });
    std::string png = ReadBytes(Path("whole.png"));
    ASSERT_GT(png.size(), 100u);
    WriteBytes(Path("cut.png"), png.substr(0, 20));
    WriteBytes(Path("half.png"), png.substr(0, png.size() / 2));
    WriteText(Path("ppm.png"), "P3\n2 2\n255\n255 0 0  0 255 0\n0 0 255  255 255 255\n");
    WriteText(Path("svg.png"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\">"
              "<rect width=\"2\" height=\"2\" fill=\"red\"/></svg>\n");
    SDL_Surface* bmp = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(SDL_SaveBMP(bmp, Path("bmp.png").c_str()), 0);
    SDL_FreeSurface(bmp);
    ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
    const std::vector<std::pair<std::string, const char*>> refused = {
        {Path("wide.png"), "8193 x 1 pixels"},    {Path("cut.png"), "cut short"},
        {Path("half.png"), "broken PNG picture"}, {Path("ppm.png"), "not a PNG picture"},
        {Path("svg.png"), "not a PNG picture"},   {Path("bmp.png"), "not a PNG picture"},
        {Path("fifo.png"), "not a regular file"},
    };
    StderrCapture err;
    for (int round = 0; round < 2; ++round) {
        for (const auto& [path, why] : refused) {
            SCOPED_TRACE(path);
            int h = WithoutBlocking(path, [p = path] { return LoadImageFile(p.c_str()); });
            EXPECT_EQ(h, -1);
            EXPECT_EQ(DrawImageRect(0, 0, 0, 0, 8, 8, h, 1, 0), -1);
        }
    }
    int edge = LoadImageFile(Path("edge.png").c_str());
    EXPECT_GE(edge, 0) << "8192 pixels wide is still a picture";
    int whole = LoadImageFile(Path("whole.png").c_str());
    ASSERT_GE(whole, 0);
    ASSERT_EQ(DrawImageRect(0, 0, 0, 0, 64, 64, whole, 0, 0), 0);
    EXPECT_EQ(pw::sdl::ReadScreenPixel(10, 20), Rgb(40, 80, 9));
    ExpectSaid(err.Text(), refused);
}

// Sounds are checked before the mixer sees them: a header it would divide
// by zero with, in either slot, or anything that is neither WAV nor MP3.
TEST_F(SdlPlatform, OnlySoundsWithSaneHeadersReachTheMixer) {
    EnvVar driver("SDL_AUDIODRIVER", "dummy");
    WriteWav(Path("good.wav"));
    std::string wav = ReadBytes(Path("good.wav"));
    ASSERT_EQ(wav.size(), 44u + 4410u);
    std::string silent = wav;
    silent[22] = 0;  // no channels
    silent[23] = 0;
    WriteBytes(Path("silent.wav"), silent);
    // the same header again after the data, this time with no channels
    std::string twofmt = wav + silent.substr(12, 24);
    twofmt[4] = static_cast<char>((twofmt.size() - 8) & 255);
    twofmt[5] = static_cast<char>((twofmt.size() - 8) >> 8);
    WriteBytes(Path("twofmt.wav"), twofmt);
    WriteBytes(Path("layer1.mp3"), std::string("\xFF\xFF\x90\x64") + std::string(2000, 'm'));
    WriteText(Path("words.mp3"), "not a sound at all, only words");
    ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ(PlatformInit(), 0);
    ASSERT_TRUE(pw::sdl::HasAudio());
    const std::vector<std::pair<std::string, const char*>> refused = {
        {Path("silent.wav"), "0 channels"},
        {Path("twofmt.wav"), "two format chunks"},
        {Path("layer1.mp3"), "not a WAV or MP3 sound"},
        {Path("words.mp3"), "not a WAV or MP3 sound"},
        {Path("fifo.wav"), "not a regular file"},
    };
    StderrCapture err;
    for (const auto& [path, why] : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(WithoutBlocking(path, [p = path] { return PlayMusicFile(p.c_str(), PLAY_LOOP); }),
                  -1);
        EXPECT_EQ(
            WithoutBlocking(path, [p = path] { return PlayEffectFile(p.c_str(), PLAY_ONCE); }), -1);
    }
    // and a sound that is one still plays, in both slots, from memory
    ASSERT_EQ(PlayMusicFile(Path("good.wav").c_str(), PLAY_LOOP), 0);
    ASSERT_EQ(PlayEffectFile(Path("good.wav").c_str(), PLAY_ONCE), 0);
    // once the mixer has played the effect through (a fortieth of a
    // second), the looped music goes on
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Mix_Playing(0) != 0 && std::chrono::steady_clock::now() < until) SDL_Delay(5);
    EXPECT_EQ(Mix_Playing(0), 0) << "the effect never played through";
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    ExpectSaid(err.Text(), refused);
}

// Started where there is no Data/ at all: one line for the whole folder,
// saying where the game looked, and none for each of its files.
TEST_F(SdlPlatform, WithoutDataOneLineSaysWhereTheGameLooked) {
    EnvVar driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(PlatformInit(), 0);
    StderrCapture err;
    for (int round = 0; round < 2; ++round) {
        for (const char* name :
             {"./Data/bg.png", "./Data/digit.png", "./Data/catcher.png", "./Data/ball.png"})
            EXPECT_EQ(LoadImageFile(name), -1);
        EXPECT_EQ(PlayMusicFile("./Data/color drop.mp3", PLAY_LOOP), -1);
        EXPECT_EQ(PlayEffectFile("./Data/cat1a.mp3", PLAY_ONCE), -1);
    }
    EXPECT_EQ(err.Text(), "pinchwell: no folder " + fs::canonical(dir_).string() +
                              "/Data: the game looked there for its pictures and sounds\n");
}

TEST_F(SdlScreen, ImagePathIsReadAsCodePage932) {
    WritePng(Path("ボール.png"), 2, 2, false, [](int, int) { return 0xFFFF8000u; });
    std::string cp932 = Path("\x83\x7b\x81\x5b\x83\x8b.png");
    int h = LoadImageFile(cp932.c_str());
    ASSERT_GE(h, 0);
    ASSERT_EQ(DrawImageRect(5, 5, 0, 0, 2, 2, h, 1, 0), 0);
    EXPECT_EQ(pw::sdl::ReadScreenPixel(6, 6), 0xFF8000u);
}

// ---- boxes ------------------------------------------------------------

struct BoxCase {
    const char* name;
    int x1, y1, x2, y2, fill;
};

TEST_F(SdlScreen, BoxCoversExactlyItsHalfOpenRectangle) {
    const BoxCase cases[] = {
        {"inside", 10, 20, 50, 27, 1},
        {"one pixel", 300, 200, 301, 201, 1},
        {"over every edge", -20, -30, kW + 5, kH + 9, 1},
        {"over the left and bottom", -4, 470, 8, 500, 1},
        {"empty", 40, 40, 40, 60, 1},
        {"inverted", 60, 60, 40, 80, 1},
        {"outline", 100, 100, 120, 110, 0},
        {"outline over the top left", -3, -3, 5, 7, 0},
    };
    const unsigned bg = 0x0A0B0C, color = 0xF0E0D0;
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(bg);
        ASSERT_EQ(DrawFilledBox(c.x1, c.y1, c.x2, c.y2, color, c.fill), 0);
        std::vector<unsigned> got = Snapshot();
        int wrong = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                bool inside = x >= c.x1 && x < c.x2 && y >= c.y1 && y < c.y2;
                bool border = x == c.x1 || x == c.x2 - 1 || y == c.y1 || y == c.y2 - 1;
                unsigned want = inside && (c.fill || border) ? color : bg;
                if (got[static_cast<std::size_t>(y) * kW + x] != want && ++wrong <= 3) {
                    ADD_FAILURE() << "at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(SdlScreen, ClearMakesTheWholeScreenBlack) {
    Fill(0xFFFFFF);
    ASSERT_EQ(ClearBackBuffer(), 0);
    std::vector<unsigned> got = Snapshot();
    EXPECT_EQ(std::count(got.begin(), got.end(), 0u), kW * kH);
}

// ---- text -------------------------------------------------------------

// The colours found in the rectangle, with how many pixels have each.
std::map<unsigned, int> Colors(int x0, int y0, int x1, int y1) {
    std::map<unsigned, int> n;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++n[pw::sdl::ReadScreenPixel(x, y)];
    return n;
}

TEST_F(SdlScreen, TextIsDrawnInItsOneColourWithoutAntiAliasing) {
    ASSERT_TRUE(pw::sdl::HasFont()) << "no Japanese fixed-pitch font (fonts-ipafont-gothic)";
    const unsigned color = 0x12AB34;
    std::string text = std::string("Score=") + kLoadingCp932 + "\x89\x7e";  // ...円
    ASSERT_EQ(DrawText(20, 40, text.c_str(), color, 0), 0);
    std::map<unsigned, int> all = Colors(0, 0, kW, kH);
    ASSERT_EQ(all.size(), 2u) << "only the text colour on black";
    EXPECT_GT(all[color], 200);
    // Everything lies in the 16-pixel line that starts at the given corner.
    EXPECT_EQ(Colors(0, 0, kW, 40).size(), 1u);
    EXPECT_EQ(Colors(0, 56, kW, kH).size(), 1u);
    EXPECT_EQ(Colors(0, 0, 20, kH).size(), 1u);
    // Each Japanese character, drawn alone on its own line, has its glyph.
    ClearBackBuffer();
    std::string chars = std::string(kLoadingCp932) + "\x89\x7e";
    for (std::size_t i = 0; i < chars.size(); i += 2) {
        int y = 20 * static_cast<int>(i / 2);
        ASSERT_EQ(DrawText(0, y, chars.substr(i, 2).c_str(), color, 0), 0);
        std::map<unsigned, int> line = Colors(0, y, 40, y + 16);
        EXPECT_EQ(line.size(), 2u) << "character " << i / 2;
        EXPECT_GT(line[color], 10) << "character " << i / 2;
    }
}

TEST_F(SdlScreen, TextEdgeSurroundsTheGlyphs) {
    ASSERT_TRUE(pw::sdl::HasFont());
    const unsigned color = 0xFFFFFF, edge = 0x0000FF;
    ASSERT_EQ(DrawText(30, 30, kLoadingCp932, color, edge), 0);
    std::map<unsigned, int> all = Colors(0, 0, kW, kH);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_GT(all[color], 0);
    EXPECT_GT(all[edge], 0);
    // No glyph pixel touches the black background, and every edge pixel
    // touches a glyph pixel.
    for (int y = 1; y < kH - 1; ++y) {
        for (int x = 1; x < kW - 1; ++x) {
            unsigned p = pw::sdl::ReadScreenPixel(x, y);
            if (p == 0) continue;
            bool nearblack = false, nearglyph = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    unsigned q = pw::sdl::ReadScreenPixel(x + dx, y + dy);
                    nearblack |= q == 0;
                    nearglyph |= q == color;
                }
            if (p == color) {
                ASSERT_FALSE(nearblack) << x << "," << y;
            } else {
                ASSERT_TRUE(nearglyph) << x << "," << y;
            }
        }
    }
}

TEST_F(SdlScreen, FormattedTextDrawsAsTheFormattedString) {
    ASSERT_TRUE(pw::sdl::HasFont());
    ASSERT_EQ(DrawTextFormat(0, 0, 0xFFFFFF, "Score=%08d", 1234), 0);
    ASSERT_EQ(DrawText(0, 100, "Score=00001234", 0xFFFFFF, 0), 0);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < kW; ++x) {
            ASSERT_EQ(pw::sdl::ReadScreenPixel(x, y), pw::sdl::ReadScreenPixel(x, y + 100))
                << x << "," << y;
            inked += pw::sdl::ReadScreenPixel(x, y) != 0;
        }
    EXPECT_GT(inked, 0);
}

TEST_F(SdlPlatform, WithoutAnyFontTextsAreAbsent) {
    // A font configuration that knows no fonts at all.
    std::string conf = Path("fonts.conf");
    std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
        "<fontconfig><cachedir>" +
        Path("fontcache") + "</cachedir></fontconfig>\n";
    WriteText(conf, xml.c_str());
    EnvVar fontconfig("FONTCONFIG_FILE", conf.c_str());
    ASSERT_EQ(PlatformInit(), 0);
    EXPECT_FALSE(pw::sdl::HasFont());
    EXPECT_EQ(DrawText(0, 0, "Score=00000000", 0xFFFFFF, 0x0000FF), -1);
    EXPECT_EQ(DrawTextFormat(0, 0, 0xFFFFFF, "Score=%08d", 5), -1);
    EXPECT_EQ(Colors(0, 0, kW, kH).size(), 1u);
}

// ---- sound ------------------------------------------------------------

struct SoundDevice {
    const char* name;
    const char* driver;    // SDL_AUDIODRIVER
    const char* audiodev;  // AUDIODEV
    bool audio;            // whether a device opens
};

void PrintTo(const SoundDevice& d, std::ostream* os) { *os << d.name; }

class SdlSound : public SdlPlatform, public ::testing::WithParamInterface<SoundDevice> {};

TEST_P(SdlSound, FilesAreFoundOrRefusedWithOrWithoutADevice) {
    const SoundDevice& dev = GetParam();
    EnvVar driver("SDL_AUDIODRIVER", dev.driver);
    EnvVar audiodev("AUDIODEV", dev.audiodev);
    WriteWav(Path(kErrorWavUtf8));
    WriteText(Path("noise.mp3"), "not a sound at all, only words");
    {
        StderrCapture err;
        ASSERT_EQ(PlatformInit(), 0);
        EXPECT_EQ(err.Text(), "") << "a missing sound device is no reason to print";
    }
    ASSERT_EQ(pw::sdl::HasAudio(), dev.audio);
    StderrCapture err;
    std::string wav = Path(kErrorWavCp932);
    // each asked for twice: what is wrong with a file is said once
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(PlayEffectFile(wav.c_str(), PLAY_ONCE), 0);
        EXPECT_EQ(PlayEffectFile(Path("none.wav").c_str(), PLAY_ONCE), -1);
        EXPECT_EQ(PlayMusicFile(Path("none.mp3").c_str(), PLAY_LOOP), -1);
        EXPECT_EQ(PlayMusicFile(wav.c_str(), PLAY_LOOP), 0);
        // A file that is there but no sound can be told apart only by reading it.
        int broken = dev.audio ? -1 : 0;
        EXPECT_EQ(PlayEffectFile(Path("noise.mp3").c_str(), PLAY_ONCE), broken);
        EXPECT_EQ(PlayMusicFile(Path("noise.mp3").c_str(), PLAY_LOOP), broken);
    }
    EXPECT_EQ(PlatformEnd(), 0);
    std::string want = "pinchwell: " + Path("none.wav") + ": no such file\n" +
                       "pinchwell: " + Path("none.mp3") + ": no such file\n";
    if (dev.audio) want += "pinchwell: " + Path("noise.mp3") + ": not a WAV or MP3 sound\n";
    EXPECT_EQ(err.Text(), want)
        << "one line for each file that is no sound, and nothing of the decoders'";
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SdlSound,
    ::testing::Values(SoundDevice{"Dummy", "dummy", nullptr, true},
                      SoundDevice{"NoDriver", "pinchwell-no-such-driver", nullptr, false},
                      SoundDevice{"NoCard", "alsa", "pinchwell-no-such-card", false}),
    [](const ::testing::TestParamInfo<SoundDevice>& info) { return std::string(info.param.name); });

// A sound device that can be plugged in and pulled out: SDL's disk driver,
// which cannot open while the folder of its file (the card) is missing, and
// opens once the folder is there; SDL's word of devices is pushed as SDL
// would post it.
class SdlDiskDevice : public SdlPlatform {
protected:
    void SetUp() override {
        SdlPlatform::SetUp();
        card = Path("card");
        out = card + "/audio.raw";
        driver = std::make_unique<EnvVar>("SDL_AUDIODRIVER", "disk");
        file = std::make_unique<EnvVar>("SDL_DISKAUDIOFILE", out.c_str());
    }
    void PushAudioDevice(Uint32 type, bool capture, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.adevice.iscapture = capture ? 1 : 0;
        e.adevice.which = which;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // The device's file once it holds at least the bytes, or after 20 s
    // (bounded only so a broken platform cannot hang the suite): its size.
    std::uintmax_t Played(std::uintmax_t bytes) const {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        while (fs::file_size(out, ec) < bytes && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fs::file_size(out, ec);
    }

    std::string card;
    std::string out;
    std::unique_ptr<EnvVar> driver;
    std::unique_ptr<EnvVar> file;
};

// A machine with no sound device as the game starts: the tune it asks for
// waits, and starts on the first output device SDL tells of.
TEST_F(SdlDiskDevice, TheFirstOutputPluggedInPlaysTheTuneAskedForInSilence) {
    WriteWav(Path("tune.wav"));
    ASSERT_EQ(PlatformInit(), 0);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ASSERT_FALSE(pw::sdl::HasAudio()) << "no folder, no device";
    ASSERT_EQ(PlayMusicFile(Path("tune.wav").c_str(), PLAY_LOOP), 0);
    PushAudioDevice(SDL_AUDIODEVICEADDED, false);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_FALSE(pw::sdl::HasAudio()) << "word of a device that still cannot open";

    ASSERT_EQ(mkdir(card.c_str(), 0755), 0);
    PushAudioDevice(SDL_AUDIODEVICEADDED, true);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_FALSE(pw::sdl::HasAudio()) << "a microphone is no place for the sound";
    PushAudioDevice(SDL_AUDIODEVICEADDED, false);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ASSERT_TRUE(pw::sdl::HasAudio()) << "the output plugged in opens";
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "the tune asked for in silence plays";
    // the device plays it: its file grows
    EXPECT_GE(Played(4096), 4096u);
    StderrCapture err;
    EXPECT_EQ(PlatformEnd(), 0);
    EXPECT_EQ(err.Text(), "");
}

// The sound's device pulled out under the game, where no sound server
// moves the stream: the default device takes the sound at once, or else
// the next one plugged in, the tune from its start and the effects decoded
// afresh for it.
TEST_F(SdlDiskDevice, ADevicePulledOutGivesTheSoundToTheNext) {
    WriteWav(Path("tune.wav"));
    WriteWav(Path("coin.wav"));
    ASSERT_EQ(mkdir(card.c_str(), 0755), 0);
    ASSERT_EQ(PlatformInit(), 0);
    ASSERT_TRUE(pw::sdl::HasAudio());
    ASSERT_EQ(PlayMusicFile(Path("tune.wav").c_str(), PLAY_LOOP), 0);
    ASSERT_EQ(PlayEffectFile(Path("coin.wav").c_str(), PLAY_ONCE), 0);
    StderrCapture err;

    // word of a device the game does not use changes nothing
    PushAudioDevice(SDL_AUDIODEVICEREMOVED, false, 0);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_TRUE(pw::sdl::HasAudio());

    // pulled out, and the default device opens at once: its file starts
    // afresh
    const auto played = Played(65536);
    ASSERT_GE(played, 65536u);
    PushAudioDevice(SDL_AUDIODEVICEREMOVED, false, 2);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    std::error_code ec;
    EXPECT_LT(fs::file_size(out, ec), played) << "the device opened again";
    ASSERT_TRUE(pw::sdl::HasAudio()) << "the default device takes the sound";
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "the tune starts again on it";
    EXPECT_EQ(PlayEffectFile(Path("coin.wav").c_str(), PLAY_ONCE), 0);
    EXPECT_EQ(Mix_Playing(-1), 1) << "the effect, decoded again, plays";

    // pulled out with no other device: silence until one is plugged in
    ASSERT_EQ(unlink(out.c_str()), 0);
    ASSERT_EQ(rmdir(card.c_str()), 0);
    PushAudioDevice(SDL_AUDIODEVICEREMOVED, false, 2);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_FALSE(pw::sdl::HasAudio());
    EXPECT_EQ(PlayEffectFile(Path("coin.wav").c_str(), PLAY_ONCE), 0) << "the game goes on";
    ASSERT_EQ(mkdir(card.c_str(), 0755), 0);
    PushAudioDevice(SDL_AUDIODEVICEADDED, false);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ASSERT_TRUE(pw::sdl::HasAudio());
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "the tune plays on the device plugged in";
    EXPECT_EQ(PlatformEnd(), 0);
    EXPECT_EQ(err.Text(), "");
}

TEST_F(SdlPlatform, EffectStopsThePreviousOneEvenWhenTheNewFileFails) {
    EnvVar driver("SDL_AUDIODRIVER", "dummy");
    WriteWav(Path("a.wav"));
    ASSERT_EQ(PlatformInit(), 0);
    ASSERT_TRUE(pw::sdl::HasAudio());
    ASSERT_EQ(PlayMusicFile(Path("a.wav").c_str(), PLAY_LOOP), 0);
    ASSERT_EQ(PlayEffectFile(Path("a.wav").c_str(), PLAY_ONCE), 0);
    ASSERT_EQ(Mix_Playing(-1), 1);
    EXPECT_EQ(PlayEffectFile(Path("none.wav").c_str(), PLAY_ONCE), -1);
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "the music slot is not the effect's";
}

// A 44.1 kHz stereo WAV of `frames` frames whose every frame holds its own
// number: the low 15 bits on the left, the rest on the right.
void WriteCountingWav(const std::string& path, std::uint32_t frames) {
    WritePcmWav(path, 2, 44100, frames * 2, [](std::uint32_t i) -> std::uint32_t {
        std::uint32_t frame = i / 2;
        return i % 2 == 0 ? frame & 0x7FFF : frame >> 15;
    });
}

// What the device is given, frame by frame, as the numbers the counting
// WAV's frames hold.
struct Heard {
    std::mutex lock;
    std::condition_variable mixed;
    std::vector<std::uint32_t> frames;
    static void SDLCALL Take(void* self, Uint8* stream, int len) {
        auto* h = static_cast<Heard*>(self);
        const auto* s = reinterpret_cast<const std::int16_t*>(stream);
        {
            std::lock_guard<std::mutex> hold(h->lock);
            for (int i = 0; i + 1 < len / 2; i += 2)
                h->frames.push_back(static_cast<std::uint32_t>(static_cast<std::uint16_t>(s[i])) |
                                    static_cast<std::uint32_t>(static_cast<std::uint16_t>(s[i + 1]))
                                        << 15);
        }
        h->mixed.notify_all();
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> hold(lock);
        return frames.size();
    }
    // Woken by each mix: true once the device has mixed at least `count`
    // frames, false if the deadline came first.
    bool WaitFor(std::size_t count, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> hold(lock);
        return mixed.wait_until(hold, deadline, [&] { return frames.size() >= count; });
    }
};

TEST_F(SdlPlatform, TheLoopingTuneIsDecodedOnceAndGoesOnSampleForSample) {
    EnvVar driver("SDL_AUDIODRIVER", "dummy");
    constexpr std::uint32_t kFrames = 44100;  // a second, heard round more than twice
    WriteCountingWav(Path("tune.wav"), kFrames);
    ASSERT_EQ(PlatformInit(), 0);
    ASSERT_TRUE(pw::sdl::HasAudio());
    Heard heard;
    Mix_SetPostMix(Heard::Take, &heard);
    // a failed wait leaves the test early: the mixer must not go on into
    // a record that is gone
    struct Unhook {
        ~Unhook() { Mix_SetPostMix(nullptr, nullptr); }
    } unhook;
    // the stream plays a while (past the loop) while the decoder is held
    // halfway through the file
    struct LetGo {  // whatever ends the test
        ~LetGo() { pw::sdl::HoldTuneDecoder(false); }
    } letgo;
    pw::sdl::HoldTuneDecoder(true);
    ASSERT_EQ(PlayMusicFile(Path("tune.wav").c_str(), PLAY_LOOP), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto heardUpTo = [&](std::size_t frames) { return heard.WaitFor(frames, deadline); };
    ASSERT_TRUE(heardUpTo(kFrames + kFrames / 3)) << "heard " << heard.Count() << " frames";
    EXPECT_FALSE(pw::sdl::TuneDecoded());
    pw::sdl::HoldTuneDecoder(false);
    // the decoded tune takes the stream's place between two mixes: looked
    // for after each (not under the record's lock, which the mixer takes)
    while (!pw::sdl::TuneDecoded()) {
        if (!heardUpTo(heard.Count() + 1)) break;
    }
    ASSERT_TRUE(pw::sdl::TuneDecoded()) << "the tune is still streamed after 20 s";
    const std::size_t handed = heard.Count();
    ASSERT_TRUE(heardUpTo(handed + 3 * kFrames)) << "heard " << heard.Count() << " frames";
    // paused and let go again: nothing is lost or heard twice
    pw::core::PauseSound();
    const std::size_t paused = heard.Count();
    // a tenth of a second of the device's mixes while paused
    ASSERT_TRUE(heardUpTo(paused + 4410)) << "heard " << heard.Count() << " frames";
    pw::core::ResumeSound();
    ASSERT_TRUE(heardUpTo(paused + kFrames / 2)) << "heard " << heard.Count() << " frames";
    Mix_SetPostMix(nullptr, nullptr);
    std::vector<std::uint32_t> got;
    {
        std::lock_guard<std::mutex> hold(heard.lock);
        got = heard.frames;
    }
    ASSERT_GT(got.size(), handed + 3 * kFrames) << "the device heard too little";
    // from the first frame of the tune on, each frame is the one after the
    // last, round the loop, through the stream's handing over; silent only
    // while paused
    std::size_t first = 0;
    while (first < got.size() && got[first] == 0) ++first;
    ASSERT_LT(first, got.size());
    EXPECT_EQ(got[first], 1u) << "the tune did not start at its beginning";
    std::size_t breaks = 0, silent = 0;
    std::uint32_t last = got[first];
    for (std::size_t i = first + 1; i < got.size(); ++i) {
        if (got[i] == 0 && i >= paused - 4096 && i < paused + 44100) {
            ++silent;  // (frame 0 of a round is heard as silence too)
            continue;
        }
        if (got[i] != (last + 1) % kFrames && !(got[i] == 1 && last == kFrames - 1)) {
            if (breaks++ < 5) ADD_FAILURE() << "frame " << i << ": " << got[i] << " after " << last;
        }
        last = got[i];
    }
    EXPECT_EQ(breaks, 0u) << "handed over at frame " << handed;
    EXPECT_GT(silent, 0u) << "nothing was silent while the sound was paused";
}

// ---- keys and the window ----------------------------------------------

void PushKey(SDL_Scancode code, bool down, int repeat = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = static_cast<Uint8>(repeat);
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDLK_w;  // the letter printed on the key does not matter
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void PushWindow(SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST_F(SdlScreen, KeysAreReadByPhysicalPosition) {
    const std::pair<SDL_Scancode, int> keys[] = {{SDL_SCANCODE_ESCAPE, KEY_ESCAPE},
                                                 {SDL_SCANCODE_TAB, KEY_TAB},
                                                 {SDL_SCANCODE_Z, KEY_Z},
                                                 {SDL_SCANCODE_X, KEY_X},
                                                 {SDL_SCANCODE_F5, KEY_F5}};
    for (auto [code, key] : keys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(IsKeyDown(key), 0);
        // pressed at a frame's first servicing...
        PushKey(code, true);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(IsKeyDown(key), 1);
        for (auto [other_code, other] : keys) {
            if (other != key) {
                EXPECT_EQ(IsKeyDown(other), 0) << other;
            }
        }
        // ...and let go by the next one
        PushKey(code, false);
        ASSERT_EQ(FlipScreen(), 0);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(IsKeyDown(key), 0);
        ASSERT_EQ(FlipScreen(), 0);
    }
}

struct TapCase {
    const char* name;
    int tapat;       // the servicing of frame 1 (0 or 1) just before which the tap comes
    int seen[2][2];  // IsKeyDown after servicing 0 and 1 of frames 1 and 2
};

// The game services twice a frame, reads Escape after the first servicing
// and the crane's keys after the second: a tap shorter than a frame reaches
// each of those reads exactly once, whenever it comes.
TEST_F(SdlScreen, TapReachesEachReadOfTheFrameOnce) {
    for (TapCase c : {TapCase{"before the first servicing", 0, {{1, 1}, {0, 0}}},
                      TapCase{"between the two servicings", 1, {{0, 1}, {1, 0}}}}) {
        SCOPED_TRACE(c.name);
        for (int frame = 0; frame < 3; ++frame) {
            for (int servicing = 0; servicing < 2; ++servicing) {
                if (frame == 1 && servicing == c.tapat) {
                    PushKey(SDL_SCANCODE_ESCAPE, true);
                    PushKey(SDL_SCANCODE_ESCAPE, false);
                }
                ASSERT_EQ(ProcessWindowMessages(), 0);
                int expect = frame == 0 ? 0 : c.seen[frame - 1][servicing];
                EXPECT_EQ(IsKeyDown(KEY_ESCAPE), expect)
                    << "frame " << frame << ", servicing " << servicing;
            }
            ASSERT_EQ(FlipScreen(), 0);
        }
    }
}

TEST_F(SdlScreen, KeyRepeatIsIgnored) {
    PushKey(SDL_SCANCODE_Z, true);
    PushKey(SDL_SCANCODE_Z, false);
    PushKey(SDL_SCANCODE_Z, true, 1);  // a repeat that outlived its key
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ASSERT_EQ(FlipScreen(), 0);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_Z), 0);
}

struct CloseCase {
    const char* name;
    bool quit;  // SDL_QUIT rather than the window's close box
};

TEST_F(SdlScreen, ClosingTheWindowEndsTheMessagesForGood) {
    for (CloseCase c : {CloseCase{"close box", false}, CloseCase{"quit", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(PlatformEnd(), 0);
        ASSERT_EQ(PlatformInit(), 0);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        if (c.quit) {
            SDL_Event e{};
            e.type = SDL_QUIT;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        } else {
            PushWindow(SDL_WINDOWEVENT_CLOSE);
        }
        EXPECT_EQ(ProcessWindowMessages(), -1);
        EXPECT_EQ(ProcessWindowMessages(), -1);
    }
}

struct AwayCase {
    const char* name;
    SDL_WindowEventID away, back;
};

// While the window is away the game waits inside ProcessWindowMessages with
// its sound paused; a helper thread plays the player coming back.
TEST_F(SdlPlatform, InactiveWindowHoldsTheGameWithTheSoundPaused) {
    EnvVar driver("SDL_AUDIODRIVER", "dummy");
    WriteWav(Path("a.wav"));
    ASSERT_EQ(PlatformInit(), 0);
    ASSERT_TRUE(pw::sdl::HasAudio());
    ASSERT_EQ(PlayMusicFile(Path("a.wav").c_str(), PLAY_LOOP), 0);
    const AwayCase cases[] = {
        {"focus", SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED},
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED},
        {"hidden", SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_SHOWN},
    };
    for (const AwayCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(PlayEffectFile(Path("a.wav").c_str(), PLAY_LOOP), 0);
        PushKey(SDL_SCANCODE_Z, true);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        ASSERT_EQ(IsKeyDown(KEY_Z), 1);
        PushWindow(c.away);
        std::atomic<bool> sawwait{false}, sawpause{false};
        std::thread player([&] {
            // Bounded only so a broken platform cannot hang the suite.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!pw::sdl::IsWaitingForActive() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            sawwait = pw::sdl::IsWaitingForActive();
            sawpause = Mix_PausedMusic() == 1 && Mix_Paused(-1) == 1;
            PushWindow(c.back);
            if (c.away != SDL_WINDOWEVENT_FOCUS_LOST) PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
        });
        int result = ProcessWindowMessages();
        player.join();
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(sawwait);
        EXPECT_TRUE(sawpause);
        EXPECT_FALSE(pw::sdl::IsWaitingForActive());
        EXPECT_EQ(Mix_PausedMusic(), 0);
        EXPECT_EQ(Mix_Paused(-1), 0);
        if (c.away == SDL_WINDOWEVENT_FOCUS_LOST) {
            EXPECT_EQ(IsKeyDown(KEY_Z), 0) << "a key held when the focus left reads as let go";
        }
        PushKey(SDL_SCANCODE_Z, false);
        ASSERT_EQ(ProcessWindowMessages(), 0);
    }
}

TEST_F(SdlPlatform, ClosingAnInactiveWindowEndsTheWait) {
    ASSERT_EQ(PlatformInit(), 0);
    PushWindow(SDL_WINDOWEVENT_MINIMIZED);
    std::thread player([] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pw::sdl::IsWaitingForActive() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        PushWindow(SDL_WINDOWEVENT_CLOSE);
    });
    EXPECT_EQ(ProcessWindowMessages(), -1);
    player.join();
}

// ---- keys by label ----------------------------------------------------

// A key at one place that types one letter, as SDL tells of it.
void PushTyped(SDL_Scancode place, SDL_Keycode letter, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = place;
    e.key.keysym.sym = letter;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

struct LabelCase {
    const char* name;
    SDL_Scancode place;
    SDL_Keycode letter;
    int key;  // the game key it holds besides its place's
};

TEST_F(SdlScreen, ZAndXAreHeldByTheirPlaceAndByTheLetterTheyType) {
    const LabelCase cases[] = {
        {"German: the key labelled Z, where US has Y", SDL_SCANCODE_Y, SDLK_z, KEY_Z},
        {"German: the key labelled Y, where US has Z", SDL_SCANCODE_Z, SDLK_y, KEY_Z},
        {"French: the key labelled Z, where US has W", SDL_SCANCODE_W, SDLK_z, KEY_Z},
        {"Dvorak: the key labelled X, where US has B", SDL_SCANCODE_B, SDLK_x, KEY_X},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // pressed at a frame's first servicing, let go by the next frame's
        ASSERT_EQ(FlipScreen(), 0);
        PushTyped(c.place, c.letter, true);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(IsKeyDown(c.key), 1);
        EXPECT_EQ(IsKeyDown(c.key == KEY_Z ? KEY_X : KEY_Z), 0);
        PushTyped(c.place, c.letter, false);
        ASSERT_EQ(FlipScreen(), 0);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(IsKeyDown(c.key), 0);
        ASSERT_EQ(FlipScreen(), 0);
    }
    // A letter other than the game's holds only its place.
    PushTyped(SDL_SCANCODE_Y, SDLK_y, true);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_Z), 0);
    PushTyped(SDL_SCANCODE_Y, SDLK_y, false);
    ASSERT_EQ(ProcessWindowMessages(), 0);
}

TEST_F(SdlScreen, ZHeldBothWaysIsLetGoWithTheLastKey) {
    // On a German keyboard: the Z key (place Y) and the Y key (place Z).
    PushTyped(SDL_SCANCODE_Y, SDLK_z, true);
    PushTyped(SDL_SCANCODE_Z, SDLK_y, true);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_Z), 1);
    for (SDL_Scancode first : {SDL_SCANCODE_Y, SDL_SCANCODE_Z}) {
        SCOPED_TRACE(first == SDL_SCANCODE_Y ? "the labelled key let go first"
                                             : "the placed key let go first");
        if (first == SDL_SCANCODE_Z) {
            PushTyped(SDL_SCANCODE_Y, SDLK_z, true);
            PushTyped(SDL_SCANCODE_Z, SDLK_y, true);
            ASSERT_EQ(ProcessWindowMessages(), 0);
        }
        SDL_Scancode second = first == SDL_SCANCODE_Y ? SDL_SCANCODE_Z : SDL_SCANCODE_Y;
        PushTyped(first, first == SDL_SCANCODE_Y ? SDLK_z : SDLK_y, false);
        ASSERT_EQ(FlipScreen(), 0);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(IsKeyDown(KEY_Z), 1) << "the other key still holds Z";
        PushTyped(second, second == SDL_SCANCODE_Y ? SDLK_z : SDLK_y, false);
        ASSERT_EQ(FlipScreen(), 0);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(IsKeyDown(KEY_Z), 0);
        ASSERT_EQ(FlipScreen(), 0);
    }
}

TEST_F(SdlScreen, ALabelledTapShorterThanAFrameIsSeen) {
    // pressed and let go before the frame's servicing, like a quick tap of
    // the Z key on a French keyboard
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ASSERT_EQ(FlipScreen(), 0);
    PushTyped(SDL_SCANCODE_W, SDLK_z, true);
    PushTyped(SDL_SCANCODE_W, SDLK_z, false);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_Z), 1) << "the crane's read of this frame";
    ASSERT_EQ(FlipScreen(), 0);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_Z), 0) << "and gone by the next";
}

// ---- game controllers -----------------------------------------------------

// A controller plugged in while the game runs: SDL's virtual joystick,
// which SDL itself sees as a game controller. Its buttons and axes are set
// through their place on the joystick, looked up from SDL's mapping.
class VirtualPad {
public:
    explicit VirtualPad(const char* name = "Pinchwell test pad") {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.name = name;
        // SDL matches a player's mapping by the maker's and product's ids
        d.vendor_id = 0x1209;
        d.product_id = 0x5057;
        int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index < 0) return;
        EXPECT_TRUE(SDL_IsGameController(index));
        joystick_ = SDL_JoystickOpen(index);
        controller_ = SDL_GameControllerOpen(index);
        EXPECT_NE(joystick_, nullptr);
        EXPECT_NE(controller_, nullptr);
        id_ = SDL_JoystickInstanceID(joystick_);
    }
    ~VirtualPad() { Unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    SDL_Joystick* Joystick() const { return joystick_; }
    void Button(SDL_GameControllerButton b, bool down) {
        SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(controller_, b);
        ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_BUTTON);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, bind.value.button, down ? 1 : 0), 0);
    }
    void Axis(SDL_GameControllerAxis a, Sint16 value) {
        SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(controller_, a);
        ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_AXIS);
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick_, bind.value.axis, value), 0);
    }
    // Pulled out: the game's own handle is what SDL tells it about.
    void Unplug() {
        if (joystick_ == nullptr) return;
        int index = -1;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) index = i;
        }
        SDL_GameControllerClose(controller_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        if (index >= 0 && SDL_JoystickIsVirtual(index)) SDL_JoystickDetachVirtual(index);
    }

private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_GameController* controller_ = nullptr;
    SDL_JoystickID id_ = -1;
};

// Whole frames of the game's loop, two servicings each.
void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(ProcessWindowMessages(), 0);
        ASSERT_EQ(ProcessWindowMessages(), 0);
        ASSERT_EQ(FlipScreen(), 0);
    }
}

std::vector<int> HeldGameKeys() {
    std::vector<int> held;
    for (const pw::core::GameKey& g : pw::core::kGameKeys)
        if (IsKeyDown(g.key) != 0) held.push_back(g.key);
    return held;
}

struct PadKeyCase {
    const char* name;
    SDL_GameControllerButton button;  // or SDL_CONTROLLER_BUTTON_INVALID for the stick
    SDL_GameControllerAxis axis;
    Sint16 value;
    std::vector<int> keys;
};

TEST_F(SdlScreen, ControllerButtonsAndStickHoldTheGamesKeys) {
    VirtualPad pad;
    RunFrames(2);
    EXPECT_EQ(HeldGameKeys(), std::vector<int>{});
    const auto none = SDL_CONTROLLER_BUTTON_INVALID;
    const auto noaxis = SDL_CONTROLLER_AXIS_INVALID;
    const PadKeyCase cases[] = {
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, noaxis, 0, {KEY_Z}},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, noaxis, 0, {KEY_X}},
        {"A", SDL_CONTROLLER_BUTTON_A, noaxis, 0, {KEY_X}},
        {"B", SDL_CONTROLLER_BUTTON_B, noaxis, 0, {KEY_TAB}},
        {"right shoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, noaxis, 0, {KEY_TAB}},
        {"Start", SDL_CONTROLLER_BUTTON_START, noaxis, 0, {KEY_F5}},
        {"left shoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, noaxis, 0, {}},
        {"stick right, just past a quarter", none, SDL_CONTROLLER_AXIS_LEFTX, 8192, {KEY_Z}},
        {"stick right, just short of a quarter", none, SDL_CONTROLLER_AXIS_LEFTX, 8191, {}},
        {"stick left", none, SDL_CONTROLLER_AXIS_LEFTX, -32768, {}},
        {"stick down, past a quarter", none, SDL_CONTROLLER_AXIS_LEFTY, 9000, {KEY_X}},
        {"stick down, short of a quarter", none, SDL_CONTROLLER_AXIS_LEFTY, 8000, {}},
        {"right stick right", none, SDL_CONTROLLER_AXIS_RIGHTX, 32767, {}},
    };
    for (const PadKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.button != none) {
            pad.Button(c.button, true);
        } else {
            pad.Axis(c.axis, c.value);
        }
        RunFrames(1);
        EXPECT_EQ(HeldGameKeys(), c.keys) << "held";
        RunFrames(2);
        EXPECT_EQ(HeldGameKeys(), c.keys) << "still held frames later";
        if (c.button != none) {
            pad.Button(c.button, false);
        } else {
            pad.Axis(c.axis, 0);
        }
        RunFrames(1);
        EXPECT_EQ(HeldGameKeys(), std::vector<int>{}) << "let go";
    }
}

TEST_F(SdlScreen, AControllerTapShorterThanAFrameIsSeenOnce) {
    VirtualPad pad;
    RunFrames(2);
    // pressed and let go between two frames: both reach SDL's queue before
    // the game services it
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    SDL_JoystickUpdate();
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    SDL_JoystickUpdate();
    ASSERT_EQ(ProcessWindowMessages(), 0);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_X), 1);
    ASSERT_EQ(FlipScreen(), 0);
    RunFrames(1);
    EXPECT_EQ(IsKeyDown(KEY_X), 0);
}

// The game's loop runs while no Escape is read after the frame's first
// servicing; the time from Back pressed to the loop's end, or -1 if it ran
// on past the limit.
double SecondsToTheGamesEnd(VirtualPad& pad, double limit, double release) {
    pad.Button(SDL_CONTROLLER_BUTTON_BACK, true);
    auto t0 = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    bool released = false;
    while (ProcessWindowMessages() == 0 && IsKeyDown(KEY_ESCAPE) == 0) {
        if (!released && since() >= release) {
            pad.Button(SDL_CONTROLLER_BUTTON_BACK, false);
            released = true;
        }
        if (since() > limit) return -1;
        ProcessWindowMessages();
        FlipScreen();
    }
    double t = since();
    pad.Button(SDL_CONTROLLER_BUTTON_BACK, false);
    return t;
}

TEST_F(SdlScreen, BackEndsTheGameOnlyWhenHeldASecond) {
    VirtualPad pad;
    RunFrames(2);
    EXPECT_EQ(SecondsToTheGamesEnd(pad, 2.0, 0.5), -1) << "Back held half a second ended the game";
    RunFrames(2);
    // a tap of Back calls the card of the controls; Back held while it is
    // up takes it down, and is not the game's
    EXPECT_TRUE(pw::core::ControlsShown()) << "Back tapped calls the card";
    EXPECT_EQ(SecondsToTheGamesEnd(pad, 2.0, 1.5), -1) << "Back held took the card down";
    EXPECT_FALSE(pw::core::ControlsShown());
    RunFrames(2);
    double t = SecondsToTheGamesEnd(pad, 3.0, 10.0);
    EXPECT_GE(t, 1.0);
    EXPECT_LT(t, 1.5) << "Back held a second should end the game within a few frames";
    RunFrames(2);
    EXPECT_EQ(IsKeyDown(KEY_ESCAPE), 0) << "let go, Back holds nothing";
}

TEST_F(SdlScreen, APulledOutControllerLetsGoAndASecondOnePlaysAlongside) {
    auto first = std::make_unique<VirtualPad>("Pinchwell test pad 1");
    VirtualPad second("Pinchwell test pad 2");
    RunFrames(2);
    first->Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    second.Button(SDL_CONTROLLER_BUTTON_B, true);
    RunFrames(1);
    EXPECT_EQ(HeldGameKeys(), (std::vector<int>{KEY_TAB, KEY_Z}));
    // the second holds Z too; pulling the first out leaves it held
    second.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    RunFrames(1);
    first.reset();
    RunFrames(2);
    EXPECT_EQ(HeldGameKeys(), (std::vector<int>{KEY_TAB, KEY_Z}));
    // pulled out while holding: what it held is let go
    first = std::make_unique<VirtualPad>("Pinchwell test pad 1");
    RunFrames(1);
    first->Button(SDL_CONTROLLER_BUTTON_START, true);
    RunFrames(1);
    EXPECT_EQ(HeldGameKeys(), (std::vector<int>{KEY_TAB, KEY_Z, KEY_F5}));
    second.Unplug();
    RunFrames(2);
    EXPECT_EQ(HeldGameKeys(), std::vector<int>{KEY_F5});
    first->Unplug();
    RunFrames(2);
    EXPECT_EQ(HeldGameKeys(), std::vector<int>{});
}

// SDL_GAMECONTROLLERCONFIG gives a controller a mapping of the player's
// own: here one with A and B swapped, for the pad's own name and GUID.
TEST_F(SdlPlatform, ControllerMappingFromTheEnvironmentIsHonoured) {
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0);
    char guid[64] = {};
    {
        VirtualPad probe("Pinchwell remapped pad");
        SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(probe.Joystick()), guid, sizeof guid);
    }
    SDL_Quit();
    std::string mapping = std::string(guid) + ",Pinchwell remapped pad,a:b1,b:b0,back:b4,start:b6,";
    EnvVar config("SDL_GAMECONTROLLERCONFIG", mapping.c_str());
    ASSERT_EQ(PlatformInit(), 0);
    VirtualPad pad("Pinchwell remapped pad");
    RunFrames(2);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad.Joystick(), 0, 1),
              0);  // the joystick's first button
    RunFrames(1);
    EXPECT_EQ(HeldGameKeys(), std::vector<int>{KEY_TAB}) << "button 0 is B in the player's mapping";
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad.Joystick(), 0, 0), 0);
    RunFrames(1);
    EXPECT_EQ(HeldGameKeys(), std::vector<int>{});
}

// ---- the picture in the window ------------------------------------------

// The window's pixels as shown, 0xRRGGBB.
struct WindowPixels {
    int w = 0, h = 0;
    std::vector<unsigned> px;
    unsigned at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

WindowPixels ReadWindow() {
    WindowPixels out;
    SDL_Surface* s = SDL_GetWindowSurface(pw::sdl::TheWindow());
    EXPECT_NE(s, nullptr);
    if (s == nullptr) return out;
    out.w = s->w;
    out.h = s->h;
    out.px.resize(static_cast<std::size_t>(s->w) * s->h);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            out.px[static_cast<std::size_t>(y) * s->w + x] = row[x] & 0xFFFFFF;
    }
    return out;
}

// Whether the window shows the screen at n x n from (left, top), black
// around it; says where it does not.
::testing::AssertionResult ShowsScreenAt(const WindowPixels& win, int left, int top, int n) {
    for (int y = 0; y < win.h; ++y) {
        for (int x = 0; x < win.w; ++x) {
            bool inside = x >= left && x < left + kW * n && y >= top && y < top + kH * n;
            unsigned want = inside ? pw::sdl::ReadScreenPixel((x - left) / n, (y - top) / n) : 0;
            if (win.at(x, y) != want)
                return ::testing::AssertionFailure()
                       << "window pixel " << x << "," << y << " is " << std::hex << win.at(x, y)
                       << ", not " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// The window shows the screen over r by the sizing rule, black around: at
// a whole scale N x N blocks of exactly each pixel's colour, at any other
// sharp bilinear (sharp_check.h).
::testing::AssertionResult ShowsScreenIn(const WindowPixels& win, const pw::core::Rect& r) {
    if (r.w % kW == 0 && r.h == r.w / kW * kH) return ShowsScreenAt(win, r.x, r.y, r.w / kW);
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x)
            screen[static_cast<std::size_t>(y) * kW + x] = pw::sdl::ReadScreenPixel(x, y);
    }
    for (int y = 0; y < win.h; ++y) {
        for (int x = 0; x < win.w; ++x) {
            bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
            if (!inside && win.at(x, y) != 0)
                return ::testing::AssertionFailure()
                       << "window pixel " << x << "," << y << " is lit outside the picture";
        }
    }
    std::vector<std::uint32_t> px(win.px.begin(), win.px.end());
    pw::test::SharpCount c =
        pw::test::CheckSharp(px.data(), win.w, r.x, r.y, r.w, r.h, screen.data(), kW, kH);
    if (c.wrong != 0) return ::testing::AssertionFailure() << c.wrong << " wrong: " << c.first;
    if (c.blended == 0) return ::testing::AssertionFailure() << "no edge is blended";
    return ::testing::AssertionSuccess();
}

// A frame whose every pixel differs from its neighbours.
void DrawStripes() {
    for (int x = 0; x < kW; ++x)
        DrawFilledBox(x, 0, x + 1, kH, Rgb(x & 255, (x * 7) & 255, 0x40 + (x % 3)), 1);
    for (int y = 0; y < kH; y += 3) DrawFilledBox(0, y, kW, y + 1, Rgb(0x80, y & 255, 0xC0), 1);
}

struct SizeCase {
    const char* name;
    int w, h;
    pw::core::Rect picture;
};

TEST_F(SdlScreen, ThePictureFillsTheWindowByTheSizingRuleCentred) {
    const SizeCase cases[] = {
        {"at 1x", 640, 480, {0, 0, 640, 480}},
        {"resized to 1400 x 1000: 2x fills it well", 1400, 1000, {60, 20, 1280, 960}},
        {"maximised on a 1920 x 1080 screen: 2.25x", 1920, 1080, {240, 0, 1440, 1080}},
        {"just short of 3x", 1919, 1440, {1, 1, 1916, 1437}},
        {"3x exactly", 1920, 1440, {0, 0, 1920, 1440}},
        {"1.36x", 868, 651, {0, 0, 868, 651}},
        {"back to 1x", 640, 480, {0, 0, 640, 480}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_SetWindowSize(pw::sdl::TheWindow(), c.w, c.h);
        RunFrames(1);
        DrawStripes();
        ASSERT_EQ(FlipScreen(), 0);
        WindowPixels win = ReadWindow();
        ASSERT_EQ(win.w, c.w);
        ASSERT_EQ(win.h, c.h);
        EXPECT_TRUE(ShowsScreenIn(win, c.picture));
    }
}

// F9 switches to whole scales only and back, at once.
TEST_F(SdlScreen, F9SwitchesToWholeScalesOnlyAndBack) {
    SDL_SetWindowSize(pw::sdl::TheWindow(), 1920, 1080);
    for (pw::core::Rect want :
         {pw::core::Rect{320, 60, 1280, 960}, pw::core::Rect{240, 0, 1440, 1080}}) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = SDL_SCANCODE_F9;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        RunFrames(1);
        DrawStripes();
        ASSERT_EQ(FlipScreen(), 0);
        EXPECT_EQ(pw::core::WholeScalesOnly(), want.w == 1280);
        EXPECT_TRUE(ShowsScreenIn(ReadWindow(), want)) << want.w << " wide";
    }
}

TEST_F(SdlScreen, F11AndAltEnterSwitchFullScreenAndReadAsHeldKeys) {
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    int openw = 0, openh = 0;
    SDL_GetWindowSize(pw::sdl::TheWindow(), &openw, &openh);
    DrawStripes();
    const pw::core::Rect full = pw::core::PictureRect(display.w, display.h, kW, kH);
    const pw::core::Rect window = pw::core::PictureRect(openw, openh, kW, kH);
    struct Toggle {
        const char* name;
        SDL_Scancode key;
        SDL_Keymod mod;
    };
    for (Toggle t : {Toggle{"F11", SDL_SCANCODE_F11, KMOD_NONE},
                     Toggle{"Alt+Enter", SDL_SCANCODE_RETURN, KMOD_LALT}}) {
        SCOPED_TRACE(t.name);
        for (bool tofull : {true, false}) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.state = SDL_PRESSED;
            e.key.keysym.scancode = t.key;
            e.key.keysym.sym = SDL_GetKeyFromScancode(t.key);
            e.key.keysym.mod = static_cast<Uint16>(t.mod);
            ASSERT_EQ(SDL_PushEvent(&e), 1);
            ASSERT_EQ(ProcessWindowMessages(), 0);
            EXPECT_EQ(IsKeyDown(t.key == SDL_SCANCODE_F11 ? 0x57 : 0x1C), 1);
            e.type = SDL_KEYUP;
            e.key.state = SDL_RELEASED;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
            ASSERT_EQ(ProcessWindowMessages(), 0);
            DrawStripes();
            ASSERT_EQ(FlipScreen(), 0);
            RunFrames(1);
            DrawStripes();
            ASSERT_EQ(FlipScreen(), 0);
            WindowPixels win = ReadWindow();
            if (tofull) {
                EXPECT_EQ(win.w, display.w);
                EXPECT_EQ(win.h, display.h);
                EXPECT_TRUE(ShowsScreenIn(win, full));
                EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE)
                    << "the pointer is hidden in full screen";
            } else {
                EXPECT_EQ(win.w, openw);
                EXPECT_EQ(win.h, openh);
                EXPECT_TRUE(ShowsScreenIn(win, window));
                EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
            }
        }
    }
}

// Changing the window's size allocates its new surface, and nothing else
// does: frames at any scale allocate nothing.
TEST_F(SdlScreen, FramesAtAnyScaleAllocateNothing) {
    // 1x to 4x, and sharp bilinear at 1.91x and 2.25x
    const std::pair<int, int> sizes[] = {{kW, kH},         {kW * 2, kH * 2}, {kW * 3, kH * 3},
                                         {kW * 4, kH * 4}, {1224, 918},      {1440, 1080}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        SDL_SetWindowSize(pw::sdl::TheWindow(), w, h);
        RunFrames(2);
        pw_alloc_arm();
        RunFrames(3);
        pw_alloc_disarm();
        EXPECT_EQ(pw_alloc_game_count(), 0) << pw_alloc_where();
    }
}

// ---- starting up ------------------------------------------------------

// One line on stderr naming the cause, and nothing else.
void ExpectOneLine(const std::string& err, const char* cause) {
    EXPECT_EQ(err.rfind("pinchwell: ", 0), 0u) << err;
    EXPECT_NE(err.find(cause), std::string::npos) << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_F(SdlPlatform, SecondCopyIsRefusedWhileTheFirstRuns) {
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The first copy: starts, says so, runs until told to end.
        char result = PlatformInit() == 0 ? 'y' : 'n';
        if (write(ready[1], &result, 1) != 1) _exit(2);
        char c;
        if (read(done[0], &c, 1) != 1) _exit(3);
        PlatformEnd();
        _exit(0);
    }
    char result = 0;
    ASSERT_EQ(read(ready[0], &result, 1), 1);
    ASSERT_EQ(result, 'y');
    {
        StderrCapture err;
        EXPECT_EQ(PlatformInit(), -1);
        ExpectOneLine(err.Text(), "already running");
    }
    EXPECT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    // The lock file stays; the next copy takes it.
    struct stat st {};
    ASSERT_EQ(stat(Path("pinchwell.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(PlatformInit(), 0);
    EXPECT_EQ(PlatformEnd(), 0);
    EXPECT_EQ(stat(Path("pinchwell.lock").c_str(), &st), 0);
}

// Whether the lock file at path is held (by this process's game or another).
bool Held(const std::string& lock) {
    int fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

std::string Uid() { return std::to_string(geteuid()); }

TEST_F(SdlPlatform, LockFileThatIsASymlinkIsNotFollowed) {
    WriteText(Path("target"), "keep");
    ASSERT_EQ(symlink(Path("target").c_str(), Path("pinchwell.lock").c_str()), 0);
    StderrCapture err;
    EXPECT_EQ(PlatformInit(), 0) << "a lock that cannot be had there is had elsewhere";
    EXPECT_EQ(err.Text(), "");
    int fd = open(Path("target").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the target was locked through the link";
    close(fd);
    EXPECT_EQ(ReadBytes(Path("target")), "keep");
    EXPECT_TRUE(Held(Path("system-tmp/pinchwell-" + Uid() + "/pinchwell.lock")));
}

// A runtime folder that is gone or not the user's to write in does not stop
// the game: the lock goes to the temporary folder, and still keeps a second
// copy out.
TEST_F(SdlPlatform, UnusableRuntimeDirectoryLocksInTheTemporaryOne) {
    WriteText(Path("a-file"), "not a directory");
    const std::string lock = Path("system-tmp/pinchwell-" + Uid() + "/pinchwell.lock");
    for (const std::string& runtime : {Path("gone"), Path("a-file"), std::string()}) {
        SCOPED_TRACE(runtime);
        EnvVar place("PINCHWELL_TEST_LOCK_DIR", runtime.empty() ? nullptr : runtime.c_str());
        ASSERT_EQ(PlatformInit(), 0);
        struct stat st {};
        EXPECT_EQ(stat(lock.c_str(), &st), 0);
        int fd = open(lock.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0) << "the game does not hold the fallback lock";
        close(fd);
        EXPECT_EQ(PlatformEnd(), 0);
    }
}

struct LockPlace {
    const char* name;
    std::function<void(SdlPlatform*)> prepare;
    const char* lock;  // where the lock is then held, under the test's folder
};

// Where the lock goes, whatever stands at the places it looks: never through
// a link, never in a folder others may enter, never nowhere while one place
// is left, and never where XDG_RUNTIME_DIR or TMPDIR point: the place
// depends on the user alone.
TEST_F(SdlPlatform, LockGoesToTheFirstPlaceFitForIt) {
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    const std::string uid = Uid();
    const std::string intmp = "system-tmp/pinchwell-" + uid + "/pinchwell.lock";
    auto folder = [](const std::string& path, mode_t mode) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    };
    const std::string runtime = Path("system-runtime");
    const LockPlace cases[] = {
        {"the runtime folder", [&](SdlPlatform*) { folder(runtime, 0700); },
         "system-runtime/pinchwell.lock"},
        {"its lock a folder",
         [&](SdlPlatform*) {
             folder(runtime, 0700);
             folder(runtime + "/pinchwell.lock", 0700);
         },
         intmp.c_str()},
        {"its lock a link loop",
         [&](SdlPlatform*) {
             folder(runtime, 0700);
             ASSERT_EQ(symlink("pinchwell.lock", (runtime + "/pinchwell.lock").c_str()), 0);
         },
         intmp.c_str()},
        {"a link to a private folder",
         [&](SdlPlatform*) {
             folder(Path("real"), 0700);
             ASSERT_EQ(symlink(Path("real").c_str(), runtime.c_str()), 0);
         },
         intmp.c_str()},
        {"open to others", [&](SdlPlatform*) { folder(runtime, 0755); }, intmp.c_str()},
        {"no runtime folder", [](SdlPlatform*) {}, intmp.c_str()},
        {"the game's own temporary folder left open, shut again",
         [&](SdlPlatform*) { folder(Path("system-tmp/pinchwell-" + uid), 0777); }, intmp.c_str()},
    };
    // A private runtime folder and a temporary folder of their own that the
    // environment names: neither is where the lock goes.
    folder(Path("decoy"), 0700);
    EnvVar xdg("XDG_RUNTIME_DIR", Path("decoy").c_str());
    EnvVar tmpdir("TMPDIR", Path("decoy").c_str());
    EnvVar testing("PINCHWELL_TEST_LOCK_DIR", nullptr);
    for (const LockPlace& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const char* name : {"real", "system-runtime", "system-tmp"})
            fs::remove_all(Path(name), ec);
        ASSERT_EQ(mkdir(Path("system-tmp").c_str(), 0755), 0);
        c.prepare(this);
        StderrCapture err;
        ASSERT_EQ(PlatformInit(), 0);
        EXPECT_EQ(err.Text(), "");
        EXPECT_TRUE(Held(Path(c.lock))) << "not held at " << c.lock;
        EXPECT_FALSE(fs::exists(Path("decoy/pinchwell.lock")));
        EXPECT_FALSE(fs::exists(Path("decoy/pinchwell-" + uid)));
        struct stat st {};
        ASSERT_EQ(stat(fs::path(Path(c.lock)).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << "the lock's folder is open to others";
        EXPECT_EQ(PlatformEnd(), 0);
        EXPECT_FALSE(Held(Path(c.lock)));
    }
}

// A first copy of the game, in a child process with its own
// XDG_RUNTIME_DIR and TMPDIR (nullptr: none), running until the object goes.
class FirstCopy {
public:
    FirstCopy(const char* xdg, const char* tmpdir) {
        if (pipe(ready_) != 0 || pipe(done_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            if (xdg != nullptr) setenv("XDG_RUNTIME_DIR", xdg, 1);
            if (xdg == nullptr) unsetenv("XDG_RUNTIME_DIR");
            if (tmpdir != nullptr) setenv("TMPDIR", tmpdir, 1);
            if (tmpdir == nullptr) unsetenv("TMPDIR");
            char result = PlatformInit() == 0 ? 'y' : 'n';
            if (write(ready_[1], &result, 1) != 1) _exit(2);
            char c;
            if (read(done_[0], &c, 1) != 1) _exit(3);
            PlatformEnd();
            _exit(0);
        }
        char result = 0;
        started_ = pid_ > 0 && read(ready_[0], &result, 1) == 1 && result == 'y';
    }
    ~FirstCopy() {
        if (pid_ > 0) {
            if (write(done_[1], "x", 1) != 1) kill(pid_, SIGKILL);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) {
            if (fd >= 0) close(fd);
        }
    }
    FirstCopy(const FirstCopy&) = delete;
    FirstCopy& operator=(const FirstCopy&) = delete;
    bool started() const { return started_; }

private:
    int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool started_ = false;
};

struct CopiesCase {
    const char* name;
    bool runtime;  // the system keeps a runtime folder for the user
    // XDG_RUNTIME_DIR and TMPDIR of each copy, under the test's folder;
    // nullptr: unset
    const char* firstxdg;
    const char* firsttmp;
    const char* secondxdg;
    const char* secondtmp;
};

// However the two copies were started, the second gives way: from a desktop
// session and from a bare shell, with a runtime folder left behind by su,
// with private runtime or temporary folders of their own.
TEST_F(SdlPlatform, TwoCopiesMeetAtOneLockWhateverTheirEnvironment) {
    for (const char* name : {"system-runtime", "mine", "yours", "t1", "t2"})
        ASSERT_EQ(mkdir(Path(name).c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("someone-elses").c_str(), 0755), 0);
    const CopiesCase cases[] = {
        {"with, then without", true, "system-runtime", nullptr, nullptr, nullptr},
        {"without, then with", true, nullptr, nullptr, "system-runtime", nullptr},
        {"both without", true, nullptr, nullptr, nullptr, nullptr},
        {"an unusable one, then without", true, "someone-elses", nullptr, nullptr, nullptr},
        {"each its own private one", true, "mine", nullptr, "yours", nullptr},
        {"no runtime folder, each its own TMPDIR", false, nullptr, "t1", nullptr, "t2"},
        {"no runtime folder, with and without", false, "mine", "t1", nullptr, nullptr},
    };
    EnvVar testing("PINCHWELL_TEST_LOCK_DIR", nullptr);
    for (const CopiesCase& c : cases) {
        SCOPED_TRACE(c.name);
        pw::sdl::UseSystemFolders((c.runtime ? Path("system-runtime") : Path("no-runtime")).c_str(),
                                  Path("system-tmp").c_str());
        auto place = [&](const char* p) { return p != nullptr ? Path(p) : std::string(); };
        std::string fx = place(c.firstxdg), ft = place(c.firsttmp);
        std::string sx = place(c.secondxdg), st = place(c.secondtmp);
        FirstCopy copy(c.firstxdg != nullptr ? fx.c_str() : nullptr,
                       c.firsttmp != nullptr ? ft.c_str() : nullptr);
        ASSERT_TRUE(copy.started());
        EnvVar xdg("XDG_RUNTIME_DIR", c.secondxdg != nullptr ? sx.c_str() : nullptr);
        EnvVar tmp("TMPDIR", c.secondtmp != nullptr ? st.c_str() : nullptr);
        StderrCapture err;
        EXPECT_EQ(PlatformInit(), -1);
        ExpectOneLine(err.Text(), "already running");
    }
    // and without the first the second starts
    EXPECT_EQ(PlatformInit(), 0);
}

// With every place for the lock unusable the game starts all the same,
// unguarded, and says so in one line of at most 200 characters, however
// long the paths.
TEST_F(SdlPlatform, NowhereToLockStartsWithoutTheGuardInOneShortLine) {
    const std::string toolong = "/" + std::string(5000, 'x');
    EnvVar testing("PINCHWELL_TEST_LOCK_DIR", toolong.c_str());
    pw::sdl::UseSystemFolders((toolong + "/run").c_str(), (toolong + "/sys-tmp").c_str());
    StderrCapture err;
    ASSERT_EQ(PlatformInit(), 0);
    std::string text = err.Text();
    ExpectOneLine(text, "starting without the one-copy guard");
    EXPECT_LE(text.size(), 201u) << text;
}

// Another user's files where the game's own temporary folder would be: the
// game never locks or writes in them, and starts all the same.
TEST_F(SdlPlatform, AnotherUsersSquatNeitherStopsNorFoolsTheGame) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to play another user";
    // a user id nobody has: the kernel needs no account for it
    uid_t other = 54321;
    while (getpwuid(other) != nullptr) ++other;
    const std::string own = Path("system-tmp/pinchwell-" + Uid());
    struct Squat {
        const char* name;
        bool folder;
        mode_t mode;
        bool lockfile;  // the folder is the game's, the lock file the other user's
    };
    const Squat squats[] = {
        {"a 0644 file in the folder's place", false, 0644, false},
        {"a 0777 folder with a 0666 lock held", true, 0777, false},
        {"a 0700 folder of theirs", true, 0700, false},
        {"their 0666 lock file in the game's folder", true, 0700, true},
    };
    EnvVar testing("PINCHWELL_TEST_LOCK_DIR", nullptr);
    for (const Squat& q : squats) {
        SCOPED_TRACE(q.name);
        std::error_code ec;
        fs::remove_all(own, ec);
        std::string lock = own + "/pinchwell.lock";
        if (q.folder) {
            ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
            WriteText(lock, "theirs");
            ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
            ASSERT_EQ(chown(lock.c_str(), other, other), 0);
            ASSERT_EQ(chmod(own.c_str(), q.mode), 0);
            if (!q.lockfile) {
                ASSERT_EQ(chown(own.c_str(), other, other), 0);
            }
        } else {
            WriteText(own, "theirs");
            ASSERT_EQ(chmod(own.c_str(), q.mode), 0);
            ASSERT_EQ(chown(own.c_str(), other, other), 0);
        }
        int held = q.folder ? open(lock.c_str(), O_RDONLY) : -1;
        if (held >= 0) {
            ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        }
        StderrCapture err;
        EXPECT_EQ(PlatformInit(), 0);
        std::string text = err.Text();
        ExpectOneLine(text, "starting without the one-copy guard");
        EXPECT_LE(text.size(), 201u);
        EXPECT_EQ(ReadBytes(q.folder ? lock : own), "theirs");
        EXPECT_EQ(PlatformEnd(), 0);
        if (held >= 0) close(held);
    }
}

// Whether a /proc/PID/syscall line is the frame pacing's absolute sleep,
// clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, ...): where the game's
// main thread waits between frames, and only once it runs its frames.
bool InFramePacing(const std::string& syscall) {
    std::istringstream in(syscall);
    long number = -1;
    std::string clock, flags;
    in >> number >> clock >> flags;
    return number == SYS_clock_nanosleep && clock == "0x1" && flags == "0x1";
}

// Started with standard input, output or error closed, the game puts
// /dev/null there before anything else can take the number: neither its
// lock nor a font nor the X connection ever stands at 0, 1 or 2, and its
// lines about missing files go nowhere instead of into them.
TEST_F(SdlPlatform, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    const std::vector<std::vector<int>> closings = {{0}, {1}, {2}, {0, 1, 2}};
    for (std::size_t i = 0; i < closings.size(); ++i) {
        const std::vector<int>& closed = closings[i];
        SCOPED_TRACE(testing::PrintToString(closed));
        std::string run = Path("run" + std::to_string(i));
        ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
        std::string lock = run + "/pinchwell.lock";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // no Data/ here: the game says so on its stderr
            if (chdir(dir_.c_str()) != 0) _exit(126);
            setenv("PINCHWELL_TEST_LOCK_DIR", run.c_str(), 1);
            for (int fd : closed) close(fd);
            execl(PW_GAME, PW_GAME, static_cast<char*>(nullptr));
            _exit(127);
        }
        // the game has taken its lock, and has looked for its pictures (and
        // said it found none) once it waits for its next frame
        const std::string proc = "/proc/" + std::to_string(pid);
        bool locked = false;
        bool running = false;
        std::string syscall;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(locked && running) && std::chrono::steady_clock::now() < until) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(proc + "/fd", ec)) {
                std::error_code ec2;
                if (fs::read_symlink(e.path(), ec2).string() == lock) locked = true;
            }
            syscall = ReadBytes(proc + "/syscall");
            running = InFramePacing(syscall);
            if (!(locked && running)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(locked) << "the game never took its lock";
        EXPECT_TRUE(running) << "the game never waited for a frame: its main thread is in "
                             << syscall;
        for (int fd : closed) {
            std::error_code ec;
            std::string at =
                fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec)
                    .string();
            EXPECT_EQ(at, "/dev/null") << "descriptor " << fd;
        }
        EXPECT_EQ(ReadBytes(lock), "") << "a line went into the lock file";
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

TEST_F(SdlPlatform, NoWindowMeansMinusOneAndTheLockIsFreed) {
    {
        EnvVar video("SDL_VIDEODRIVER", "pinchwell-no-such-display");
        StderrCapture err;
        EXPECT_EQ(PlatformInit(), -1);
        ExpectOneLine(err.Text(), "cannot open the window");
    }
    EXPECT_EQ(DrawText(0, 0, "Score", 0xFFFFFF, 0), -1);
    EXPECT_EQ(PlatformInit(), 0);
}

// ---- a frame ----------------------------------------------------------

// After one frame has warmed the caches, a frame of the cabinet's calls
// asks nothing of the heap.
TEST_F(SdlPlatform, WarmFrameAllocatesNothing) {
    EnvVar driver("SDL_AUDIODRIVER", "dummy");
    WritePng(Path("bg.png"), 640, 480, true,
             [](int x, int y) { return ((x ^ y) & 255) << 24 | 0x8040C0; });
    WriteWav(Path(kErrorWavUtf8));
    WriteText(Path("noise.wav"), "not a sound at all");
    ASSERT_EQ(PlatformInit(), 0);
    int bg = LoadImageFile(Path("bg.png").c_str());
    ASSERT_GE(bg, 0);
    ASSERT_EQ(SelectBackBuffer(), 0);
    std::string wav = Path(kErrorWavCp932);
    // an incomplete Data/: a sound that is not there, one that is no sound
    std::string missing = Path("none.wav");
    std::string broken = Path("noise.wav");
    auto frame = [&] {
        ProcessWindowMessages();
        ProcessWindowMessages();
        ClearBackBuffer();
        DrawImageRect(0, 0, 0, 0, 640, 480, bg, 1, 0);
        DrawFilledBox(10, 10, 100, 100, 0xFFFFFF, 1);
        DrawText(0, 0, kLoadingCp932, 0xFFFFFF, 0x0000FF);
        DrawTextFormat(500, 0, 0xFFFFFF, "Score=%08d", 12345678);
        IsKeyDown(KEY_Z);
        EXPECT_EQ(PlayEffectFile(missing.c_str(), PLAY_ONCE), -1);
        EXPECT_EQ(PlayEffectFile(broken.c_str(), PLAY_ONCE), -1);
        PlayEffectFile(wav.c_str(), PLAY_ONCE);
        FlipScreen();
    };
    frame();
    pw_alloc_arm();
    frame();
    pw_alloc_disarm();
    EXPECT_EQ(pw_alloc_game_count(), 0) << pw_alloc_where();
}

// ---- the command line -----------------------------------------------------

struct OptionCase {
    std::vector<const char*> args;
    int status;  // -1: the game starts
    int scale;
    bool fullscreen;
    const char* out;  // in what is printed on stdout, or "" for nothing printed
    const char* err;  // the one line on stderr, or "" for none
};

TEST(SdlOptions, TheCommandLineIsReadOrRefusedInOneLine) {
    const OptionCase cases[] = {
        {{}, -1, 0, false, "", ""},
        {{"--scale", "3"}, -1, 3, false, "", ""},
        {{"--scale=8", "--fullscreen"}, -1, 8, true, "", ""},
        {{"--fullscreen", "--scale", "1"}, -1, 1, true, "", ""},
        {{"--help"}, 0, 0, false, "--scale N", ""},
        {{"--version"}, 0, 0, false, "pinchwell " PW_VERSION "\n", ""},
        {{"--bogus"}, 2, 0, false, "", "'--bogus'"},
        {{"saves"}, 2, 0, false, "", "'saves'"},
        {{"--scale", "9"}, 2, 0, false, "", "--scale"},
        {{"--scale", "0"}, 2, 0, false, "", "--scale"},
        {{"--scale", "2x"}, 2, 0, false, "", "--scale"},
        {{"--scale"}, 2, 0, false, "", "--scale"},
    };
    for (const OptionCase& c : cases) {
        std::string line = "pinchwell";
        for (const char* a : c.args) line += std::string(" ") + a;
        SCOPED_TRACE(line);
        std::vector<char*> argv{const_cast<char*>("pinchwell")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_NE(out, nullptr);
        ASSERT_NE(err, nullptr);
        pw::core::Options options;
        int status = pw::core::ReadOptions(static_cast<int>(argv.size()) - 1, argv.data(), &options,
                                           out, err);
        auto text = [](std::FILE* f) {
            std::rewind(f);
            std::string t;
            char buf[512];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) t.append(buf, n);
            std::fclose(f);
            return t;
        };
        std::string o = text(out), e = text(err);
        EXPECT_EQ(status, c.status);
        if (c.status < 0) {
            EXPECT_EQ(options.scale, c.scale);
            EXPECT_EQ(options.fullscreen, c.fullscreen);
        }
        if (c.out[0] == '\0') {
            EXPECT_EQ(o, "");
        } else {
            EXPECT_NE(o.find(c.out), std::string::npos) << o;
        }
        if (c.err[0] == '\0') {
            EXPECT_EQ(e, "");
        } else {
            ExpectOneLine(e, c.err);
            EXPECT_EQ(o, "");
        }
    }
}

}  // namespace
