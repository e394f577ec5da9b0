// The libretro core through a frontend of the suite's own (frontend.h): what
// it tells the frontend, a demo as content and a demo played on the RetroPad
// each checked frame for frame against the frames the SDL build composes for
// the same demo (reference.h), 0 pixels apart, texts included, with 735
// frames of sound a frame; saved states taken up again to the very same
// pictures and sound; New game; hostile content refused with one line; a
// missing or broken Data/ that still starts a cabinet; and a hundred loads
// in one process that leave no thread and no memory behind.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo.h"
#include "frontend.h"
#include "reference.h"

namespace {

namespace fs = std::filesystem;
using pw::retrotest::Frontend;
using pw::retrotest::Held;
namespace retro = pw::retro;

const std::string kDemo = std::string(PW_SOURCE_DIR) + "/tests/libretro/whole-game.demo";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A system folder of its own for each test, its pinchwell/Data made by the
// test (the game's own, by a link, unless it says otherwise).
class Core : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pinchwell-libretro-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        system_ = tmpl;
        threads_ = pw::retrotest::ThreadCount();
    }
    void TearDown() override {
        fe_.Close();
        std::error_code ec;
        fs::remove_all(system_, ec);
        EXPECT_EQ(pw::retrotest::ThreadCount(), threads_) << "a thread was left behind";
    }
    void GameData() {
        fs::create_directories(system_ + "/pinchwell");
        fs::create_directory_symlink(std::string(PW_SOURCE_DIR) + "/Data",
                                     system_ + "/pinchwell/Data");
    }
    void Open() {
        fe_.system = system_;
        std::string why;
        ASSERT_TRUE(fe_.Open(PW_LIBRETRO_CORE, &why)) << why;
    }
    std::string system_;
    int threads_ = 0;
    Frontend fe_;
};

TEST_F(Core, TellsTheFrontendWhatItIsAndWhatItTakes) {
    Open();
    EXPECT_EQ(fe_.api_version(), 1u);
    EXPECT_TRUE(fe_.supportsnogame) << "no content is a fresh cabinet";
    retro_system_info info{};
    fe_.get_system_info(&info);
    EXPECT_STREQ(info.library_name, "Pinchwell");
    EXPECT_STREQ(info.library_version, PW_VERSION);
    EXPECT_STREQ(info.valid_extensions, "demo|txt");
    EXPECT_FALSE(info.need_fullpath) << "a demo comes in memory, from an archive too";
    retro_system_av_info av{};
    fe_.get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 640u);
    EXPECT_EQ(av.geometry.base_height, 480u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    EXPECT_DOUBLE_EQ(av.timing.fps, 60.0);
    EXPECT_DOUBLE_EQ(av.timing.sample_rate, 44100.0);
    EXPECT_EQ(fe_.serialize_size(), std::size_t{1} << 20 | 256);

    GameData();
    ASSERT_TRUE(fe_.LoadNothing());
    EXPECT_EQ(fe_.pixelformat, RETRO_PIXEL_FORMAT_XRGB8888);
    // each button named in the frontend's menu, on every port
    const struct {
        unsigned device, index, id;
        const char* name;
    } kNamed[] = {
        {retro::kDeviceJoypad, 0, retro::kJoypadRight, "Move crane"},
        {retro::kDeviceAnalog, retro::kAnalogLeft, retro::kAnalogX, "Move crane"},
        {retro::kDeviceJoypad, 0, retro::kJoypadDown, "Lower claw"},
        {retro::kDeviceJoypad, 0, retro::kJoypadB, "Lower claw"},
        {retro::kDeviceJoypad, 0, retro::kJoypadA, "Hurry"},
        {retro::kDeviceJoypad, 0, retro::kJoypadR, "Hurry"},
        {retro::kDeviceJoypad, 0, retro::kJoypadStart, "Coin"},
        {retro::kDeviceJoypad, 0, retro::kJoypadX, "New game"},
    };
    for (unsigned port = 0; port < 4; ++port) {
        for (const auto& n : kNamed) {
            bool found = std::any_of(fe_.descriptors.begin(), fe_.descriptors.end(), [&](auto& d) {
                return d.port == port && d.device == n.device && d.index == n.index &&
                       d.id == n.id && d.description == n.name;
            });
            EXPECT_TRUE(found) << n.name << " on port " << port;
        }
    }
    fe_.Run();
    EXPECT_EQ(fe_.width, 640u);
    EXPECT_EQ(fe_.height, 480u);
    EXPECT_EQ(fe_.lines, std::vector<std::string>{}) << "nothing is missing, nothing said";
}

