// Whole runs of the game on the recording platform, through pinchwell-replay:
// golden logs, and the rules of coins, hints, plays and the result read off
// the log frame by frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "replay_support.h"

namespace {

const std::string kReplays = std::string(PW_SOURCE_DIR) + "/tests/replays/";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A readable diff of the golden log against what the tool printed.
std::string Diff(const std::string& golden, const std::string& actual) {
    std::string path = "/tmp/pinchwell-actual-" + std::to_string(getpid()) + ".log";
    std::ofstream(path) << actual;
    std::string command = "diff -u '" + golden + "' '" + path + "' | head -60";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    std::remove(path.c_str());
    return out;
}

// Each tests/replays/NAME.args holds the tool's arguments (and NAME.keys, if
// present, its key script); NAME.log is the expected log. Regenerate with
// tests/replays/regenerate.sh and review the diff.
class GoldenLog : public testing::TestWithParam<const char*> {};

TEST_P(GoldenLog, MatchesTheToolsOutput) {
    std::string name = GetParam();
    std::string args = ReadFile(kReplays + name + ".args");
    while (!args.empty() && (args.back() == '\n' || args.back() == ' ')) args.pop_back();
    std::string keys = ReadFile(kReplays + name + ".keys");
    ReplayRun run = RunReplay(args, keys);
    std::string actual;
    for (const auto& l : run.lines) actual += l + "\n";
    std::string golden = kReplays + name + ".log";
    std::string expected = ReadFile(golden);
    ASSERT_FALSE(expected.empty()) << golden << " is missing";
    EXPECT_TRUE(actual == expected) << Diff(golden, actual);
}

INSTANTIATE_TEST_SUITE_P(Replays, GoldenLog,
                         testing::Values("startup", "seeded-scatter", "images-missing",
                                         "init-fails", "coins-and-prompt"));

// Key scripts written inline: {frame, keys}.
std::string Keys(std::initializer_list<std::pair<int, const char*>> lines) {
    std::string s;
    for (const auto& l : lines) s += std::to_string(l.first) + " " + l.second + "\n";
    return s;
}

const char* kPocket[] = {
    "DrawTextFormat 0 0 ffffff \"こづかい=000円\"", "DrawTextFormat 0 0 ffffff \"こづかい=100円\"",
    "DrawTextFormat 0 0 ffffff \"こづかい=200円\"", "DrawTextFormat 0 0 ffffff \"こづかい=300円\""};
const std::string kCoinSound = "PlayEffectFile \"./Data/sei_ge_coin_watasu03.mp3\" 1";
const std::string kErrorSound = "PlayEffectFile \"./Data/エラー4.wav\" 1";
const std::string kGrabSound = "PlayEffectFile \"./Data/cat1a.mp3\" 1";
const std::string kWinSound = "PlayEffectFile \"./Data/ta_ge_quiz_yes01.mp3\" 1";
const std::string kLoseSound = "PlayEffectFile \"./Data/Huseikai01-1.wav\" 1";
const std::string kPrompt = "DrawText 250 240 \"Press F5 Key !!\" ffffff 0";
const std::string kZHint = "DrawImageRect 249 418 640 0 64 48 0 1 0";
const std::string kXHint = "DrawImageRect 391 409 702 0 50 60 0 1 0";

std::string CreditCell(int x, int digit) {
    return "DrawImageRect " + std::to_string(x) + " 422 " + std::to_string(digit * 32) +
           " 0 32 32 1 1 0";
}

std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

TEST(Loop, EachFrameDrawsInTheCabinetsOrder) {
    ReplayRun run = RunReplay("--frames 1");
    ASSERT_EQ(run.frames.size(), 1u);
    const auto& f = run.Frame(1);
    ASSERT_EQ(f.size(), 28u);
    EXPECT_EQ(f[0], "ClearBackBuffer");
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(f[i].substr(0, 14), "DrawImageRect ") << i;
    EXPECT_EQ(f[21], "DrawImageRect 0 -320 0 0 128 480 2 1 0");  // the crane
    EXPECT_EQ(f[22], "DrawImageRect 0 0 0 0 640 480 0 1 0");     // the cabinet over it
    EXPECT_EQ(f[23], CreditCell(564, 0));
    EXPECT_EQ(f[24], CreditCell(596, 0));
    EXPECT_EQ(f[25], "DrawTextFormat 500 0 ffffff \"Score=00000000\"");
    EXPECT_EQ(f[26], kPocket[3]);
    EXPECT_EQ(f[27], "FlipScreen");
    EXPECT_EQ(run.shutdown, std::vector<std::string>{"PlatformEnd"});
}

TEST(Loop, EndsOnEscapeOrWhenTheWindowCloses) {
    struct Case {
        const char* args;
        std::string keys;
        std::size_t frames;
    } cases[] = {
        {"--frames 600", Keys({{4, "Escape"}}), 3},  // Escape at the top of frame 4
        {"--frames 600", Keys({{2, "F5"}, {3, "Z,Escape"}}), 2},
        {"--frames 7", "", 7},  // closed before frame 8
        {"--frames 0", "", 0},
    };
    for (const auto& c : cases) {
        ReplayRun run = RunReplay(c.args, c.keys);
        EXPECT_EQ(run.status, 0) << c.args << " " << c.keys;
        EXPECT_EQ(run.frames.size(), c.frames) << c.args << " " << c.keys;
        EXPECT_EQ(run.shutdown, std::vector<std::string>{"PlatformEnd"});
    }
}

// A demo (pinchwell --record) carries its seed and its end: replayed, it
// runs with that tick and stops where the game ended, unless told
// otherwise; cut short, it stops after its last line's frame.
TEST(Loop, ADemoGivesItsTickAndItsEnd) {
    const std::string keys = "3 F5\n4 -\n30 Z\n";
    const std::string demo = "tick 4321\n" + keys + "50 Escape\n";
    const struct {
        const char* args;
        std::string script;
        const char* same;  // the run it must equal, with the plain keys
        std::size_t frames;
    } cases[] = {
        {"", demo, "--tick 4321 --frames 49", 49},
        {"--tick 1", demo, "--tick 1 --frames 49", 49},
        {"--frames 10", demo, "--tick 4321 --frames 10", 10},
        {"", "tick 4321\n" + keys, "--tick 4321 --frames 30", 30},
    };
    for (const auto& c : cases) {
        ReplayRun run = RunReplay(c.args, c.script);
        ReplayRun same = RunReplay(c.same, keys);
        EXPECT_EQ(run.status, 0) << c.args;
        EXPECT_EQ(run.frames.size(), c.frames) << c.args;
        EXPECT_TRUE(run.lines == same.lines) << c.args << " against " << c.same;
        EXPECT_EQ(run.shutdown, std::vector<std::string>{"PlatformEnd"});
    }
    EXPECT_NE(RunReplay("", demo).lines, RunReplay("--tick 4322 --frames 49", keys).lines)
        << "the tick seeds the scatter";
}

TEST(Loop, AFailedStartLoadsNothingAndReturnsMinusOne) {
    ReplayRun run = RunReplay("--init-fails");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{"ChangeWindowMode 1", "SetScreenMode 640 480 32 60",
                                        "SetTitleText \"Pinchwell ver0.8a\"", "PlatformInit"}));
}

