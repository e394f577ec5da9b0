// Demos and New game in the core, without any window: the demo format and
// its checks as outside input, the command line, a game recorded from the
// keys the game saw and played back to the same reads, and the New game
// rule of F2 and the controller's Y.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core.h"
#include "demo.h"
#include "newgame.h"
#include "platform.h"

namespace pw::core {
namespace {

std::string TempPath(const char* name) {
    return "/tmp/pinchwell-demo-test-" + std::to_string(getpid()) + "-" + name;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the format ------------------------------------------------------------

TEST(DemoFormat, ReadsTheTickTheKeysAndTheEnd) {
    const std::string text =
        "tick 4294967295\r\n# a comment\n\n3 F5\n4 -\n4 Z,X\n\t9  Tab \n20 Escape\n# done\n";
    Demo demo;
    std::string why;
    ASSERT_TRUE(ParseDemo(text.data(), text.size(), &demo, &why)) << why;
    EXPECT_TRUE(demo.hastick);
    EXPECT_EQ(demo.tick, 4294967295u);
    ASSERT_EQ(demo.lines.size(), 5u);
    EXPECT_EQ(demo.lines[0].frame, 3);
    EXPECT_EQ(demo.lines[0].keys, kDemoF5);
    EXPECT_EQ(demo.lines[2].keys, kDemoZ | kDemoX);
    EXPECT_EQ(demo.lines[3].keys, kDemoTab);
    EXPECT_TRUE(demo.ended);
    EXPECT_EQ(demo.EndFrame(), 20);

    // cut short: it ends after its last line's frame
    const std::string cut = "tick 7\n3 F5\n40 Z\n";
    ASSERT_TRUE(ParseDemo(cut.data(), cut.size(), &demo, &why)) << why;
    EXPECT_FALSE(demo.ended);
    EXPECT_EQ(demo.EndFrame(), 41);
    EXPECT_EQ(DemoKeyNames(kDemoZ | kDemoF5 | kDemoEscape), "Escape,Z,F5");
    EXPECT_EQ(DemoKeyNames(0), "-");
}

// The one table of the game's keys: each has a bit of its own, and its
// name reads back as that bit and is written as that name.
TEST(GameKeys, EachKeyHasABitOfItsOwnAndItsNameBothWays) {
    unsigned all = 0;
    for (const GameKey& g : kGameKeys) {
        EXPECT_NE(g.bit, 0u) << g.name;
        EXPECT_EQ(g.bit & (g.bit - 1), 0u) << g.name << " is one bit";
        EXPECT_EQ(all & g.bit, 0u) << g.name << " shares its bit";
        all |= g.bit;
        EXPECT_EQ(GameKeyBit(g.key), g.bit) << g.name;
        EXPECT_EQ(DemoKeyNames(g.bit), g.name);
        const std::string line = std::string("1 ") + g.name + "\n";
        Demo demo;
        std::string why;
        ASSERT_TRUE(ParseDemo(line.data(), line.size(), &demo, &why)) << why;
        ASSERT_EQ(demo.lines.size(), 1u);
        EXPECT_EQ(demo.lines[0].keys, g.bit) << g.name;
    }
    EXPECT_EQ(DemoKeyNames(all), "Escape,Tab,Z,X,F5");
    EXPECT_EQ(GameKeyBit(KEY_ESCAPE), kDemoEscape);
    EXPECT_EQ(GameKeyBit(KEY_Z), kDemoZ);
    // F4 and F6 beside F5, C beside X, Y (a German keyboard's Z), none
    for (int other : {0, 0x3E, 0x40, 0x2E, 0x15, 0x2B, 255, 256})
        EXPECT_EQ(GameKeyBit(other), 0u) << other;
}

// A demo's lines hold their keys from their frame up to the next line's;
// the steps only move on, unless asked about an earlier frame.
TEST(DemoFormat, StepsHoldEachLinesKeysUpToTheNext) {
    const std::string text = "3 F5\n4 -\n4 Z,X\n9 Tab\n";
    Demo demo;
    std::string why;
    ASSERT_TRUE(ParseDemo(text.data(), text.size(), &demo, &why)) << why;
    const struct {
        long long frame;
        unsigned keys;
    } asks[] = {
        {1, 0},
        {2, 0},
        {3, kDemoF5},
        {4, kDemoZ | kDemoX},
        {8, kDemoZ | kDemoX},
        {9, kDemoTab},
        {500, kDemoTab},
        {3, kDemoF5},
        {2, 0},
        {9, kDemoTab},
        {4, kDemoZ | kDemoX},
    };
    DemoSteps steps;
    for (const auto& a : asks) EXPECT_EQ(steps.KeysAt(demo.lines, a.frame), a.keys) << a.frame;
    DemoSteps none;
    EXPECT_EQ(none.KeysAt({}, 1), 0u);
    EXPECT_EQ(none.KeysAt({}, 1000), 0u);
}

TEST(DemoFormat, RefusesWhatIsNotADemoAtItsFirstFault) {
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "empty, not a demo"},
        {std::string("tick 1\n3 F5\n\0\x01\x02\xff", 13), "line 3: not text"},
        {"\x89PNG\r\n\x1a\n", "line 1: not text"},
        {"tick 1\n40 Z\n12 -\n", "line 3: frame 12 comes after frame 40"},
        {"tick 1\n-5 Z\n", "line 2: frame -5 is negative"},
        {"tick 1\n0 Z\n", "line 2: frames count from 1"},
        {"tick 1\n3 Q\n", "line 2: unknown key \"Q\""},
        {"tick 1\n3 Z,\n", "line 2: unknown key \"\""},
        {"tick 1\n3 Z X\n", "line 2: expected \"FRAME KEYS\""},
        {"tick 1\n3\n", "line 2: expected \"FRAME KEYS\""},
        {"tick 1\n3000000000 Z\n", "line 2: expected \"FRAME KEYS\""},
        {"3 Z\ntick 1\n", "line 2: the tick belongs on the first line"},
        {"tick 4294967296\n", "line 1: expected \"tick T\""},
        {"tick -1\n", "line 1: expected \"tick T\""},
        {"tick 1\n9 Escape\n10 Z\n", "line 3: after the end of the demo (line 2)"},
        {"tick 1\n" + std::string(10 << 20, 'Z') + "\n", "line 2: longer than 256 characters"},
    };
    for (const auto& c : cases) {
        Demo demo;
        std::string why;
        EXPECT_FALSE(ParseDemo(c.text.data(), c.text.size(), &demo, &why)) << c.why;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << "said \"" << why << "\" for " << c.why;
    }
}

// Refused unread: what is not a regular file of a demo's size is never
// opened for reading, so a FIFO with no writer cannot hold the game up.
TEST(DemoFormat, RefusesFoldersFifosAndHugeFilesUnread) {
    std::string fifo = TempPath("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string huge = TempPath("huge");
    {
        int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);  // 1 GB, sparse
        close(fd);
    }
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {"/tmp", "not a regular file"},
        {fifo, "not a regular file"},
        {huge, "larger than the 1 MiB"},
        {TempPath("missing"), "no such file"},
        {"/no/such/folder/demo", "no such file (there is no folder /no/such/folder)"},
    };
    for (const auto& c : cases) {
        Demo demo;
        std::string why;
        EXPECT_FALSE(ReadDemo(c.path.c_str(), &demo, &why)) << c.path;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.path << ": " << why;
    }
    std::remove(fifo.c_str());
    std::remove(huge.c_str());
}