// ---- frame for frame ----------------------------------------------------------------

// The keys a demo holds on each frame.
struct Keys {
    pw::core::Demo demo;
    Keys() = default;
    explicit Keys(const std::string& path) {
        std::string text = ReadText(path), why;
        EXPECT_TRUE(pw::core::ParseDemo(text.data(), text.size(), &demo, &why)) << why;
    }
    unsigned At(long long frame) const {
        unsigned keys = 0;
        for (const pw::core::DemoLine& l : demo.lines) {
            if (l.frame > frame) break;
            keys = l.keys;
        }
        return keys;
    }
};

// The demo's keys as a player holds them on the RetroPad or the keyboard:
// the way changes every 97 frames, through every button that plays.
Held AsPlayer(unsigned keys, long long frame) {
    Held h;
    bool z = keys & pw::core::kDemoZ, x = keys & pw::core::kDemoX;
    bool tab = keys & pw::core::kDemoTab, f5 = keys & pw::core::kDemoF5;
    auto press = [&](int port, unsigned id, bool on) {
        if (on) h.buttons[port] |= 1u << id;
    };
    switch (frame / 97 % 4) {
    case 0:  // the d-pad
        press(0, retro::kJoypadRight, z);
        press(0, retro::kJoypadDown, x);
        press(0, retro::kJoypadR, tab);
        press(0, retro::kJoypadStart, f5);
        break;
    case 1:  // the stick and the face buttons, on the second controller
        h.stick[1][0] = z ? 32767 : 6000;  // short of a quarter: not pushed
        press(1, retro::kJoypadB, x);
        press(1, retro::kJoypadA, tab);
        press(1, retro::kJoypadStart, f5);
        break;
    case 2:  // the keyboard
        if (z) h.keys.push_back(retro::kKeyZ);
        if (x) h.keys.push_back(retro::kKeyX);
        if (tab) h.keys.push_back(retro::kKeyTab);
        if (f5) h.keys.push_back(retro::kKeyF5);
        break;
    default:  // the stick both ways, and the others' Start and R
        h.stick[0][0] = z ? 20000 : -32768;
        h.stick[0][1] = x ? 32767 : -32768;
        press(2, retro::kJoypadR, tab);
        press(3, retro::kJoypadStart, f5);
        break;
    }
    return h;
}

std::uint64_t Hash(const std::vector<std::uint32_t>& p, const std::vector<std::int16_t>& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t v : p) h = (h ^ v) * 1099511628211ull;
    for (std::int16_t v : s) h = (h ^ static_cast<std::uint16_t>(v)) * 1099511628211ull;
    return h;
}

// Frame after frame, what the core gave against what the reference
// composed: the first few frames that differ are told, and counted.
struct Check {
    long long frames = 0, differing = 0, dupes = 0, badsound = 0, loud = 0;
    std::string first;
    // The first frame after a state was taken up is a picture, changed or
    // not: the frontend's last picture is another game's.
    bool restored = false;
    void Frame(long long frame, const Frontend& fe, const pw::core::Screen& screen, bool shown) {
        ++frames;
        if (restored) shown = true;
        restored = false;
        if (fe.soundframes != 735) ++badsound;
        if (std::any_of(fe.sound.begin(), fe.sound.end(), [](std::int16_t v) { return v != 0; }))
            ++loud;
        if (fe.lastdupe) ++dupes;
        std::string why;
        if (fe.lastdupe == shown) {
            why = shown ? "a dupe for a frame that changed" : "a picture for a frame that did not";
        } else if (fe.width != 640 || fe.height != 480 ||
                   fe.picture.size() != screen.pixels.size()) {
            why = "not 640 x 480";
        } else {
            long long n = 0;
            std::size_t at = 0;
            for (std::size_t i = 0; i < screen.pixels.size(); ++i) {
                if (fe.picture[i] != (screen.pixels[i] & 0xFFFFFFu)) {
                    if (n++ == 0) at = i;
                }
            }
            if (n > 0)
                why = std::to_string(n) + " pixels apart, the first at " +
                      std::to_string(at % 640) + "," + std::to_string(at / 640);
        }
        if (why.empty()) return;
        if (differing++ < 5) first += "\n  frame " + std::to_string(frame) + ": " + why;
    }
};