TEST(Loop, RunsOnWithEveryPictureMissing) {
    ReplayRun run =
        RunReplay("--images-missing --frames 30", Keys({{2, "F5"}, {3, "Z"}, {5, "X"}}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.frames.size(), 30u);
    // the draws still happen, with handle -1, and the texts still show
    EXPECT_TRUE(run.FrameHas(30, "DrawImageRect 0 0 0 0 640 480 -1 1 0"));
    EXPECT_TRUE(run.FrameHas(30, kPocket[2]));
}

TEST(Coins, ThreeCoinsThreeCreditsThenOnlyTheErrorSound) {
    ReplayRun run = RunReplay(
        "--frames 12",
        Keys({{2, "F5"}, {3, "-"}, {4, "F5"}, {5, "-"}, {6, "F5"}, {7, "-"}, {8, "F5"}, {9, "-"}}));
    EXPECT_EQ(run.FramesWith(kCoinSound), (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(run.FramesWith(kErrorSound), (std::vector<int>{8}));
    // the coin shows in the digits and the pocket on the frame it drops
    EXPECT_TRUE(run.FrameHas(2, CreditCell(596, 1)));
    EXPECT_TRUE(run.FrameHas(2, kPocket[2]));
    EXPECT_TRUE(run.FrameHas(6, CreditCell(596, 3)));
    EXPECT_TRUE(run.FrameHas(12, CreditCell(596, 3)));
    EXPECT_TRUE(run.FrameHas(12, kPocket[0]));
}

TEST(Coins, HoldingF5DropsOneCoin) {
    ReplayRun run = RunReplay("--frames 60", Keys({{2, "F5"}, {50, "-"}}));
    EXPECT_EQ(run.FramesWith(kCoinSound), (std::vector<int>{2}));
    EXPECT_TRUE(run.FrameHas(60, kPocket[2]));
}

TEST(Prompt, ShowsAfterZWithoutACreditUntilACoinDrops) {
    ReplayRun run = RunReplay("--frames 30", Keys({{10, "Z"}, {13, "-"}, {20, "F5"}}));
    // Z held on frame 10 counts from frame 11, when it was already held before
    EXPECT_EQ(run.FramesWith(kPrompt), Range(11, 19));
    // and the crane never moved
    int x, y, pic;
    ASSERT_TRUE(CraneInFrame(run.Frame(30), &x, &y, &pic));
    EXPECT_EQ(x, 0);
}

TEST(Hints, BlinkThirtyOneFramesOnThirtyOffAndFollowTheKeys) {
    ReplayRun run =
        RunReplay("--frames 260",
                  Keys({{1, "F5"}, {2, "-"}, {150, "Z"}, {151, "-"}, {200, "X"}, {201, "-"}}));
    // the coin drops on frame 1 and the hint count starts at once
    std::vector<int> on = Range(31, 61);
    auto second = Range(92, 122);
    on.insert(on.end(), second.begin(), second.end());
    EXPECT_EQ(run.FramesWith(kZHint), on);
    // Z on frame 150 (count 28) switches to the X hint, lit from count 31
    auto xon = run.FramesWith(kXHint);
    EXPECT_EQ(xon, Range(153, 183));
    // X switches the hints off
    for (int f : xon) EXPECT_LT(f, 200);
}

TEST(Hints, NeitherShowNorCountWithoutACredit) {
    ReplayRun run = RunReplay("--frames 120", Keys({{5, "Z"}, {50, "X"}, {60, "-"}, {100, "F5"}}));
    EXPECT_TRUE(run.FramesWith(kZHint).empty());  // count starts only at 100
    run = RunReplay("--frames 131", Keys({{5, "Z"}, {50, "X"}, {60, "-"}, {100, "F5"}}));
    EXPECT_EQ(run.FramesWith(kZHint), Range(130, 131));
}

// A play that grabs nothing: the crane lowered by one pixel at x = 1.
TEST(Play, ALosingPlayCostsACreditAfterClosingAndReleasingOver76FramesEach) {
    ReplayRun run = RunReplay("--frames 170",
                              Keys({{1, "F5"}, {2, "-"}, {3, "Z"}, {4, "-"}, {6, "X"}, {7, "-"}}));
    // X let go on frame 7 closes the claw from that frame: 76 frames, the
    // last (82) also lifts, carries and starts the release; the release ends
    // 76 frames later
    EXPECT_EQ(run.FramesWith(kLoseSound), (std::vector<int>{157}));
    EXPECT_TRUE(run.FramesWith(kWinSound).empty());
    EXPECT_TRUE(run.FrameHas(157, CreditCell(596, 1)));
    EXPECT_TRUE(run.FrameHas(158, CreditCell(596, 0)));
    // pictures shown (each frame shows the end of the previous one)
    int x, y, pic;
    ASSERT_TRUE(CraneInFrame(run.Frame(7), &x, &y, &pic));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, -319);
    std::vector<int> five;
    for (int f = 1; f <= 170; ++f) {
        ASSERT_TRUE(CraneInFrame(run.Frame(f), &x, &y, &pic));
        if (pic == 5) five.push_back(f);
        if (f >= 83) {
            EXPECT_EQ(x, 20) << f;
            EXPECT_EQ(y, -320) << f;
        }
    }
    EXPECT_EQ(five, (std::vector<int>{82}));
    ASSERT_TRUE(CraneInFrame(run.Frame(22), &x, &y, &pic));
    EXPECT_EQ(pic, 1);  // closing count 15 at the end of frame 21
}

// With --tick 0, a small and a big ball lie where the crane moved 190 pixels
// and lowered to -160 takes both.
const std::string kWinKeys =
    Keys({{1, "F5"}, {5, "-"}, {10, "Z"}, {200, "-"}, {210, "X"}, {370, "-"}});

struct BallLine {
    int index, w, kind, face, catchflag, getflag, holdflag;
    double x, y;
};

bool ReadBall(const std::string& line, BallLine* b) {
    return std::sscanf(line.c_str(), "ball %d %lf %lf %d %d %d %d %d %d", &b->index, &b->x, &b->y,
                       &b->w, &b->kind, &b->face, &b->catchflag, &b->getflag, &b->holdflag) == 9;
}

std::vector<BallLine> BallsAfter(const ReplayRun& run, int frame) {
    std::vector<BallLine> out;
    for (const auto& l : run.Frame(frame)) {
        BallLine b;
        if (ReadBall(l, &b)) out.push_back(b);
    }
    return out;
}

TEST(Play, AWinningPlayPaysOneCreditPerDeliveredBall) {
    ReplayRun run = RunReplay("--tick 0 --frames 1000 --balls", kWinKeys);
    ASSERT_EQ(run.frames.size(), 1000u);
    // both balls grip on the frame the claw has closed (76 frames from 370)
    EXPECT_EQ(run.FramesWith(kGrabSound), (std::vector<int>{445}));
    int grabs = 0;
    for (const auto& l : run.Frame(445)) grabs += l == kGrabSound;
    EXPECT_EQ(grabs, 2);
    auto wins = run.FramesWith(kWinSound);
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_TRUE(run.FramesWith(kLoseSound).empty());
    // one credit bought, two balls delivered: three, not four
    EXPECT_TRUE(run.FrameHas(1000, CreditCell(596, 3)));
    auto balls = BallsAfter(run, 1000);
    ASSERT_EQ(balls.size(), 20u);
    int delivered = 0;
    for (const auto& b : balls) {
        if (b.getflag) {
            ++delivered;
            EXPECT_EQ(b.y, 748);
            EXPECT_LE(b.x, 215);
            EXPECT_EQ(b.holdflag, 1);
            EXPECT_EQ(b.catchflag, 0);
        }
    }
    EXPECT_EQ(delivered, 2);
    // the release lasted 76 frames, the claw opening from picture 5 to 0
    int x, y, pic;
    ASSERT_TRUE(CraneInFrame(run.Frame(wins[0] - 76), &x, &y, &pic));
    EXPECT_EQ(pic, 5);
    EXPECT_EQ(x, 21);
    ASSERT_TRUE(CraneInFrame(run.Frame(wins[0] - 75), &x, &y, &pic));
    EXPECT_EQ(pic, 5);
    EXPECT_EQ(x, 20);
    ASSERT_TRUE(CraneInFrame(run.Frame(wins[0] - 74), &x, &y, &pic));
    EXPECT_EQ(pic, 4);
    ASSERT_TRUE(CraneInFrame(run.Frame(wins[0]), &x, &y, &pic));
    EXPECT_EQ(pic, 0);
}

// Plays that win nothing, started at frame `from`, one every 200 frames.
std::string LosingPlays(int from, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        int f = from + 200 * i;
        s += std::to_string(f) + " Z\n" + std::to_string(f + 1) + " -\n" + std::to_string(f + 3) +
             " X\n" + std::to_string(f + 4) + " -\n";
    }
    return s;
}

TEST(Result, RunsOutThenRollsCountsAndScrollsBack) {
    // win two balls with the first coin, then spend the two credits that
    // came back and the two coins left
    std::string keys = kWinKeys + "1000 F5\n1001 -\n1002 F5\n1003 -\n" + LosingPlays(1010, 5);
    ReplayRun run = RunReplay("--tick 0 --frames 3200 --balls", keys);
    auto losses = run.FramesWith(kLoseSound);
    ASSERT_EQ(losses.size(), 5u);
    const int end = losses.back();  // the last play ends and scrolling begins

    // the balls delivered in the first play stay in the chute through every
    // later carry
    for (int f = 1000; f <= end; ++f)
        for (const auto& b : BallsAfter(run, f))
            if (b.getflag) {
                EXPECT_EQ(b.y, 748) << "frame " << f << " ball " << b.index;
            }

    auto bg = [&](int f) {
        for (const auto& l : run.Frame(f)) {
            int sy;
            if (std::sscanf(l.c_str(), "DrawImageRect 0 0 0 %d 640 480 0 1 %*d", &sy) == 1)
                return sy;
        }
        return -1;
    };
    // scrolling down on 161 frames, the last only holding it at 480; each
    // frame shows the last frame's scroll
    EXPECT_EQ(bg(end), 0);
    EXPECT_EQ(bg(end + 1), 3);
    EXPECT_EQ(bg(end + 159), 477);
    EXPECT_EQ(bg(end + 160), 480);

    // the panel: its first frame is the scroll's last
    auto boxes = run.FramesWith("DrawFilledBox ");
    ASSERT_FALSE(boxes.empty());
    const int panel = boxes.front();
    EXPECT_EQ(panel, end + 160);
    EXPECT_TRUE(run.FrameHas(panel, "DrawFilledBox 317 239 320 240 000000 1"));
    EXPECT_TRUE(run.FrameHas(panel + 158, "DrawFilledBox 195 155 449 314 000000 1"));
    EXPECT_FALSE(run.FrameHas(panel + 157, "DrawFilledBox 195 155 449 314 000000 1"));
    // rolling from the 160th panel frame for 180 frames, counts at 0
    auto lines = run.FramesWith("DrawTextFormat 205 215 ffffff \"Score=");
    ASSERT_EQ(lines.front(), panel + 159);
    const std::string zeroSmall = "DrawTextFormat 205 175 ffffff \"小さいボール=1000×0\"";
    const std::string twoSmall = "DrawTextFormat 205 175 ffffff \"小さいボール=1000×2\"";
    const std::string finalScore = "DrawTextFormat 205 215 ffffff \"Score=00002000\"";
    EXPECT_TRUE(run.FrameHas(panel + 338, zeroSmall));
    EXPECT_EQ(run.FramesWith(twoSmall), Range(panel + 339, panel + 638));
    EXPECT_EQ(run.FramesWith(finalScore), Range(panel + 339, panel + 638));
    EXPECT_TRUE(
        run.FrameHas(panel + 400, "DrawTextFormat 205 195 ffffff \"大きいボール=10000×0\""));
    // the 301st frame shows zeros and starts the scroll up
    EXPECT_TRUE(run.FrameHas(panel + 639, zeroSmall));
    EXPECT_TRUE(run.FrameHas(panel + 639, "DrawTextFormat 205 215 ffffff \"Score=00000000\""));
    EXPECT_EQ(boxes.back(), panel + 639);
    EXPECT_EQ(bg(panel + 640), 477);
    EXPECT_EQ(bg(panel + 798), 3);
    EXPECT_EQ(bg(panel + 799), 0);
    // the last score stays in the corner from the panel's last frame on
    EXPECT_FALSE(run.FrameHas(panel + 638, "DrawTextFormat 500 0 ffffff \"Score=00002000\""));
    EXPECT_TRUE(run.FrameHas(panel + 639, "DrawTextFormat 500 0 ffffff \"Score=00002000\""));
    EXPECT_TRUE(run.FrameHas(3200, "DrawTextFormat 500 0 ffffff \"Score=00002000\""));
}

TEST(Result, AfterwardsF5OnlySoundsTheErrorAndZOnlyPrompts) {
    std::string keys = "1 F5\n2 -\n3 F5\n4 -\n5 F5\n6 -\n" + LosingPlays(10, 3);
    // three plays end near 560; the result takes 161 + 800 frames more
    keys += "1700 F5\n1701 -\n1710 Z\n1720 -\n";
    ReplayRun run = RunReplay("--tick 7 --frames 1760", keys);
    ASSERT_EQ(run.FramesWith(kLoseSound).size(), 3u);
    EXPECT_EQ(run.FramesWith(kErrorSound), (std::vector<int>{1700}));
    EXPECT_EQ(run.FramesWith(kPrompt).front(), 1711);
    EXPECT_TRUE(run.FrameHas(1760, kPrompt));
    EXPECT_TRUE(run.FrameHas(1760, "DrawTextFormat 500 0 ffffff \"Score=00000000\""));
    int x, y, pic;
    ASSERT_TRUE(CraneInFrame(run.Frame(1760), &x, &y, &pic));
    EXPECT_EQ(x, 20);
}

}  // namespace