// ---- the command line --------------------------------------------------------

struct Said {
    std::string out, err;
    int status;
};
Said Options_(std::vector<const char*> args, Options* options) {
    args.insert(args.begin(), "pinchwell");
    char* o = nullptr;
    char* e = nullptr;
    std::size_t on = 0, en = 0;
    std::FILE* out = open_memstream(&o, &on);
    std::FILE* err = open_memstream(&e, &en);
    int status = ReadOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()),
                             options, out, err);
    if (status < 0) status = StartDemo(*options, err);
    std::fclose(out);
    std::fclose(err);
    Said said{std::string(o, on), std::string(e, en), status};
    std::free(o);
    std::free(e);
    StopDemo();
    return said;
}

TEST(DemoOptions, RecordPlayAndFastAreReadAndChecked) {
    std::string good = TempPath("good");
    std::ofstream(good) << "tick 5\n3 F5\n9 Escape\n";
    std::string notick = TempPath("notick");
    std::ofstream(notick) << "3 F5\n";
    std::string bad = TempPath("bad");
    std::ofstream(bad) << "tick 5\n3 F5\n2 Z\n";
    std::string written = TempPath("written");

    Options o;
    Said s = Options_({"--play", good.c_str(), "--fast"}, &o);
    EXPECT_EQ(s.status, -1) << s.err;
    EXPECT_STREQ(o.play, good.c_str());
    EXPECT_TRUE(o.fast);
    o = Options{};
    const std::string recordarg = "--record=" + written;
    s = Options_({recordarg.c_str()}, &o);
    EXPECT_EQ(s.status, -1) << s.err;
    ASSERT_NE(o.record, nullptr);
    EXPECT_EQ(std::string(o.record), written) << "--record=FILE";
    struct stat st {};
    EXPECT_EQ(stat(written.c_str(), &st), 0) << "--record creates its file at once";

    const struct {
        std::vector<const char*> args;
        std::string err;
    } refused[] = {
        {{"--play"}, "pinchwell: --play takes a file name\n"},
        {{"--record="}, "pinchwell: --record takes a file name\n"},
        {{"--fast"}, "pinchwell: --fast plays a demo: use it with --play FILE\n"},
        {{"--play", good.c_str(), "--record", written.c_str()},
         "pinchwell: --record and --play do not go together\n"},
        {{"--play", notick.c_str()}, "pinchwell: " + notick + ": no tick line first, not a demo\n"},
        {{"--play", bad.c_str()}, "pinchwell: " + bad + ": line 3: frame 2 comes after frame 3\n"},
        {{"--play", "/tmp"}, "pinchwell: /tmp: not a regular file\n"},
        {{"--record", "/tmp"}, "pinchwell: /tmp: a folder\n"},
        {{"--record", "/dev/null"}, "pinchwell: /dev/null: not a regular file\n"},
    };
    for (const auto& r : refused) {
        Options options;
        Said said = Options_(r.args, &options);
        EXPECT_EQ(said.status, 2) << r.err;
        EXPECT_EQ(said.err, r.err);
        EXPECT_EQ(said.out, "");
    }
    for (const std::string& p : {good, notick, bad, written}) std::remove(p.c_str());
}