TEST_F(Core, ADemoAsContentPlaysTheSDLBuildsFramesAndTakesUpItsStates) {
    GameData();
    Open();
    const std::string text = ReadText(kDemo);
    ASSERT_TRUE(fe_.LoadData(kDemo, text));
    Check check;
    std::vector<unsigned char> saved;
    std::vector<std::uint64_t> after;  // the frames after the state, as first played
    const long long kSavedAt = 2000;
    int status = pw::reference::PlayDemo(
        kDemo, PW_SOURCE_DIR, [&](long long frame, const pw::core::Screen& screen, bool shown) {
            fe_.Run();
            check.Frame(frame, fe_, screen, shown);
            if (frame == kSavedAt) {
                EXPECT_TRUE(fe_.Save(&saved));
            }
            if (frame > kSavedAt && frame <= kSavedAt + 600)
                after.push_back(Hash(fe_.picture, fe_.sound));
        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(check.frames, 7799) << "the whole demo, to its end";
    EXPECT_EQ(check.differing, 0) << check.first;
    EXPECT_EQ(check.badsound, 0) << "frames without 735 frames of sound";
    EXPECT_GT(check.dupes, 1000) << "the idle cabinet's frames are dupes";
    EXPECT_GT(check.loud, 7000) << "the tune is heard";
    EXPECT_FALSE(fe_.shutdown);
    fe_.Run();
    EXPECT_TRUE(fe_.shutdown) << "the demo's end ends the content, as --play ends the program";
    EXPECT_EQ(fe_.lines, std::vector<std::string>{});

    // the state of the watched demo plays on to the same frames and sound
    ASSERT_TRUE(fe_.Restore(saved));
    for (std::size_t i = 0; i < after.size(); ++i) {
        fe_.Run();
        ASSERT_EQ(Hash(fe_.picture, fe_.sound), after[i]) << "frame " << kSavedAt + 1 + i;
    }
}

// The game the demo holds, played by hand on the RetroPad and the keyboard.
// A fresh cabinet is seeded with the demo's own tick through a state taken at
// its first frame.
TEST_F(Core, TheRetroPadPlaysTheDemosGameToTheSDLBuildsFramesAndItsStatesGoOn) {
    GameData();
    Open();
    ASSERT_TRUE(fe_.LoadNothing());
    Keys keys(kDemo);
    std::string seed = "pinchwell state\nframe 1\nby hand\ntick " + std::to_string(keys.demo.tick) +
                       "\n2 Escape\n";
    std::vector<unsigned char> state(seed.begin(), seed.end());
    ASSERT_TRUE(fe_.Restore(state));

    Check check;
    check.restored = true;
    std::vector<unsigned char> saved;
    std::vector<std::uint64_t> after;
    const long long kSavedAt = 3000;  // the second play under way
    pw::reference::PlayDemo(kDemo, PW_SOURCE_DIR,
                            [&](long long frame, const pw::core::Screen& screen, bool shown) {
                                if (frame == 1)
                                    return;  // the seed's frame, run as the state was taken up
                                fe_.Run(AsPlayer(keys.At(frame), frame));
                                check.Frame(frame, fe_, screen, shown);
                                if (frame == kSavedAt) {
                                    EXPECT_TRUE(fe_.Save(&saved));
                                }
                                if (frame > kSavedAt && frame <= kSavedAt + 600)
                                    after.push_back(Hash(fe_.picture, fe_.sound));
                            });
    EXPECT_EQ(check.frames, 7798);
    EXPECT_EQ(check.differing, 0) << check.first;
    EXPECT_EQ(check.badsound, 0);

    // what the core kept of the game is the demo: the same keys on every frame
    std::vector<unsigned char> end;
    ASSERT_TRUE(fe_.Save(&end));
    std::string text(reinterpret_cast<const char*>(end.data()));
    // (the demo opens with what it is played with, then its seed)
    EXPECT_EQ(text.rfind("pinchwell state\nframe 7799\nby hand\npinchwell ", 0), 0u) << text;
    EXPECT_NE(text.find("\ntick 12345\n"), std::string::npos) << text;
    Keys kept;
    std::string why;
    std::string demo = text.substr(text.find("tick "));
    ASSERT_TRUE(pw::core::ParseDemo(demo.data(), demo.size(), &kept.demo, &why)) << why;
    EXPECT_EQ(kept.demo.EndFrame(), 7800);
    for (long long f = 1; f < 7800; ++f) ASSERT_EQ(kept.At(f), keys.At(f)) << "frame " << f;

    // the state taken mid-play goes on to the same pictures and sound
    ASSERT_TRUE(fe_.Restore(saved));
    for (std::size_t i = 0; i < after.size(); ++i) {
        long long frame = kSavedAt + 1 + static_cast<long long>(i);
        fe_.Run(AsPlayer(keys.At(frame), frame));
        ASSERT_EQ(Hash(fe_.picture, fe_.sound), after[i]) << "frame " << frame;
    }
    EXPECT_EQ(fe_.lines, std::vector<std::string>{});
}

// ---- content, states and New game --------------------------------------------------

TEST_F(Core, HostileContentIsRefusedWithOneLineAndNothingStarts) {
    GameData();
    Open();
    const std::string fifo = system_ + "/demo.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = system_ + "/pinchwell";
    std::string huge = "tick 1\n";
    while (huge.size() <= (std::size_t{1} << 20)) huge += "1 -\n";
    const struct {
        const char* name;
        std::string path;
        bool bytes;  // in memory, else only its path
        std::string text;
        const char* why;
    } cases[] = {
        {"a picture", "x.demo", true, std::string("\x89PNG\r\n\x1a\n\0\0", 10), "line 1: not text"},
        {"empty", "x.demo", true, "", "empty, not a demo"},
        {"no tick", "x.demo", true, "5 F5\n9 -\n", "no tick line first"},
        {"out of order", "x.demo", true, "tick 1\n40 Z\n12 -\n", "line 3: frame 12 comes after"},
        {"past its end", "x.demo", true, "tick 1\n5 Escape\n9 Z\n", "line 3: after the end"},
        {"too large", "x.demo", true, huge, "larger than the 1 MiB"},
        {"a FIFO", fifo, false, "", "not a regular file"},
        {"a folder", folder, false, "", "not a regular file"},
        {"missing", system_ + "/none.demo", false, "", "no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fe_.lines.clear();
        bool loaded = c.bytes ? fe_.LoadData(c.path, c.text) : fe_.LoadPath(c.path);
        EXPECT_FALSE(loaded);
        ASSERT_EQ(fe_.lines.size(), 1u);
        EXPECT_EQ(fe_.lines[0].rfind("pinchwell: " + c.path + ": ", 0), 0u) << fe_.lines[0];
        EXPECT_NE(fe_.lines[0].find(c.why), std::string::npos) << fe_.lines[0];
        EXPECT_EQ(pw::retrotest::ThreadCount(), threads_) << "no game was started";
    }
    // and a good one after them all plays
    ASSERT_TRUE(fe_.LoadData(kDemo, ReadText(kDemo)));
    fe_.Run();
    EXPECT_EQ(fe_.pictures, 1);
}

TEST_F(Core, StatesThatAreNotOursAreRefusedAndTheGameGoesOn) {
    GameData();
    Open();
    ASSERT_TRUE(fe_.LoadNothing());
    std::vector<unsigned char> none;
    EXPECT_FALSE(fe_.Save(&none)) << "no state before the first frame";
    for (int i = 0; i < 30; ++i) fe_.Run();
    std::vector<unsigned char> good;
    ASSERT_TRUE(fe_.Save(&good));
    const std::string state(reinterpret_cast<const char*>(good.data()));
    EXPECT_EQ(state.rfind("pinchwell state\nframe 30\nby hand\npinchwell ", 0), 0u) << state;
    EXPECT_NE(state.find("\ntick "), std::string::npos) << state;
    const char* kBad[] = {
        "",
        "another core's state",
        "pinchwell state\nframe 10\n",
        "pinchwell state\nframe x\nby hand\ntick 1\n11 Escape\n",
        "pinchwell state\nframe 10\nsideways\ntick 1\n11 Escape\n",
        "pinchwell state\nframe 10\nby hand\ntick 1\n12 Escape\n",  // ends elsewhere
        "pinchwell state\nframe 10\nby hand\n11 Escape\n",          // no tick
        "pinchwell state\nframe 10\nwatched\ntick 1\n5 Escape\n",   // ended before it
        "pinchwell state\nframe 10\nby hand\ntick 1\n8 Q\n11 Escape\n",
    };
    for (const char* bad : kBad) {
        SCOPED_TRACE(bad);
        fe_.lines.clear();
        std::vector<unsigned char> state(bad, bad + std::strlen(bad));
        EXPECT_FALSE(fe_.Restore(state));
        EXPECT_EQ(fe_.lines.size(), 1u);
    }
    // the game was never stopped: its next frame is its 31st
    fe_.Run();
    std::vector<unsigned char> now;
    ASSERT_TRUE(fe_.Save(&now));
    EXPECT_NE(std::string(reinterpret_cast<const char*>(now.data())).find("\nframe 31\n"),
              std::string::npos);
    ASSERT_TRUE(fe_.Restore(good));
    fe_.Run();
    ASSERT_TRUE(fe_.Save(&now));
    EXPECT_NE(std::string(reinterpret_cast<const char*>(now.data())).find("\nframe 31\n"),
              std::string::npos)
        << "taken up at its 30th";
}

// The frame a state of the game now says it stopped at.
long long SavedFrame(Frontend& fe) {
    std::vector<unsigned char> s;
    if (!fe.Save(&s)) return -1;
    std::string text(reinterpret_cast<const char*>(s.data()));
    return std::atoll(text.c_str() + text.find("frame ") + 6);
}

TEST_F(Core, ResetAndTheTopButtonHeldASecondAreNewGame) {
    GameData();
    Open();
    ASSERT_TRUE(fe_.LoadNothing());
    for (int i = 0; i < 100; ++i) fe_.Run();
    EXPECT_EQ(SavedFrame(fe_), 100);
    fe_.Reset();
    fe_.Run();
    EXPECT_EQ(SavedFrame(fe_), 1) << "the frontend's reset: a fresh game from its first frame";

    Held top;
    top.buttons[0] = 1u << retro::kJoypadX;
    // seen held from frame 2 on: a second later, sixty frames on, is frame 62
    for (int i = 0; i < 60; ++i) fe_.Run(top);
    EXPECT_EQ(SavedFrame(fe_), 61) << "held less than a second";
    fe_.Run(top);
    EXPECT_EQ(SavedFrame(fe_), 1) << "held a second, while a game is on";
    for (int i = 0; i < 200; ++i) fe_.Run(top);
    EXPECT_EQ(SavedFrame(fe_), 201) << "held on, it asks once";
}

TEST_F(Core, WithoutDupesEveryFrameIsAPicture) {
    GameData();
    fe_.candupe = false;
    Open();
    ASSERT_TRUE(fe_.LoadNothing());
    for (int i = 0; i < 200; ++i) fe_.Run();
    EXPECT_EQ(fe_.pictures, 200);
    EXPECT_EQ(fe_.dupes, 0);
}

// ---- Data/ missing or broken -------------------------------------------------------

TEST_F(Core, WithoutDataTheCabinetStartsAndSaysWhereItLookedOnce) {
    Open();
    ASSERT_TRUE(fe_.LoadNothing());
    Held coin;
    coin.buttons[0] = 1u << retro::kJoypadStart;
    for (int i = 0; i < 240; ++i) fe_.Run(i % 30 < 3 ? coin : Held{});
    EXPECT_EQ(fe_.pictures + fe_.dupes, 240);
    const std::vector<std::string> want = {"pinchwell: no folder " + system_ +
                                           "/pinchwell/Data: the game looked there for its "
                                           "pictures and sounds"};
    EXPECT_EQ(fe_.lines, want);
}

TEST_F(Core, ABrokenDataFolderStartsACabinetWithoutThoseFiles) {
    const std::string data = system_ + "/pinchwell/Data";
    fs::create_directories(data);
    for (const auto& e : fs::directory_iterator(std::string(PW_SOURCE_DIR) + "/Data"))
        fs::copy_file(e.path(), data + "/" + e.path().filename().string());
    auto write = [&](const std::string& name, const std::string& bytes) {
        fs::remove(data + "/" + name);
        std::ofstream(data + "/" + name, std::ios::binary) << bytes;
    };
    write("bg.png", "not a picture at all");
    std::string ball = ReadText(std::string(PW_SOURCE_DIR) + "/Data/ball.png");
    write("ball.png", ball.substr(0, 200));  // cut short in its pixels
    fs::remove(data + "/digit.png");
    fs::create_directory(data + "/digit.png");
    fs::remove(data + "/catcher.png");
    ASSERT_EQ(mkfifo((data + "/catcher.png").c_str(), 0600), 0);
    write("sei_ge_coin_watasu03.mp3", std::string(4000, '\x55'));
    std::string tune = ReadText(std::string(PW_SOURCE_DIR) + "/Data/color drop.mp3");
    write("color drop.mp3", tune.substr(0, 3000));  // a few frames of it: it plays
    Open();
    ASSERT_TRUE(fe_.LoadNothing());
    Held coin;
    coin.buttons[0] = 1u << retro::kJoypadStart;
    for (int i = 0; i < 300; ++i) fe_.Run(i % 60 < 3 ? coin : Held{});
    EXPECT_EQ(fe_.pictures + fe_.dupes, 300) << "the cabinet ran";
    const char* kSaid[] = {"bg.png: ", "ball.png: ", "digit.png: not a regular file",
                           "catcher.png: not a regular file", "sei_ge_coin_watasu03.mp3: "};
    EXPECT_EQ(fe_.lines.size(), std::size(kSaid)) << ::testing::PrintToString(fe_.lines);
    for (const char* said : kSaid) {
        EXPECT_EQ(std::count_if(fe_.lines.begin(), fe_.lines.end(),
                                [&](const std::string& l) {
                                    return l.find("/Data/" + std::string(said)) !=
                                           std::string::npos;
                                }),
                  1)
            << said << " said once: " << ::testing::PrintToString(fe_.lines);
    }
}

// ---- a hundred loads ----------------------------------------------------------------

std::size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

TEST_F(Core, LoadedPlayedAndUnloadedAHundredTimesLeavesNoThreadNorMemory) {
    GameData();
    Open();
    const std::string text = ReadText(kDemo);
    std::size_t warm = 0;
    Held coin;
    coin.buttons[0] = 1u << retro::kJoypadStart;
    for (int i = 1; i <= 100; ++i) {
        // now and then the core itself is unloaded and loaded again
        if (i % 25 == 0) {
            fe_.Close();
            Open();
        }
        ASSERT_TRUE(i % 2 ? fe_.LoadNothing() : fe_.LoadData(kDemo, text)) << "load " << i;
        for (int f = 0; f < 40; ++f) fe_.Run(f < 3 ? coin : Held{});
        if (i % 3 == 0) {
            std::vector<unsigned char> s;
            ASSERT_TRUE(fe_.Save(&s));
            ASSERT_TRUE(fe_.Restore(s));
        }
        fe_.Unload();
        ASSERT_EQ(pw::retrotest::ThreadCount(), threads_) << "after load " << i;
        if (i == 10) warm = HeapInUse();
    }
    std::printf("heap in use after the 10th load: %zu bytes, after the 100th: %zu\n", warm,
                HeapInUse());
    EXPECT_LE(HeapInUse(), warm + 256 * 1024)
        << "in use after the 10th load: " << warm << " bytes, after the 100th: " << HeapInUse();
}

}  // namespace
