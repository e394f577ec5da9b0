// The game's rules called directly, on the recording platform, with the
// program-wide records set up by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game.h"
#include "core.h"
#include "recording.h"

namespace {

// Captures what the game asks of the platform while a test runs.
class Recorder {
public:
    explicit Recorder(pw::rec::Options options = {}) {
        log_ = open_memstream(&text_, &size_);
        options.log = log_;
        pw::rec::Configure(options);
    }
    ~Recorder() {
        if (log_) std::fclose(log_);
        std::free(text_);
    }
    std::string Text() {
        std::fflush(log_);
        return std::string(text_, size_);
    }
    int Count(const std::string& line) {
        std::string t = Text();
        int n = 0;
        for (std::size_t p = t.find(line); p != std::string::npos; p = t.find(line, p + 1)) ++n;
        return n;
    }

private:
    std::FILE* log_ = nullptr;
    char* text_ = nullptr;
    std::size_t size_ = 0;
};

void PlaceBall(int i, double x, double y, int big) {
    Ball& b = ball[i];
    b = Ball{};
    b.x = x;
    b.y = y;
    b.w = b.h = big ? 80 : 64;
    b.weight = big ? 40 : 10;
    b.kind = big;
}

// Every ball far away from the crane, nothing held.
void ClearCabinet() {
    for (int i = 0; i < 20; i++) {
        PlaceBall(i, 2000 + 100 * i, 2000, i % 2);
        prevhold[i] = 0;
    }
}

TEST(Random, IsTheCabinetsLinearCongruentialGenerator) {
    SeedRandom(1);
    int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(GetRandom(), e);
    // the state wraps at 32 bits and results stay in 0..32767
    SeedRandom(0xffffffffu);
    for (int i = 0; i < 1000; i++) {
        int r = GetRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
    SeedRandom(0xffffffffu);
    EXPECT_EQ(GetRandom(), static_cast<int>(((0xffffffffu * 214013u + 2531011u) >> 16) & 0x7fff));
}

// Crane positions against a ball at (300, 300): the ball is held only while
// strictly inside the grab box, x 8..116 and y 370..470 from the crane.
TEST(CatchCheck, HoldsOnlyBallsStrictlyInsideTheGrabBox) {
    struct Case {
        int big;
        int cx, cy;
        int inside;
    } cases[] = {
        // small (64): cx from x-51 to x-9, cy from y-405 to y-371
        {0, 249, -105, 1},
        {0, 291, -71, 1},
        {0, 270, -90, 1},
        {0, 248, -90, 0},  // right edge on the box edge
        {0, 292, -90, 0},  // left edge on the box edge: x == cx + 8
        {0, 270, -106, 0},
        {0, 270, -70, 0},
        // big (80): cx from x-35 to x-9, cy from y-389 to y-371
        {1, 265, -89, 1},
        {1, 291, -71, 1},
        {1, 264, -80, 0},
        {1, 292, -80, 0},
        {1, 280, -90, 0},
        {1, 280, -70, 0},
    };
    for (const auto& c : cases) {
        Recorder rec;
        ClearCabinet();
        PlaceBall(3, 300, 300, c.big);
        CatchCheck(c.cx, c.cy);
        EXPECT_EQ(ball[3].catchflag, c.inside) << c.big << " " << c.cx << " " << c.cy;
        EXPECT_EQ(ball[3].holdflag, c.inside) << c.big << " " << c.cx << " " << c.cy;
    }
    // the box reaches no lower than row 471: lowering all the way grabs
    // nothing of what was scattered
    ClearCabinet();
    for (int i = 0; i < 20; i++) PlaceBall(i, 215 + 18 * i, 340, i % 2);
    for (int cx = 150; cx < 600; cx++) CatchCheck(cx, 1);
    for (int i = 0; i < 20; i++) EXPECT_EQ(ball[i].holdflag, 0) << i;
}

TEST(CatchCheck, GripSoundsOncePerBallAndHoldIsNeverForgotten) {
    Recorder rec;
    ClearCabinet();
    PlaceBall(4, 300, 300, 0);
    PlaceBall(9, 310, 310, 0);
    CatchCheck(270, -90);  // both inside
    CatchCheck(270, -90);
    CatchCheck(0, -320);  // both outside now
    CatchCheck(270, -90);
    EXPECT_EQ(rec.Count("PlayEffectFile \"./Data/cat1a.mp3\" 1"), 2);
    CatchCheck(0, -320);
    EXPECT_EQ(ball[4].catchflag, 0);
    EXPECT_EQ(ball[4].holdflag, 1);
}

TEST(Balls, SortPutsRecordsOneToNineteenLightFirstAndLeavesRecordZero) {
    Recorder rec;
    for (unsigned seed : {0u, 1u, 42u, 123456789u, 4000000000u}) {
        SeedRandom(seed);
        InitBalls();
        Ball first = ball[0];
        int big = 0;
        for (int i = 1; i < 20; i++) big += ball[i].kind;
        SortBalls();
        EXPECT_EQ(ball[0].x, first.x);
        EXPECT_EQ(ball[0].weight, first.weight);
        for (int i = 1; i < 20; i++) {
            if (i > 1) {
                EXPECT_LE(ball[i - 1].weight, ball[i].weight) << seed << " " << i;
            }
            EXPECT_EQ(ball[i].kind, i >= 20 - big ? 1 : 0) << seed << " " << i;
        }
    }
}

TEST(Balls, ScatterDrawsPositionSizeAndFaceInThatOrder) {
    Recorder rec;
    SeedRandom(5);
    InitBalls();
    SeedRandom(5);
    for (int i = 0; i < 20; i++) {
        int x = GetRandom() % 360 + 215;
        int y = GetRandom() % 139 + 202;
        int big = GetRandom() % 2;
        int face = GetRandom() % 2;
        EXPECT_EQ(ball[i].x, x);
        EXPECT_EQ(ball[i].y, y);
        EXPECT_EQ(ball[i].w, big ? 80 : 64);
        EXPECT_EQ(ball[i].liftswing, big ? 2.0 : 15.0);
        EXPECT_EQ(ball[i].carryswing, big ? 6.0 : 20.0);
        EXPECT_EQ(ball[i].face, face);
        EXPECT_GE(ball[i].x, 215);
        EXPECT_LE(ball[i].x, 574);
        EXPECT_GE(ball[i].y, 202);
        EXPECT_LE(ball[i].y, 340);
    }
}

TEST(Balls, AGrabbedBallShowsItsFaceAndTheLeftoverReadout) {
    Recorder rec;
    ClearCabinet();
    PlaceBall(0, 300.75, 250.5, 1);
    ball[0].holdflag = 1;
    ball[0].face = 1;
    PlaceBall(1, 400.25, 260.9, 0);
    scroll = 0;
    DrawBalls();
    EXPECT_EQ(ballrow[0], 256);
    EXPECT_EQ(ballrow[1], 0);
    std::string t = rec.Text();
    EXPECT_NE(t.find("DrawTextFormat 0 40 ffffff \"2=1\"\nDrawImageRect 300 250 0 256 80 80"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("DrawImageRect 400 260 192 0 64 64"), std::string::npos) << t;
    scroll = 480;  // truncated toward zero: 250.5 - 480 = -229.5 gives -229
    DrawBalls();
    scroll = 0;
    EXPECT_NE(rec.Text().find("DrawImageRect 300 -229 0 256 80 80"), std::string::npos);
}

unsigned HoldF5(long long) { return pw::core::kDemoF5; }

TEST(Coins, ACoinAtNinetyNineCreditsIsTakenButTheCreditStays) {
    pw::rec::Options o;
    o.keysource = HoldF5;
    Recorder rec(o);
    ProcessWindowMessages();
    credit = 99;
    coin = 2;
    prevf5 = 0;
    int mesflag = 1;
    CoinInput(&mesflag);
    EXPECT_EQ(credit, 99);
    EXPECT_EQ(coin, 1);
    EXPECT_EQ(mesflag, 0);
    EXPECT_EQ(prevf5, 1);
    // more than 99 (won back) draws the tens cell from beyond the nine
    credit = 123;
    DrawCredit();
    EXPECT_NE(rec.Text().find("DrawImageRect 564 422 384 0 32 32"), std::string::npos);
    EXPECT_NE(rec.Text().find("DrawImageRect 596 422 96 0 32 32"), std::string::npos);
    credit = 0;
    coin = 3;
    prevf5 = 0;
}

TEST(Text, CodePage932DecodesToUtf8) {
    char out[256];
    struct Case {
        const char* in;
        const char* utf8;
    } cases[] = {
        {"\x83\x66\x81\x5b\x83\x5e\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86", "データ読み込み中"},
        {"./Data/\x83\x47\x83\x89\x81\x5b"
         "4.wav",
         "./Data/エラー4.wav"},
        {"\x8f\xac\x82\xb3\x82\xa2\x83\x7b\x81\x5b\x83\x8b=1000\x81\x7e"
         "3",
         "小さいボール=1000×3"},
        {"Press F5 Key !!", "Press F5 Key !!"},
        {"a\xa0z", "a\xef\xbf\xbdz"},  // not a character of the code page
        {"\x83", "\xef\xbf\xbd"},      // a lead byte cut off at the end
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(pw::core::DecodeCp932(c.in, out, sizeof out));
        EXPECT_STREQ(out, c.utf8);
    }
    char tiny[4];
    EXPECT_FALSE(pw::core::DecodeCp932("Score=1", tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "Sco");
}

TEST(KeyScript, ReadsFramesAndKeySets) {
    std::vector<pw::core::DemoLine> keys;
    std::string error;
    ASSERT_TRUE(
        pw::rec::ParseKeyScript("# a play\n\n1 F5\n3 Z,X\r\n9 -\n9 Tab,Escape\n", &keys, &error))
        << error;
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].frame, 1);
    EXPECT_EQ(keys[0].keys, pw::core::kDemoF5);
    EXPECT_EQ(keys[1].keys, pw::core::kDemoZ | pw::core::kDemoX);
    EXPECT_EQ(keys[2].keys, 0u);
    EXPECT_EQ(keys[3].keys, pw::core::kDemoTab | pw::core::kDemoEscape);
    for (const char* bad : {"5\n", "x Z\n", "3 Z\n2 X\n", "1 Q\n", "1 Z,\n", "0 Z\n", "1 Z X\n"}) {
        EXPECT_FALSE(pw::rec::ParseKeyScript(bad, &keys, &error)) << bad;
        EXPECT_NE(error.find("line"), std::string::npos);
    }
}

}  // namespace