TEST(DemoOptions, TheHelpNamesNewGameAndTheDemos) {
    Options o;
    Said s = Options_({"--help"}, &o);
    EXPECT_EQ(s.status, 0);
    for (const char* says : {"--record FILE", "--play FILE", "--fast", "F2 held a second new game",
                             "Y held a second new\ngame", "--whole-scales", "F1 the card"})
        EXPECT_NE(s.out.find(says), std::string::npos) << says;
}

// ---- recording and playing through the keys' servicing -----------------------

// What the game reads in one frame of its loop: Escape after the first
// servicing, the crane's keys and the coin after the second.
struct Reads {
    int escape, z, x, tab, f5;
    bool operator==(const Reads& o) const {
        return escape == o.escape && z == o.z && x == o.x && tab == o.tab && f5 == o.f5;
    }
};

// One frame; between() runs between the two servicings (an event arriving
// while the game draws).
Reads GameFrame(void (*before)(int), void (*between)(int), int n) {
    Reads r{};
    BeginServicing();
    if (before != nullptr) before(n);
    EndServicing();
    r.escape = IsKeyDown(KEY_ESCAPE);
    BeginServicing();
    if (between != nullptr) between(n);
    EndServicing();
    r.z = IsKeyDown(KEY_Z);
    r.x = IsKeyDown(KEY_X);
    r.tab = IsKeyDown(KEY_TAB);
    r.f5 = IsKeyDown(KEY_F5);
    FrameShown();
    return r;
}

