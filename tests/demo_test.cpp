// Demos and New game in the core, without any window: the demo format and
// its checks as outside input, the command line, a game recorded from the
// keys the game saw and played back to the same reads, and the New game
// rule of F2 and the controller's Y.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core.h"
#include "demo.h"
#include "newgame.h"
#include "platform.h"

namespace pw::core {
namespace {

// The process id keeps two runs of the tests at the same time out of each other's files. Within
// one run the name must be unique, and each test removes what it made.
std::string TempPath(const char* name) {
    return "/tmp/pinchwell-demo-test-" + std::to_string(getpid()) + "-" + name;
}

// Read in binary so that the line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, which then fails the caller's comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- the format ------------------------------------------------------------

TEST(DemoFormat, ReadsTheTickTheKeysAndTheEnd) {
    // One text holds the allowed variations: the largest 32-bit tick, a CRLF line end, comments,
    // an empty line, a tab and spaces around the fields, and a comment after the closing Escape.
    const std::string text =
        "tick 4294967295\r\n# a comment\n\n3 F5\n4 -\n4 Z,X\n\t9  Tab \n20 Escape\n# done\n";
    Demo demo;
    std::string why;
    ASSERT_TRUE(ParseDemo(text.data(), text.size(), &demo, &why)) << why;
    EXPECT_TRUE(demo.hastick);
    EXPECT_EQ(demo.tick, 4294967295u);
    // Frames 3, 4, 4, 9 and 20: the tick, the comments and the empty line add no entry, while the
    // Escape line does. Frame 4 stands twice and both entries are kept; only a frame number that
    // goes back is refused.
    ASSERT_EQ(demo.lines.size(), 5u);
    EXPECT_EQ(demo.lines[0].frame, 3);
    EXPECT_EQ(demo.lines[0].keys, kDemoF5);
    EXPECT_EQ(demo.lines[2].keys, kDemoZ | kDemoX);
    EXPECT_EQ(demo.lines[3].keys, kDemoTab);
    EXPECT_TRUE(demo.ended);
    EXPECT_EQ(demo.EndFrame(), 20);

    // cut short: it ends after its last line's frame
    const std::string cut = "tick 7\n3 F5\n40 Z\n";
    // The same Demo is parsed into again, so ParseDemo has to clear what the first text left: a
    // stale end mark would give the wrong answer in the next two checks.
    ASSERT_TRUE(ParseDemo(cut.data(), cut.size(), &demo, &why)) << why;
    EXPECT_FALSE(demo.ended);
    // Without an Escape line the end is the last line's frame plus one, 40 + 1 = 41, so that the
    // last keys still get their frame.
    EXPECT_EQ(demo.EndFrame(), 41);
    // A mask carries no order, so the names come out in a fixed one, whatever order the keys were
    // combined in. The recorded texts expected further down rely on it.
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
        {std::string("tick 1\n3 F5\n\0\x01\x02\xff", 16), "line 3: not text"},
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
        {"tick 1\npinchwell 0.8.1\n", "line 2: the pinchwell line belongs before the tick"},
        {"pinchwell 0.8.1\npinchwell 0.8.1\n", "line 2: a second pinchwell line"},
        {"pinchwell 0.8/1\n", "line 1: expected \"pinchwell VERSION\""},
        {"data 12G4\n", "line 1: expected \"data HASH\""},
        {"tick 1\n5 Z\nend 5 score 0\n", "line 3: the end line belongs after the keys' end"},
        {"tick 1\n5 Escape\nend 5 score -1\n", "line 3: expected \"end FRAME score SCORE\""},
        {"tick 1\n5 Escape\nend 5 score 0\n6 Z\n", "line 4: after the end of the demo (line 3)"},
        {"tick 1\n5 Escape\nend 5 score 0\nend 5 score 0\n", "line 4: after the end"},
        {"tick 1\n3 F5\n40 Q\n", "line 3: unknown key \"Q\""},
    };
    for (const auto& c : cases) {
        Demo demo;
        std::string why;
        EXPECT_FALSE(ParseDemo(c.text.data(), c.text.size(), &demo, &why)) << c.why;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << "said \"" << why << "\" for " << c.why;
    }
}

TEST(DemoFormat, SaysWhatItWasPlayedWithAndWhatItCameTo) {
    const std::string text =
        "pinchwell 0.9.0-rc1\ndata 0123456789abcdef0123456789abcdef\ntick 12\n3 F5\n"
        "4 -\n900 Escape\n# the closing line\nend 900 score 21000\n";
    Demo demo;
    std::string why;
    ASSERT_TRUE(ParseDemo(text.data(), text.size(), &demo, &why)) << why;
    EXPECT_EQ(demo.version, "0.9.0-rc1");
    EXPECT_EQ(demo.data, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(demo.tick, 12u);
    EXPECT_EQ(demo.EndFrame(), 900);
    EXPECT_TRUE(demo.claims);
    EXPECT_EQ(demo.claimedend, 900);
    EXPECT_EQ(demo.claimedscore, 21000);
    // a demo from before: the same game, claiming nothing
    const std::string older = "tick 12\n3 F5\n4 -\n900 Escape\n";
    ASSERT_TRUE(ParseDemo(older.data(), older.size(), &demo, &why)) << why;
    EXPECT_TRUE(demo.version.empty() && demo.data.empty() && !demo.claims);
    EXPECT_EQ(demo.EndFrame(), 900);
}

// A demo is read up to its last whole line: a disk that filled as it was
// written leaves half a line, a crash NULs where its last blocks were.
TEST(DemoFormat, IsReadUpToItsLastWholeLineWhateverHappenedToItsTail) {
    const struct {
        std::string text;
        std::size_t lines;
        long long end;
    } cases[] = {
        {"tick 1\n3 F5\n40 Z\n5", 2, 41},
        {"tick 1\n3 F5\n40 Z\n54 F", 2, 41},
        {"tick 1\n3 F5\n40 Z\n54 Tab,", 2, 41},
        {"tick 1\n3 F5\n40 Z\n547 X", 3, 548},  // a whole line that lost only its newline
        {std::string("tick 1\n3 F5\n40 Z\n\0\0\0\0", 19), 2, 41},
        {std::string("tick 1\n3 F5\n40 Z\n54\0\0", 19), 2, 41},
        {"tick 1\n3 F5\n40 Escape\nend 40 sc", 2, 40},
        {"pinchwell 0.8.1\nda", 0, 1},
    };
    for (const auto& c : cases) {
        Demo demo;
        std::string why;
        ASSERT_TRUE(ParseDemo(c.text.data(), c.text.size(), &demo, &why))
            << why << " for " << c.text;
        EXPECT_EQ(demo.lines.size(), c.lines) << c.text;
        EXPECT_EQ(demo.EndFrame(), c.end) << c.text;
        EXPECT_FALSE(demo.claims) << c.text;
    }
    // only the tail: a fault on a whole line, or bytes that are not text, is
    // still a demo refused
    for (const std::string& bad :
         {std::string("tick 1\n3 F\n40 Z\n"), std::string("tick 1\n3 F5\n40 Z\n5\x01\x02"),
          std::string("tick 1\n3 F5\n40 Z\n\0\0\n5 Z\n", 22)}) {
        Demo demo;
        std::string why;
        EXPECT_FALSE(ParseDemo(bad.data(), bad.size(), &demo, &why)) << bad;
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
        // Extending the file this way sets its size without writing the data, so the test stays
        // quick and takes next to no disk space. off_t is used for the shift so that it is done in
        // the type of a file size.
        ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);  // 1 GB, sparse
        close(fd);
    }
    // The last two cases differ in what is missing: in the first only the file, in the second its
    // folder, which the message then names.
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
// Goes through the start of the program in order, options first and then the demo they name, with
// both output streams caught in memory. The arguments are taken by value, so putting the program's
// name in front does not touch the caller's list.
Said Options_(std::vector<const char*> args, Options* options) {
    args.insert(args.begin(), "pinchwell");
    char* o = nullptr;
    char* e = nullptr;
    std::size_t on = 0, en = 0;
    std::FILE* out = open_memstream(&o, &on);
    std::FILE* err = open_memstream(&e, &en);
    int status = ReadOptions(static_cast<int>(args.size()), const_cast<char**>(args.data()),
                             options, out, err);
    // A negative status means the options were accepted and the demo can be started. Faults in the
    // demo file itself therefore reach the same status and error text as faults in the arguments.
    if (status < 0) status = StartDemo(*options, err);
    // The buffers and sizes of open_memstream are only settled once the stream is flushed or
    // closed, so both are closed before the strings are built, and freed after.
    std::fclose(out);
    std::fclose(err);
    Said said{std::string(o, on), std::string(e, en), status};
    std::free(o);
    std::free(e);
    // The demo state outlives this call, so a recording or playback just started is stopped here,
    // or it would run on into the next case.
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
    EXPECT_EQ(st.st_size, 0) << "and writes nothing before its game starts";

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
    // Escape has to be read before the second servicing. Read later, it would already include
    // events from between the two, which belong to the next loop top.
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

long long scored = 0;
long long Scored() { return scored; }

// What every demo opens with: the program and its pictures and sounds.
std::string Head() {
    return std::string("pinchwell ") + ProgramVersion() + "\ndata " + DataHash() + "\n";
}

class CoreDemo : public ::testing::Test {
protected:
    void SetUp() override {
        StopDemo();
        ForgetKeys();
        CountFramesAfresh();
        scored = 0;
        SetScoreReading(Scored);
    }
    void TearDown() override {
        StopDemo();
        ForgetKeys();
        CountFramesAfresh();
        SetScoreReading(nullptr);
    }
};

// The player: taps shorter than a frame (before the loop top and between
// the servicings), holds of many frames, and two keys at once.
void Player(int n) {
    switch (n) {
    case 3:
        // Pressed and released before the same servicing, yet the frame must still read it as
        // down: the recording shows "3 F5" and then "4 -".
        KeyboardKey(KEY_F5, 0, true);
        KeyboardKey(KEY_F5, 0, false);
        break;
    case 10: KeyboardKey(KEY_Z, 0, true); break;
    case 40: KeyboardKey(KEY_Z, 0, false); break;
    // X comes from the controller and Tab from the keyboard, so frames 60 to 69 hold keys of two
    // sources at once, recorded as "60 Tab,X".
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
    EXPECT_EQ(ReadAll(path), Head() + "tick 123456\n") << "written as it goes";
    std::vector<Reads> recorded;
    for (int n = 1; n <= 80; ++n) {
        recorded.push_back(GameFrame(Player, PlayerBetween, n));
        if (n == 12) {
            EXPECT_EQ(ReadAll(path), Head() + "tick 123456\n3 F5\n4 -\n10 Z\n");
        }
    }
    scored = 11000;
    GameEnds(stdout);  // the game ended at the top of frame 81
    const std::string demo = ReadAll(path);
    EXPECT_EQ(demo, Head() +
                        "tick 123456\n3 F5\n4 -\n10 Z\n20 Z,F5\n22 Z\n40 -\n45 X\n60 Tab,X\n"
                        "70 Tab\n71 -\n81 Escape\nend 81 score 11000\n")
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
    // The demo's own Escape is not due until frame 100, so this one can only be the player's. The
    // Z read in the same frame shows that the demo goes on feeding its keys beside it.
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
    // The frame is written out here instead of calling GameFrame, so that FrameToShow is asked
    // before FrameShown closes the frame. Escape falls at the top of frame 50, which makes 49 the
    // last frame with anything to show.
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
    // The time and the rate change from run to run, so only the frame count in front and the words
    // at the end are compared.
    EXPECT_EQ(said.rfind("49 frames in ", 0), 0u) << said;
    EXPECT_NE(said.find(" frames per second\n"), std::string::npos) << said;
    EXPECT_FALSE(DemoPlaying());
}

TEST_F(CoreDemo, TheBrowsersDemoIsClosedWhereverItIsSaved) {
    StopDemo();
    EXPECT_EQ(DemoText(), "");
    GameTick(77);
    for (int n = 1; n <= 30; ++n) GameFrame(Player, nullptr, n);
    EXPECT_EQ(DemoText(), Head() + "tick 77\n3 F5\n4 -\n10 Z\n31 Escape\nend 31 score 0\n");
    scored = 3000;
    EXPECT_EQ(DemoText(), Head() + "tick 77\n3 F5\n4 -\n10 Z\n31 Escape\nend 31 score 3000\n")
        << "it says what the game has come to by then";
    GameEnds(nullptr);
    EXPECT_EQ(DemoText(), Head() + "tick 77\n3 F5\n4 -\n10 Z\n31 Escape\nend 31 score 3000\n");
    // the next game is recorded afresh
    ForgetKeys();
    CountFramesAfresh();
    GameTick(78);
    GameFrame(nullptr, nullptr, 1);
    EXPECT_EQ(DemoText(), Head() + "tick 78\n2 Escape\nend 2 score 3000\n");
}

// ---- nothing the player keeps is lost ----------------------------------------

// A game demo recorded before, and what becomes of it.
const char kGoodDemo[] = "tick 9\n3 F5\n4 -\n300 Escape\n";

// --record names a file before the program knows it can run (another copy
// of the game may be running, or there may be no display): it is emptied
// only once the game starts.
TEST_F(CoreDemo, ARecordedFileIsEmptiedOnlyOnceItsGameStarts) {
    const std::string path = TempPath("kept");
    std::ofstream(path) << kGoodDemo;
    std::string why;
    ASSERT_TRUE(StartRecording(path.c_str(), &why)) << why;
    EXPECT_EQ(ReadAll(path), kGoodDemo) << "opened, not emptied";
    StopDemo();  // the program ended before its game: no window, another copy
    EXPECT_EQ(ReadAll(path), kGoodDemo) << "a program that never ran its game leaves it be";

    ASSERT_TRUE(StartRecording(path.c_str(), &why)) << why;
    GameTick(5);
    EXPECT_EQ(ReadAll(path), Head() + "tick 5\n") << "the game began: the file is its";
    std::remove(path.c_str());
}

// What runs in a process of its own with mounts of its own (a disk of 64
// KiB, a copy of /etc/passwd bind-mounted over it), as root: empty when
// body found nothing wrong, else what it found.
std::string InPrivateMounts(std::string (*body)()) {
    int pipes[2];
    if (pipe(pipes) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(pipes[0]);
        std::string said = unshare(CLONE_NEWNS) != 0 ||
                                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                               ? "skip: no mount namespace of its own here"
                               : body();
        (void)!write(pipes[1], said.data(), said.size());
        _exit(0);
    }
    close(pipes[1]);
    std::string said;
    char buf[512];
    ssize_t n;
    while ((n = read(pipes[0], buf, sizeof buf)) > 0) said.append(buf, static_cast<std::size_t>(n));
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (the child did not end well)";
    return said;
}

// A player's game recorded as it goes: a key change every frame, some
// 8 bytes a line.
void RecordAGame(const std::string& path, unsigned int tick) {
    ForgetKeys();
    CountFramesAfresh();
    std::string why;
    if (!StartRecording(path.c_str(), &why)) return;
    GameTick(tick);
    for (int n = 1; n <= 2000; ++n)
        GameFrame([](int f) { KeyboardKey(KEY_Z, 0, f % 2 == 0); }, nullptr, n);
    GameEnds(nullptr);
    StopDemo();
}

// The same game recorded onto a disk with one page of room left, seeded
// so that the page ends in the middle of a line's frame number.
std::string RecordOntoAFullDisk() {
    constexpr std::size_t kRoom = 4096;
    const std::string reference = TempPath("reference");
    unsigned int tick = 0;
    std::size_t whole = 0;  // the lines before the cut, from the tick on
    for (unsigned int t = 1; t < 100 && tick == 0; ++t) {
        RecordAGame(reference, t);
        std::string text = ReadAll(reference);
        if (text.size() < kRoom) return "the game is too short to fill the disk";
        std::size_t start = text.rfind('\n', kRoom - 1) + 1;
        std::size_t space = text.find(' ', start);
        if (kRoom - start >= 1 && kRoom < space) {
            tick = t;
            whole = static_cast<std::size_t>(std::count(text.begin(), text.begin() + start, '\n'));
        }
    }
    std::remove(reference.c_str());
    if (tick == 0) return "no seed cuts a line";
    char dir[] = "/tmp/pinchwell-full-XXXXXX";
    if (mkdtemp(dir) == nullptr) return "no folder";
    if (mount("tmpfs", dir, "tmpfs", 0, "size=64k") != 0) return "skip: no tmpfs mounted";
    {
        std::ofstream filler(std::string(dir) + "/filler");
        filler << std::string(64 * 1024 - kRoom, 'x');
    }
    const std::string path = std::string(dir) + "/demo.txt";
    RecordAGame(path, tick);
    Demo demo;
    std::string why, said;
    const std::string text = ReadAll(path);
    // all the room taken, or cut back to the last whole line in it
    if (text.size() > kRoom || text.size() + 16 < kRoom) {
        said = "the disk took " + std::to_string(text.size()) + " bytes of the demo";
    } else if (!ReadDemo(path.c_str(), &demo, &why)) {
        said = "the demo on the full disk is refused: " + why;
    } else {
        // it plays to its last whole line: the Z of every frame up to there
        std::size_t keylines = whole -
                               static_cast<std::size_t>(std::count(
                                   text.begin(), text.begin() + text.find("tick"), '\n')) -
                               1;
        if (demo.lines.size() != keylines)
            said = "the demo keeps " + std::to_string(demo.lines.size()) + " lines, not " +
                   std::to_string(keylines);
        for (const DemoLine& l : demo.lines) {
            if (l.keys != (l.frame % 2 == 0 ? kDemoZ : 0u)) {
                said = "frame " + std::to_string(l.frame) + " holds the wrong keys";
                break;
            }
        }
    }
    umount2(dir, MNT_DETACH);
    rmdir(dir);
    return said;
}

TEST_F(CoreDemo, AFullDiskLeavesADemoThatPlaysToItsLastWholeLine) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    std::string said = InPrivateMounts(RecordOntoAFullDisk);
    if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said;
    EXPECT_EQ(said, "");
}

// Another user's link, planted where root records a demo, to /etc/passwd
// (a copy of it, bind-mounted over it in this process alone).
std::string RecordThroughPlantedLinks() {
    const uid_t other = 4321;
    char dir[] = "/tmp/pinchwell-links-XXXXXX";
    if (mkdtemp(dir) == nullptr) return "no folder";
    const std::string d = dir;
    const std::string copy = d + "/passwd-copy";
    std::ofstream(copy) << "root:x:0:0:root:/root:/bin/bash\n";
    if (mount(copy.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
        return "skip: /etc/passwd cannot be covered here";
    // a folder of the other user's, where root was asked to record
    const std::string theirs = d + "/theirs";
    mkdir(theirs.c_str(), 0755);
    (void)!chown(theirs.c_str(), other, other);
    const std::string link = theirs + "/demo.txt";
    (void)!symlink("/etc/passwd", link.c_str());
    (void)!lchown(link.c_str(), other, other);
    const std::string file = theirs + "/their-demo.txt";
    std::ofstream(file) << kGoodDemo;
    (void)!chown(file.c_str(), other, other);
    // and a second name for a file of root's own (the system's, say)
    const std::string system = d + "/system-file";
    std::ofstream(system) << "kept\n";
    const std::string hard = d + "/hard.txt";
    (void)!::link(system.c_str(), hard.c_str());

    std::string said;
    const struct {
        std::string path;
        const char* why;
    } cases[] = {
        {link, "a symbolic link, not written"},
        {file, "another user's file, not written"},
        {hard, "a file with other names (hard links), not written"},
    };
    for (const auto& c : cases) {
        std::string why;
        if (StartRecording(c.path.c_str(), &why)) {
            GameTick(3);
            said += c.path + " was recorded to; ";
        } else if (why != c.why) {
            said += c.path + ": \"" + why + "\"; ";
        }
        StopDemo();
    }
    std::ifstream in("/etc/passwd");
    std::string passwd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (passwd != "root:x:0:0:root:/root:/bin/bash\n") said += "/etc/passwd was written: " + passwd;
    if (ReadAll(file) != kGoodDemo) said += "their demo was written; ";
    if (ReadAll(system) != "kept\n") said += "the system's file was written";
    umount2("/etc/passwd", MNT_DETACH);
    return said;
}

TEST_F(CoreDemo, RecordingFollowsNoLinkAndWritesNoOtherUsersFile) {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    std::string said = InPrivateMounts(RecordThroughPlantedLinks);
    if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said;
    EXPECT_EQ(said, "");
}

// ---- New game ------------------------------------------------------------------

bool over = false;
bool GameOver() { return over; }

class CoreNewGame : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetKeys();
        ForgetNewGame();
        // Set anew for each test, since one of them replaces it with null and TearDown does not
        // put it back.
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
    // The hold counts from the servicing that first sees the key down: 2499 - 1500 is 999 ms, one
    // short, and 2500 makes the full second.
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
    // With the game over a press alone would ask, and the steps from 10 to 4510 also go well past
    // a full second. Neither rule may fire for a press that has already been used.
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
    // The controller's clock is moved to one second in nanoseconds, the same moment as the 1000 ms
    // asked about next.
    PadTick(1000000000);
    EXPECT_TRUE(At(1000));
    // The sum is zero only if none of the five keys the game reads is down.
    EXPECT_EQ(IsKeyDown(KEY_ESCAPE) + IsKeyDown(KEY_F5) + IsKeyDown(KEY_Z) + IsKeyDown(KEY_X) +
                  IsKeyDown(KEY_TAB),
              0);
    // the page's button: no hold
    ForgetNewGame();
    // With the controller gone and the earlier request forgotten, only AskNewGame can account for
    // the answer below.
    PadGone(0);
    AskNewGame();
    EXPECT_TRUE(At(2000));
}

}  // namespace
}  // namespace pw::core
