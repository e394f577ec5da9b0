// What every platform owes the game, checked on the template platform
// (platform/template), the starting point of the next system, through its
// own program's entry (pw::entry::RunCabinet, which template_main.cpp calls)
// as a player's start goes: a demo recorded and played back to the same
// frames, New game held and a fresh cabinet found, the window closed and
// status 0. If the core changes what a system must supply, this stops
// building or passing before any real system falls behind.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core.h"
#include "demo.h"
#include "entry.h"
#include "fresh_cabinet.h"
#include "game.h"
#include "platform.h"
#include "stderr_capture.h"
#include "template_platform.h"

namespace {

namespace fs = std::filesystem;
using pw::templ::TemplateKey;

constexpr int kF2 = 0x3C;  // New game, held a second

// One frame as the game left it: every program-wide variable of the game
// (the balls where they lie or swing, the coins, the credit, the score) and
// the frame's number within its game.
struct Frame {
    int game;  // 1 for the program's first game, 2 after a New game...
    long long frame;
    std::uint64_t state;
    int coin, credit;
    bool operator==(const Frame& o) const {
        return game == o.game && frame == o.frame && state == o.state;
    }
};
std::vector<Frame> frames;

std::uint64_t GameState() {
    std::uint64_t h = 1469598103934665603ull;
    std::size_t count = 0;
    const pw::fresh::Global* globals = pw::fresh::Globals(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* p = static_cast<const unsigned char*>(globals[i].address);
        for (std::size_t b = 0; b < globals[i].size; ++b) h = (h ^ p[b]) * 1099511628211ull;
    }
    return h;
}

// At the end of every frame run: the frame just ended.
void Seen(long long) {
    long long frame = pw::core::FrameNow() - 1;
    int game = frames.empty() ? 1 : frames.back().game;
    if (!frames.empty() && frame <= frames.back().frame) ++game;
    frames.push_back({game, frame, GameState(), coin, credit});
}

std::vector<Frame> OfGame(int game) {
    std::vector<Frame> out;
    for (const Frame& f : frames) {
        if (f.game == game) out.push_back({1, f.frame, f.state, f.coin, f.credit});
    }
    return out;
}

// The first frame where two runs part, for the failure message.
std::string FirstDifference(const std::vector<Frame>& a, const std::vector<Frame>& b) {
    for (std::size_t i = 0; i < a.size() || i < b.size(); ++i) {
        if (i >= a.size() || i >= b.size())
            return "one run ends at frame " + std::to_string(i) + ", the other goes on";
        if (!(a[i] == b[i])) return "frame " + std::to_string(a[i].frame) + " differs";
    }
    return "none";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Contract : public ::testing::Test {
protected:
    void SetUp() override {
        // an empty folder: the game's Data/ is not there
        char tmpl[] = "/tmp/pinchwell-contract-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        cwd_ = fs::current_path();
        fs::current_path(dir_);
        frames.clear();
        pw::templ::SetTemplateKeys({});
        pw::templ::SetTemplateFrameClock(true);
        pw::templ::SetTemplateFrameHook(Seen);
    }
    void TearDown() override {
        PlatformEnd();
        pw::templ::SetTemplateFrameHook(nullptr);
        pw::templ::SetTemplateFrameClock(false);
        pw::templ::SetTemplateFrames(600);
        pw::core::StopDemo();
        fs::current_path(cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The template's program started with these options, as from a shell.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "pinchwell");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return pw::entry::RunCabinet(static_cast<int>(args.size()), argv.data());
    }
    std::string dir_;
    fs::path cwd_;
};

// A coin, the crane moved, the claw lowered and closed, the catch hurried
// home: frames run since the window opened.
const std::vector<TemplateKey> kPlay = {
    {5, KEY_F5, true},  {7, KEY_F5, false},  {40, KEY_Z, true},    {100, KEY_Z, false},
    {110, KEY_X, true}, {260, KEY_X, false}, {600, KEY_TAB, true}, {700, KEY_TAB, false},
};

TEST_F(Contract, ARecordedDemoPlaysBackToTheSameFramesAndTheClosedWindowEndsWithStatusZero) {
    pw::templ::SetTemplateKeys(kPlay);
    pw::templ::SetTemplateFrames(900);
    const std::string demo = dir_ + "/game.txt";
    EXPECT_EQ(Run({"--record", demo}), 0) << "the window closed: the player quit";
    const std::vector<Frame> played = OfGame(1);
    ASSERT_EQ(played.size(), 900u) << "one game of 900 frames, to the window's closing";
    EXPECT_EQ(played.back().coin, 2) << "the coin went in";
    const std::string text = ReadText(demo);
    EXPECT_EQ(text.rfind(std::string("pinchwell ") + PW_VERSION + "\ndata ", 0), 0u)
        << "the demo says what it was played with: " << text;
    EXPECT_NE(text.find("\ntick "), std::string::npos) << "then the game's seed: " << text;
    EXPECT_NE(text.find("\n901 Escape\nend 901 score 0\n"), std::string::npos)
        << "and ends where it ended, with what it came to: " << text;

    frames.clear();
    pw::templ::SetTemplateKeys({});
    pw::templ::SetTemplateFrames(100000);
    EXPECT_EQ(Run({"--play", demo}), 0) << "the demo's end ends the program";
    const std::vector<Frame> replayed = OfGame(1);
    EXPECT_TRUE(replayed == played) << FirstDifference(replayed, played);
}

// A saved game is its demo so far: taken up again at its frame, the frames
// before run unseen, and the game goes on by hand to the very frames it had,
// its demo then the whole game's as if never interrupted.
std::string savedtext;
void SaveAt500(long long run) {
    Seen(run);
    if (run == 500) savedtext = pw::core::DemoText();
}

TEST_F(Contract, ASavedGameTakenUpAgainGoesOnToTheSameFramesAndTheSameDemo) {
    pw::templ::SetTemplateKeys(kPlay);
    pw::templ::SetTemplateFrames(900);
    pw::templ::SetTemplateFrameHook(SaveAt500);
    const std::string demo = dir_ + "/whole.txt";
    ASSERT_EQ(Run({"--record", demo}), 0);
    const std::vector<Frame> played = OfGame(1);
    ASSERT_EQ(played.size(), 900u);
    EXPECT_NE(savedtext.find("\n501 Escape\n"), std::string::npos)
        << "closed at the frame that would run next: " << savedtext;

    // taken up again: the frames before 500 unseen, then the player's keys
    // of the frames after it, on the same frames of the game
    std::vector<TemplateKey> rest;
    for (const TemplateKey& k : kPlay) {
        if (k.frame > 500) rest.push_back({k.frame - 499, k.place, k.down});
    }
    pw::core::Handed handed;
    handed.name = "the saved game";
    handed.text = savedtext;
    handed.from = 500;
    handed.goeson = true;
    pw::templ::SetTemplateHanded(&handed);
    pw::templ::SetTemplateKeys(rest);
    pw::templ::SetTemplateFrames(401);
    pw::templ::SetTemplateFrameHook(Seen);
    frames.clear();
    EXPECT_EQ(Run({}), 0);
    pw::templ::SetTemplateHanded(nullptr);
    const std::vector<Frame> resumed = OfGame(1);
    ASSERT_FALSE(resumed.empty());
    EXPECT_EQ(resumed.front().frame, 500) << "the first frame shown is the saved one";
    const std::vector<Frame> after(played.begin() + 499, played.end());
    EXPECT_TRUE(resumed == after) << FirstDifference(resumed, after);
    EXPECT_EQ(pw::core::DemoText(), ReadText(demo)) << "one game, its demo whole";

    // a watched demo saved and taken up again plays on to its own end
    handed.text = ReadText(demo);
    handed.from = 700;
    handed.goeson = false;
    pw::templ::SetTemplateHanded(&handed);
    pw::templ::SetTemplateKeys({});
    pw::templ::SetTemplateFrames(100000);
    frames.clear();
    EXPECT_EQ(Run({}), 0);
    pw::templ::SetTemplateHanded(nullptr);
    const std::vector<Frame> watched = OfGame(1);
    const std::vector<Frame> tail(played.begin() + 699, played.end());
    EXPECT_TRUE(watched == tail) << FirstDifference(watched, tail);
}

TEST_F(Contract, NewGameHeldASecondGivesAFreshCabinetInTheSameWindow) {
    std::vector<TemplateKey> keys = {
        {5, KEY_F5, true}, {7, KEY_F5, false}, {100, kF2, true}, {300, kF2, false}};
    pw::templ::SetTemplateKeys(keys);
    pw::templ::SetTemplateFrames(500);
    EXPECT_EQ(Run({}), 0);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().game, 2) << "held a second, F2 starts one new game, not one a second";
    const std::vector<Frame> first = OfGame(1), second = OfGame(2);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // a second is sixty frames: pressed on the 100th, asked on the 160th
    EXPECT_EQ(first.size(), 159u);
    EXPECT_EQ(first.back().coin, 2);
    EXPECT_EQ(second.front().coin, 3) << "three coins again";
    EXPECT_EQ(second.front().credit, 0);
    EXPECT_EQ(pw::templ::TemplateFramesRun(), 500) << "in the window kept open";

    // the next game is the very game a fresh program plays with its seed:
    // its own demo, kept in memory, played in a program of its own
    const std::string demo = dir_ + "/second.txt";
    std::ofstream(demo) << pw::core::DemoText();
    frames.clear();
    pw::templ::SetTemplateKeys({});
    pw::templ::SetTemplateFrames(100000);
    EXPECT_EQ(Run({"--play", demo}), 0);
    const std::vector<Frame> fresh = OfGame(1);
    EXPECT_TRUE(fresh == second) << FirstDifference(fresh, second);
}

TEST_F(Contract, TheWholeGameRunsToTheWindowsClosingAndSaysOnlyWhatIsMissing) {
    pw::templ::SetTemplateFrames(120);
    StderrCapture err;
    EXPECT_EQ(Run({}), 0);
    // one pass of the loop a frame, until the window closes at the 120th;
    // with no pictures and no font every frame draws the same black: shown
    // are the black window and the first frame, and nothing after
    EXPECT_EQ(pw::templ::TemplateFramesRun(), 120);
    EXPECT_EQ(pw::templ::TemplateFramesShown(), 2);
    std::string text = err.Text();
    EXPECT_NE(text.find("pinchwell: no folder"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line for the missing folder: " << text;
}

// The program as a player starts it: its status and its lines.
struct Started {
    int status;
    std::string out, err;
};
Started Start(const std::vector<std::string>& args) {
    std::string command = std::string("'") + PW_TEMPLATE + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    char errname[] = "/tmp/pinchwell-contract-err-XXXXXX";
    int fd = mkstemp(errname);
    close(fd);
    command += " 2>'" + std::string(errname) + "'";
    Started s{-1, "", ""};
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) s.out.append(buffer, n);
        int status = pclose(p);
        s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    s.err = ReadText(errname);
    std::remove(errname);
    return s;
}

TEST_F(Contract, TheTemplatesProgramAnswersAsEveryPlatformsDoes) {
    const std::string demo = dir_ + "/short.txt";
    std::ofstream(demo) << "tick 42\n5 F5\n7 -\n300 Escape\n";
    const std::string bad = dir_ + "/bad.txt";
    std::ofstream(bad) << "tick 42\n5 Q\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // found in what it printed, or "" for nothing
        const char* err;
    };
    const Case cases[] = {
        {{"--version"}, 0, "pinchwell " PW_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "pinchwell: unknown option '--bogus'"},
        {{"--play", bad}, 2, "", "line 2: unknown key \"Q\""},
        {{"--play", demo, "--fast"}, 0, "299 frames in ", "pinchwell: no folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Started s = Start(c.args);
        EXPECT_EQ(s.status, c.status) << s.err;
        if (*c.out == '\0') {
            EXPECT_EQ(s.out, "");
        } else {
            EXPECT_NE(s.out.find(c.out), std::string::npos) << s.out;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(s.err, "");
        } else {
            EXPECT_NE(s.err.find(c.err), std::string::npos) << s.err;
            EXPECT_EQ(s.err.find('\n'), s.err.size() - 1) << "one line: " << s.err;
        }
    }
}

TEST_F(Contract, OpenDrawServiceAndEnd) {
    pw::templ::SetTemplateFrameHook(nullptr);
    ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
    pw::templ::SetTemplateFrames(5);
    ASSERT_EQ(PlatformInit(), 0);
    EXPECT_EQ(PlatformInit(), 0) << "opening twice is harmless";
    SelectBackBuffer();
    EXPECT_EQ(DrawFilledBox(10, 20, 30, 40, MakeColor(1, 2, 3), 1), 0);
    EXPECT_EQ(pw::core::ScreenPixel(10, 20), 0x010203u);
    EXPECT_EQ(pw::core::ScreenPixel(30, 40), 0u) << "the box's far edges are outside it";
    EXPECT_EQ(DrawImageRect(0, 0, 0, 0, 640, 480, -1, 1, 0), -1) << "a missing picture";
    EXPECT_EQ(ClearBackBuffer(), 0);
    EXPECT_EQ(pw::core::ScreenPixel(10, 20), 0u);
    // a tap shorter than a frame reaches both reads of the frame, once
    ASSERT_EQ(ProcessWindowMessages(), 0);
    pw::core::KeyboardKey(KEY_F5, 0, true);
    pw::core::KeyboardKey(KEY_F5, 0, false);
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_F5), 1);
    FlipScreen();
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_F5), 1) << "the loop-top read of the next frame";
    ASSERT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_F5), 0);
    for (int i = 0; i < 5; ++i) FlipScreen();
    EXPECT_EQ(ProcessWindowMessages(), -1) << "the window has closed";
    EXPECT_EQ(PlatformEnd(), 0);
    EXPECT_EQ(PlatformEnd(), 0) << "ending twice is harmless";
    EXPECT_EQ(ProcessWindowMessages(), -1);
}

TEST_F(Contract, SoundsAreOnlyLookedForWithoutADevice) {
    ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
    ASSERT_EQ(PlatformInit(), 0);
    StderrCapture err;
    EXPECT_EQ(PlayMusicFile("./Data/color drop.mp3", PLAY_LOOP), -1);
    EXPECT_EQ(PlayEffectFile("./Data/cat1a.mp3", PLAY_ONCE), -1);
    fs::create_directory("Data");
    {
        std::FILE* f = std::fopen("Data/cat1a.mp3", "wb");
        std::fclose(f);
    }
    EXPECT_EQ(PlayEffectFile("./Data/cat1a.mp3", PLAY_ONCE), 0) << "there: answered as played";
}

}  // namespace