class CoreDemo : public ::testing::Test {
protected:
    void SetUp() override {
        StopDemo();
        ForgetKeys();
        CountFramesAfresh();
    }
    void TearDown() override {
        StopDemo();
        ForgetKeys();
        CountFramesAfresh();
    }
};

// The player: taps shorter than a frame (before the loop top and between
// the servicings), holds of many frames, and two keys at once.
void Player(int n) {
    switch (n) {
    case 3:
        KeyboardKey(KEY_F5, 0, true);
        KeyboardKey(KEY_F5, 0, false);
        break;
    case 10: KeyboardKey(KEY_Z, 0, true); break;
    case 40: KeyboardKey(KEY_Z, 0, false); break;
    case 45: SourceKey(kPadSource, KEY_X, true); break;
    case 60: KeyboardKey(KEY_TAB, 0, true); break;
    case 70: SourceKey(kPadSource, KEY_X, false); break;
    case 71: KeyboardKey(KEY_TAB, 0, false); break;
    default: break;
    }
}
void PlayerBetween(int n) {
    if (n == 20 || n == 21) {  // a coin tapped while the game draws, twice
        KeyboardKey(KEY_F5, 0, true);
        KeyboardKey(KEY_F5, 0, false);
    }
}

TEST_F(CoreDemo, AGameRecordedIsPlayedBackToTheSameReads) {
    std::string path = TempPath("round");
    std::string why;
    ASSERT_TRUE(StartRecording(path.c_str(), &why)) << why;
    EXPECT_EQ(GameTick(123456), 123456u);
    EXPECT_EQ(ReadAll(path), "tick 123456\n") << "written as it goes";
    std::vector<Reads> recorded;
    for (int n = 1; n <= 80; ++n) {
        recorded.push_back(GameFrame(Player, PlayerBetween, n));
        if (n == 12) {
            EXPECT_EQ(ReadAll(path), "tick 123456\n3 F5\n4 -\n10 Z\n");
        }
    }
    GameEnds(stdout);  // the game ended at the top of frame 81
    const std::string demo = ReadAll(path);
    EXPECT_EQ(demo,
              "tick 123456\n3 F5\n4 -\n10 Z\n20 Z,F5\n22 Z\n40 -\n45 X\n60 Tab,X\n70 Tab\n"
              "71 -\n81 Escape\n")
        << "a tap between the servicings is seen by that frame's reads and the next loop "
           "top's; two on frames 20 and 21 read as one held coin";
    EXPECT_FALSE(DemoToFile()) << "one game per file";

    // played back, with the keyboard doing something else entirely
    ForgetKeys();
    CountFramesAfresh();
    ASSERT_TRUE(StartPlaying(path.c_str(), false, &why)) << why;
    EXPECT_EQ(GameTick(999), 123456u) << "the demo's seed, not the clock";
    auto noise = [](int n) {
        KeyboardKey(KEY_Z, 0, n % 3 == 0);
        SourceKey(kPadSource, KEY_F5, n % 5 == 0);
    };
    for (int n = 1; n <= 80; ++n) {
        Reads r = GameFrame(noise, nullptr, n);
        ASSERT_TRUE(r == recorded[static_cast<std::size_t>(n - 1)]) << "frame " << n;
        EXPECT_TRUE(FrameToShow());
    }
    Reads end = GameFrame(nullptr, nullptr, 81);
    EXPECT_EQ(end.escape, 1) << "the demo ends where the game did";
    std::remove(path.c_str());
}

TEST_F(CoreDemo, APlayedDemoHearsOnlyThePlayersEscape) {
    Demo demo;
    std::string why;
    const std::string text = "tick 1\n2 Z\n100 Escape\n";
    ASSERT_TRUE(ParseDemo(text.data(), text.size(), &demo, &why));
    ASSERT_TRUE(StartPlayingDemo(demo, false, &why));
    GameTick(0);
    EXPECT_EQ(GameFrame(nullptr, nullptr, 1).escape, 0);
    Reads r = GameFrame([](int) { KeyboardKey(KEY_ESCAPE, 0, true); }, nullptr, 2);
    EXPECT_EQ(r.escape, 1);
    EXPECT_EQ(r.z, 1);
    KeyboardKey(kNewGameKey, 0, true);
    BeginServicing();
    EndServicing();
    EXPECT_EQ(IsKeyDown(kNewGameKey), 1) << "New game is the platform's, and still heard";
}

// A shared link's idle start: the frames before its first key run as ever
// (the same game) but pass briskly, one shown in kDemoBriskSpeed, up to a
// second before that key; from there on every frame is shown and paced. A
// demo played without asking shows every frame.
TEST_F(CoreDemo, APlayedDemosIdleStartPassesBrisklyUpToASecondBeforeItsFirstKey) {
    Demo demo;
    std::string why;
    const std::string text = "tick 1\n300 F5\n304 -\n400 Escape\n";
    ASSERT_TRUE(ParseDemo(text.data(), text.size(), &demo, &why));
    for (bool brisk : {false, true}) {
        CountFramesAfresh();
        ASSERT_TRUE(StartPlayingDemo(demo, false, &why));
        if (brisk) PassIdleStartBriskly();
        GameTick(0);
        std::vector<int> shown;
        int coins = 0;
        for (int n = 1; n < 400; ++n) {
            if (FrameToShow()) shown.push_back(n);
            coins += GameFrame(nullptr, nullptr, n).f5;
        }
        EXPECT_EQ(coins, 4) << "the coin's frames are run either way";
        if (!brisk) {
            EXPECT_EQ(shown.size(), 399u);
            continue;
        }
        const long long from = 300 - kDemoIdleKept;
        std::vector<int> want;
        for (int n = 1; n < 400; ++n) {
            if (n >= from || n % kDemoBriskSpeed == 0) want.push_back(n);
        }
        EXPECT_EQ(shown, want);
    }
}

TEST_F(CoreDemo, AFastDemoShowsOnlyItsLastFrameAndSaysHowFast) {
    Demo demo;
    std::string why;
    const std::string text = "tick 1\n2 F5\n3 -\n50 Escape\n";
    ASSERT_TRUE(ParseDemo(text.data(), text.size(), &demo, &why));
    ASSERT_TRUE(StartPlayingDemo(demo, true, &why));
    GameTick(0);
    int shown = 0, last = 0;
    for (int n = 1; n < 50; ++n) {
        BeginServicing();
        EndServicing();
        ASSERT_EQ(IsKeyDown(KEY_ESCAPE), 0);
        BeginServicing();
        EndServicing();
        if (FrameToShow()) {
            ++shown;
            last = n;
        }
        FrameShown();
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(last, 49);
    char* text2 = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text2, &size);
    GameEnds(out);
    std::fclose(out);
    std::string said(text2, size);
    std::free(text2);
    EXPECT_EQ(said.rfind("49 frames in ", 0), 0u) << said;
    EXPECT_NE(said.find(" frames per second\n"), std::string::npos) << said;
    EXPECT_FALSE(DemoPlaying());
}

TEST_F(CoreDemo, TheBrowsersDemoIsClosedWhereverItIsSaved) {
    StopDemo();
    EXPECT_EQ(DemoText(), "");
    GameTick(77);
    for (int n = 1; n <= 30; ++n) GameFrame(Player, nullptr, n);
    EXPECT_EQ(DemoText(), "tick 77\n3 F5\n4 -\n10 Z\n31 Escape\n");
    GameEnds(nullptr);
    EXPECT_EQ(DemoText(), "tick 77\n3 F5\n4 -\n10 Z\n31 Escape\n");
    // the next game is recorded afresh
    ForgetKeys();
    CountFramesAfresh();
    GameTick(78);
    GameFrame(nullptr, nullptr, 1);
    EXPECT_EQ(DemoText(), "tick 78\n2 Escape\n");
}

// ---- New game ------------------------------------------------------------------

bool over = false;
bool GameOver() { return over; }

class CoreNewGame : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetKeys();
        ForgetNewGame();
        SetGameOverTest(GameOver);
        over = false;
    }
    void TearDown() override {
        ForgetKeys();
        ForgetNewGame();
        PadGone(0);
    }
    // One servicing at time t (in milliseconds), a frame of its own:
    // whether a new game is asked.
    static bool At(std::int64_t ms) {
        BeginServicing();
        EndServicing();
        bool asked = NewGameAsked(ms * 1000000);
        FrameShown();
        return asked;
    }
};

TEST_F(CoreNewGame, F2IsHeldASecondWhileTheGameIsOn) {
    KeyboardKey(kNewGameKey, 0, true);
    EXPECT_FALSE(At(0));
    EXPECT_FALSE(At(999));
    KeyboardKey(kNewGameKey, 0, false);
    EXPECT_FALSE(At(1000)) << "let go before the second";
    KeyboardKey(kNewGameKey, 0, true);
    EXPECT_FALSE(At(1500));
    EXPECT_FALSE(At(2499)) << "the second counts afresh from the new press";
    EXPECT_TRUE(At(2500));
    EXPECT_TRUE(NewGameWanted());
    KeyboardKey(kNewGameKey, 0, false);
    EXPECT_TRUE(At(2600)) << "asked stays asked until the new game begins";
    BeginNewGame();
    EXPECT_FALSE(NewGameWanted());
    EXPECT_FALSE(At(2700));
}

TEST_F(CoreNewGame, OnceTheGameIsOverAPressIsEnough) {
    over = true;
    KeyboardKey(kNewGameKey, 0, true);  // a tap between two servicings
    KeyboardKey(kNewGameKey, 0, false);
    EXPECT_TRUE(At(0));
    // without a test of the game's state, always the hold
    ForgetNewGame();
    SetGameOverTest(nullptr);
    ForgetKeys();
    KeyboardKey(kNewGameKey, 0, true);
    EXPECT_FALSE(At(10));
    EXPECT_TRUE(At(1010));
}

TEST_F(CoreNewGame, HeldThroughTheRestartItAsksOnlyOnce) {
    over = true;
    KeyboardKey(kNewGameKey, 0, true);
    EXPECT_TRUE(At(0));
    BeginNewGame();
    for (int ms = 10; ms < 5000; ms += 500) EXPECT_FALSE(At(ms)) << ms;
    KeyboardKey(kNewGameKey, 0, false);
    EXPECT_FALSE(At(5000));
    EXPECT_FALSE(At(5016));
    KeyboardKey(kNewGameKey, 0, true);
    EXPECT_TRUE(At(5032)) << "let go and pressed again";
}

TEST_F(CoreNewGame, TheControllersYHoldsItTooAndTheGameNeverSeesIt) {
    PadState s;
    s.north = true;
    PadUpdate(0, s, 0);
    EXPECT_FALSE(At(0));
    PadTick(1000000000);
    EXPECT_TRUE(At(1000));
    EXPECT_EQ(IsKeyDown(KEY_ESCAPE) + IsKeyDown(KEY_F5) + IsKeyDown(KEY_Z) + IsKeyDown(KEY_X) +
                  IsKeyDown(KEY_TAB),
              0);
    // the page's button: no hold
    ForgetNewGame();
    PadGone(0);
    AskNewGame();
    EXPECT_TRUE(At(2000));
}

}  // namespace
}  // namespace pw::core
