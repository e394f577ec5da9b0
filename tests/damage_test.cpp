// Drawing only what changed, checked against drawing everything: the core's
// damage path on a pretend system, with PINCHWELL_CHECK_DAMAGE on, so that
// every frame is also composed whole and the program stops at the first
// pixel the damage left wrong. The pretend system keeps a window of its own
// that it updates only where the damage says, as a real one does, and the
// tests compare that window with the whole picture scaled afresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "core.h"
#include "system.h"
#include "damage.h"
#include "frame.h"
#include "game.h"
#include "overlay.h"
#include "platform.h"
#include "recording.h"
#include "system.h"

namespace {

// Before any frame is composed: the core reads it once.
const int kCheckOn = setenv("PINCHWELL_CHECK_DAMAGE", "1", 1);

}  // namespace

namespace pw::core {

// ---- the pretend system --------------------------------------------------

namespace fake {

// The window: areaw x areah pixels, the picture at its largest whole scale
// (PictureRect), updated only as each frame's damage says.
struct Window {
    int areaw = 640, areah = 480;
    std::vector<std::uint32_t> pixels;
} window;
constexpr std::uint32_t kLost = 0xFF00FF;  // what a lost picture holds

long long composed = 0;  // frames ended (FlipScreen calls)
long long shown = 0;     // frames the system was asked to show
long long shownat = -1;  // the last one's number among those ended
Damage last;             // the last frame's damage, when shown
bool lastshown = false;  // the last frame ended was shown
int decoded = 0;         // pictures decoded since the window opened
unsigned keys = 0;       // pw::rec key bits held on the next servicing
unsigned held = 0;

// A new window size (a resize, or full screen): the picture is lost.
void Resize(int w, int h) {
    window.areaw = w;
    window.areah = h;
    window.pixels.assign(static_cast<std::size_t>(w) * h, kLost);
    ShowWholeNextFrame();
}

void Show(const Damage& d) {
    const Screen& s = TheScreen();
    const Rect place = PictureRect(window.areaw, window.areah, s.width, s.height);
    std::uint32_t* px = window.pixels.data();
    const int pitch = window.areaw * 4;
    if (d.whole) {
        ClearAround(px, pitch, window.areaw, window.areah, place);
        ShowScaled(s, px, pitch, place);
        return;
    }
    for (int i = 0; i < d.count; ++i) ShowScaledPart(s, px, pitch, place, d.rects[i]);
}

// The window as a whole frame would leave it.
std::vector<std::uint32_t> WholeWindow() {
    const Screen& s = TheScreen();
    const Rect place = PictureRect(window.areaw, window.areah, s.width, s.height);
    std::vector<std::uint32_t> out(window.pixels.size(), kLost);
    ClearAround(out.data(), window.areaw * 4, window.areaw, window.areah, place);
    ShowScaled(s, out.data(), window.areaw * 4, place);
    return out;
}

// Glyphs of an 8 x 16 cell, a pattern of their own for each code point, so
// that texts that differ draw differently.
bool RenderGlyph(char32_t code, GlyphMask* out) {
    out->left = static_cast<int>(code % 2);
    out->width = 8;
    out->height = 16;
    out->advance = 8;
    out->ink.assign(128, 0);
    std::uint32_t h = static_cast<std::uint32_t>(code) * 2654435761u;
    for (int i = 0; i < 128; ++i) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        out->ink[i] = (h & 7) < 3;
    }
    return code != U'~';  // one glyph the face lacks
}

}  // namespace fake

void ShowTitle(const char*) {}
bool HaveFont() { return true; }
bool RenderGlyph(char32_t code, GlyphMask* out) { return fake::RenderGlyph(code, out); }

// Pictures of the files' own sizes (read from the PNG header) with a
// pattern of every kind of pixel a draw treats apart: fully transparent,
// opaque, half transparent, and pure black for the pictures without alpha.
bool DecodePicture(const unsigned char* bytes, std::size_t size, Picture* out) {
    if (size < 24) return false;
    auto be32 = [&](std::size_t at) {
        return static_cast<int>(static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 |
                                bytes[at + 2] << 8 | bytes[at + 3]);
    };
    out->width = be32(16);
    out->height = be32(20);
    out->alpha = fake::decoded++ != 1;  // the digits leave their black out
    out->pixels.resize(static_cast<std::size_t>(out->width) * out->height);
    std::uint32_t h = 12345u + static_cast<std::uint32_t>(fake::decoded);
    for (std::uint32_t& p : out->pixels) {
        h = h * 1664525u + 1013904223u;
        std::uint32_t rgb = (h >> 8) & 0xFFFFFFu;
        std::uint32_t kind = h >> 29;
        std::uint32_t a = kind < 2 ? 0u : kind < 4 ? 255u : (h >> 1) & 0xFFu;
        if (!out->alpha) {
            a = 255;
            if (kind < 3) rgb = 0;
        }
        p = a << 24 | rgb;
    }
    return true;
}

bool SoundReady() { return false; }
int LoadEffect(const char*) { return -1; }
EffectState StateOfEffect(int) { return EffectState::kFailed; }
void FreeEffect(int) {}
int StartEffect(int, int) { return 0; }
void StopEffect() {}
int StartMusic(const char*, int) { return 0; }

// The rest of the system: a window that is always there and active, whose
// keys are fake::keys, and a clock that never waits.
void ReadyProcess() {}
bool HandedDemo(Handed*) { return false; }
void ReadyData() {}
bool OpenSystem() {
    fake::decoded = 0;
    fake::Resize(fake::window.areaw, fake::window.areah);
    return true;
}
void CloseSystem() {}
void PollEvents() {
    for (const GameKey& g : kGameKeys) {
        if ((fake::keys & g.bit) != (fake::held & g.bit))
            KeyboardKey(g.key, g.key, (fake::keys & g.bit) != 0);
    }
    fake::held = fake::keys;
}
bool WindowClosed() { return false; }
bool WindowActive() { return true; }
void WaitForChange() {}
bool ReadHeldKeys(bool*, int*, int) { return false; }
void PauseSound() {}
void ResumeSound() {}
void ShowFrame(const Damage& d) {
    ++fake::shown;
    fake::last = d;
    fake::shownat = fake::composed;
    fake::Show(d);
}
std::int64_t Now() { return 0; }
// the end of every frame: whether it was shown
void WaitUntil(std::int64_t) {
    fake::lastshown = fake::shownat == fake::composed;
    ++fake::composed;
}
unsigned int MachineTicks() { return 0; }

}  // namespace pw::core

using namespace pw::core;

namespace {

using pw::bench::Loop;

std::string Describe(const Damage& d) {
    std::string s = d.whole ? "whole:" : "";
    for (int i = 0; i < d.count; ++i) {
        const Rect& r = d.rects[i];
        s += " " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) +
             "x" + std::to_string(r.h);
    }
    return s;
}

// The window holds what a whole frame would show; at most a few wrong
// pixels are named.
void ExpectWindowWhole(const std::string& when) {
    std::vector<std::uint32_t> want = fake::WholeWindow();
    const std::vector<std::uint32_t>& got = fake::window.pixels;
    long wrong = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (++wrong <= 3) {
            ADD_FAILURE() << when << ": window pixel " << i % fake::window.areaw << ","
                          << i / fake::window.areaw << " is " << std::hex << got[i]
                          << ", a whole frame shows " << want[i];
        }
    }
    EXPECT_EQ(wrong, 0) << when;
}

// The rectangles lie within the screen, do not overlap and are at most
// kDamageRects.
void ExpectTidy(const Damage& d) {
    const Screen& s = TheScreen();
    ASSERT_LE(d.count, kDamageRects);
    for (int i = 0; i < d.count; ++i) {
        const Rect& a = d.rects[i];
        EXPECT_TRUE(a.w > 0 && a.h > 0 && a.x >= 0 && a.y >= 0 && a.x + a.w <= s.width &&
                    a.y + a.h <= s.height)
            << Describe(d);
        for (int j = i + 1; j < d.count; ++j) {
            const Rect& b = d.rects[j];
            bool apart =
                a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << Describe(d);
        }
    }
}

bool Covers(const Damage& d, int x, int y) {
    for (int i = 0; i < d.count; ++i) {
        const Rect& r = d.rects[i];
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
    }
    return false;
}

class Game : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(PW_SOURCE_DIR), 0);
        fake::window.areaw = 640;
        fake::window.areah = 480;
        fake::keys = fake::held = 0;
        pw::bench::ResetGameRecords();
        ASSERT_EQ(pw::bench::StartGame(&loop, 0), 0);
    }
    void TearDown() override {
        PlatformEnd();
        ForgetKeys();
    }
    bool Frame(unsigned keys) {
        fake::keys = keys;
        return pw::bench::RunFrame(loop);
    }
    Loop loop;
};

// Long random play: coins, the crane moved and lowered, Tab, the result
// panel and new games; the window resized and its picture lost now and then.
// Every frame's screen is checked by the core itself (PINCHWELL_CHECK_DAMAGE),
// and the window, updated only where the damage says, is compared with the
// whole picture.
TEST_F(Game, LongRandomPlayShowsWhatWholeFramesShowAtEveryScale) {
    struct Size {
        int w, h;
    };
    // 1x, 2x with black around, 3x, shrunk, 4x, a full screen of 1920 x 1080
    const Size sizes[] = {{640, 480}, {1300, 1000}, {1920, 1440},
                          {500, 300}, {2560, 1920}, {1920, 1080}};
    std::mt19937 rng(7);
    unsigned keys = 0;
    long hold = 0;
    long long idle = 0;
    const long kFrames = 7200;
    for (long f = 0; f < kFrames; ++f) {
        if (f % 1200 == 0) {
            const Size& s = sizes[(f / 1200) % 6];
            fake::Resize(s.w, s.h);
        }
        if (rng() % 700 == 0) fake::Resize(fake::window.areaw, fake::window.areah);  // uncovered
        if (--hold <= 0) {
            // a key or none, held for a while; F5 often enough to go on playing
            const unsigned choices[] = {
                0, 0, pw::core::kDemoZ, pw::core::kDemoX, pw::core::kDemoTab, pw::core::kDemoF5};
            keys = choices[rng() % 6];
            hold = 1 + static_cast<long>(rng() % 90);
        }
        if (credit == 0 && coin == 0 && loop.state == -1 && rng() % 200 == 0) coin = 3;
        long long before = fake::shown;
        ASSERT_TRUE(Frame(keys));
        idle += fake::shown == before;
        if (fake::lastshown) ExpectTidy(fake::last);
        // every frame at the small sizes, every fifth at the large
        if (fake::window.areaw <= 1300 || f % 5 == 0) {
            ExpectWindowWhole("frame " + std::to_string(f) + " at " +
                              std::to_string(fake::window.areaw) + "x" +
                              std::to_string(fake::window.areah));
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(idle, 0) << "some frames drew what the one before drew";
    EXPECT_LT(idle, kFrames);
}

// Before the first coin the cabinet does not move: nothing is shown, until
// the card of the controls comes by itself at the cabinet's 600th frame,
// shown over it alone; the first key takes it down again (showing its
// place once more) and is not the game's. With a credit the Z hint blinks,
// 31 frames on and 30 off, and only its place is shown again, once as it
// lights and once as it goes out.
TEST_F(Game, TheIdleCabinetShowsOnlyTheBlinkingHint) {
    for (int f = 0; f < 5; ++f) ASSERT_TRUE(Frame(0));
    long long shown = fake::shown;
    while (FrameNow() < kControlsAfter) ASSERT_TRUE(Frame(0));
    EXPECT_EQ(fake::shown, shown) << "the idle cabinet is shown once, then never again";
    EXPECT_FALSE(ControlsShown());

    // the card's place: 544 x 360 in the middle of the screen
    auto card = [](const Damage& d) {
        return !d.whole && d.count == 1 && d.rects[0].x == 48 && d.rects[0].y == 60 &&
               d.rects[0].w == 544 && d.rects[0].h == 360;
    };
    ASSERT_TRUE(Frame(0));
    EXPECT_TRUE(ControlsShown()) << "the card comes by itself";
    ASSERT_TRUE(fake::lastshown);
    EXPECT_TRUE(card(fake::last)) << Describe(fake::last);
    shown = fake::shown;
    for (int f = 0; f < 100; ++f) ASSERT_TRUE(Frame(0));
    EXPECT_EQ(fake::shown, shown) << "the card over the idle cabinet is shown once";

    ASSERT_TRUE(Frame(pw::core::kDemoF5));  // a key: the card goes, no coin
    EXPECT_FALSE(ControlsShown());
    ASSERT_TRUE(fake::lastshown);
    EXPECT_TRUE(card(fake::last)) << Describe(fake::last);
    EXPECT_EQ(credit, 0);
    EXPECT_EQ(coin, 3);
    for (int f = 0; f < 3; ++f) ASSERT_TRUE(Frame(pw::core::kDemoF5));
    EXPECT_EQ(coin, 3) << "the key the card took is not the game's while it stays down";
    ASSERT_TRUE(Frame(0));
    ExpectWindowWhole("after the card");

    ASSERT_TRUE(Frame(pw::core::kDemoF5));  // a coin: the credit digit and the pocket change
    ASSERT_TRUE(fake::lastshown);
    EXPECT_FALSE(fake::last.whole);
    EXPECT_EQ(coin, 2);
    ASSERT_TRUE(Frame(0));
    shown = fake::shown;
    int lit = 0, out = 0;
    for (int f = 0; f < 244; ++f) {
        ASSERT_TRUE(Frame(0));
        if (!fake::lastshown) continue;
        // the hint's picture: 64 x 48 at (249, 418)
        ASSERT_EQ(fake::last.count, 1) << Describe(fake::last);
        const Rect& r = fake::last.rects[0];
        EXPECT_EQ(r.x, 249);
        EXPECT_EQ(r.y, 418);
        EXPECT_EQ(r.w, 64);
        EXPECT_EQ(r.h, 48);
        (guidecount == 31 ? lit : out) += 1;
    }
    EXPECT_EQ(fake::shown - shown, 8) << "four blinks in 244 frames";
    EXPECT_EQ(lit, 4);
    EXPECT_EQ(out, 4);
    ExpectWindowWhole("after the blinking");
}

// The card names a controller's buttons while one is plugged in, and the
// page's touch buttons while they are in use; without either, their columns
// are the card's plain field.
TEST_F(Game, TheCardNamesTheControllerAndTouchButtonsWhereThoseAreInUse) {
    for (int f = 0; f < 5; ++f) ASSERT_TRUE(Frame(0));
    ToggleControls();
    // the screen over the rows of one column of the card (at 48, 60)
    auto column = [&](int x0, int x1) {
        EXPECT_TRUE(Frame(0));
        std::vector<unsigned> px;
        for (int y = 60 + 56; y < 60 + 236; ++y) {
            for (int x = 48 + x0; x < 48 + x1; ++x) px.push_back(ScreenPixel(x, y));
        }
        return px;
    };
    const auto pad = column(356, 446), touch = column(456, 530);
    PadUpdate(0, PadState{}, 0);
    EXPECT_NE(column(356, 446), pad) << "a controller plugged in: its buttons named";
    EXPECT_EQ(column(456, 530), touch);
    PadGone(0);
    EXPECT_EQ(column(356, 446), pad) << "pulled out: no more";
    UseTouchNames(true);
    EXPECT_NE(column(456, 530), touch) << "the touch buttons named";
    EXPECT_EQ(column(356, 446), pad);
    UseTouchNames(false);
    EXPECT_EQ(column(456, 530), touch);
    ToggleControls();
    EXPECT_FALSE(ControlsShown());
}

// Frames drawn by hand: what each change damages.
class Calls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chdir(PW_SOURCE_DIR), 0);
        ASSERT_EQ(PlatformInit(), 0);
        ASSERT_EQ(LoadImageFile("./Data/bg.png"), 0);
        ASSERT_EQ(LoadImageFile("./Data/digit.png"), 1);
        ASSERT_EQ(LoadImageFile("./Data/catcher.png"), 2);
        SelectBackBuffer();
    }
    void TearDown() override { PlatformEnd(); }
    // The cabinet with the crane at x and the score's text; true when shown.
    bool Cabinet(int cranex, const char* score = "Score=00000000") {
        ClearBackBuffer();
        DrawImageRect(cranex, -320, 0, 0, 128, 480, 2, 1, 0);
        DrawImageRect(0, 0, 0, 0, 640, 480, 0, 1, 0);
        DrawText(500, 0, score, 0xFFFFFF, 0);
        FlipScreen();
        return fake::lastshown;
    }
};

TEST_F(Calls, EachChangeDamagesItsOldAndNewPlaceOnly) {
    ASSERT_TRUE(Cabinet(100));
    EXPECT_TRUE(fake::last.whole) << "the first frame is shown whole";
    EXPECT_FALSE(Cabinet(100)) << "the same calls show nothing";

    // the crane moved 3 pixels right: its old and new place, as one
    // rectangle; the crane is 160 rows tall on the screen (-320 + 480)
    ASSERT_TRUE(Cabinet(103));
    ASSERT_EQ(fake::last.count, 1) << Describe(fake::last);
    const Rect& r = fake::last.rects[0];
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 131);
    EXPECT_EQ(r.h, 160);
    EXPECT_FALSE(fake::last.whole);

    // the crane far away: two places, not the rows between them
    ASSERT_TRUE(Cabinet(400));
    EXPECT_EQ(fake::last.count, 2) << Describe(fake::last);
    EXPECT_FALSE(Covers(fake::last, 300, 50));
    EXPECT_TRUE(Covers(fake::last, 103, 0) && Covers(fake::last, 527, 159));

    // a digit of the score: the text's place only, within its row
    ASSERT_TRUE(Cabinet(400, "Score=00000100"));
    ASSERT_EQ(fake::last.count, 1);
    EXPECT_GE(fake::last.rects[0].x, 500);
    EXPECT_LE(fake::last.rects[0].y + fake::last.rects[0].h, 16);

    // the window's picture lost: shown whole though nothing changed
    ShowWholeNextFrame();
    ASSERT_TRUE(Cabinet(400, "Score=00000100"));
    EXPECT_TRUE(fake::last.whole);
    EXPECT_FALSE(Cabinet(400, "Score=00000100"));
    ExpectWindowWhole("after the changes");
}

TEST_F(Calls, AFrameNotStartingFromBlackIsComposedWhole) {
    ASSERT_TRUE(Cabinet(100));
    ASSERT_FALSE(Cabinet(100));
    // drawing over the last frame's picture: the glass blends twice
    DrawImageRect(0, 0, 0, 0, 640, 480, 0, 1, 0);
    FlipScreen();
    ASSERT_TRUE(fake::lastshown);
    EXPECT_TRUE(fake::last.whole);
    // and the frame after is whole too: the screen no longer holds one list
    ASSERT_TRUE(Cabinet(100));
    EXPECT_TRUE(fake::last.whole);
    EXPECT_FALSE(Cabinet(100));
    ExpectWindowWhole("after drawing over the picture");
}

TEST_F(Calls, ReadingTheScreenMidFrameSeesEveryDrawSoFar) {
    ASSERT_TRUE(Cabinet(100));
    ClearBackBuffer();
    DrawFilledBox(10, 10, 20, 20, 0x123456, 1);
    EXPECT_EQ(ScreenPixel(15, 15), 0x123456u);
    EXPECT_EQ(ScreenPixel(300, 300), 0u) << "cleared: the cabinet not yet drawn again";
    DrawImageRect(0, 0, 0, 0, 640, 480, 0, 1, 0);
    FlipScreen();
    ASSERT_TRUE(fake::lastshown);
    EXPECT_TRUE(fake::last.whole);
    ExpectWindowWhole("after a read mid-frame");
}

// Many small changes at once are gathered into at most kDamageRects
// rectangles that still cover every one of them.
TEST_F(Calls, ManyChangesAreGatheredIntoFewRectangles) {
    auto boxes = [](int shift) {
        ClearBackBuffer();
        DrawImageRect(0, 0, 0, 0, 640, 480, 0, 1, 0);
        for (int i = 0; i < 40; ++i) {
            int x = (i * 97) % 600, y = (i * 53) % 440;
            DrawFilledBox(x + shift, y, x + shift + 8, y + 8, 0xFF0000u + i, i % 3 != 0);
        }
        FlipScreen();
    };
    boxes(0);
    boxes(1);
    ASSERT_TRUE(fake::lastshown);
    EXPECT_FALSE(fake::last.whole);
    ExpectTidy(fake::last);
    EXPECT_EQ(fake::last.count, kDamageRects);
    for (int i = 0; i < 40; ++i) {
        int x = (i * 97) % 600, y = (i * 53) % 440;
        EXPECT_TRUE(Covers(fake::last, x, y) && Covers(fake::last, x + 8, y + 7)) << i;
    }
    ExpectWindowWhole("after many changes");
}

// Random frames of every kind of call, each a few changes from the one
// before (moved, recoloured, added, taken away, partly off the screen,
// mirrored, texts with and without an edge), at every kind of window.
TEST_F(Calls, RandomChangesOfEveryCallAreExact) {
    std::mt19937 rng(11);
    struct Draw {
        int kind;
        int a[9];
        std::string text;
    };
    auto random = [&]() {
        Draw d{static_cast<int>(rng() % 4), {}, ""};
        auto coord = [&](int range) { return static_cast<int>(rng() % (range + 200)) - 100; };
        switch (d.kind) {
        case 0:  // a part of a picture, blended, black left out, or copied
            d.a[6] = static_cast<int>(rng() % 3);
            d.a[0] = coord(640);
            d.a[1] = coord(480);
            d.a[2] = static_cast<int>(rng() % 700) - 30;
            d.a[3] = static_cast<int>(rng() % 500) - 30;
            d.a[4] = 1 + static_cast<int>(rng() % 300);
            d.a[5] = 1 + static_cast<int>(rng() % 300);
            d.a[7] = static_cast<int>(rng() % 2);
            d.a[8] = static_cast<int>(rng() % 2);
            break;
        case 1:  // a box, filled or outlined
            d.a[0] = coord(640);
            d.a[1] = coord(480);
            d.a[2] = d.a[0] + static_cast<int>(rng() % 200) - 10;
            d.a[3] = d.a[1] + static_cast<int>(rng() % 200) - 10;
            d.a[4] = static_cast<int>(rng() & 0xFFFFFF);
            d.a[5] = static_cast<int>(rng() % 2);
            break;
        default: {  // a text
            d.kind = 2;
            d.a[0] = coord(640);
            d.a[1] = coord(480);
            d.a[2] = static_cast<int>(rng() & 0xFFFFFF);
            d.a[3] = rng() % 2 ? static_cast<int>(rng() & 0xFFFFFF) : 0;
            int n = static_cast<int>(rng() % 12);
            for (int i = 0; i < n; ++i) d.text += static_cast<char>(0x20 + rng() % 95);
            if (rng() % 5 == 0) d.text += "\x82\xa0\t";  // a wide letter, a control character
        }
        }
        return d;
    };
    std::vector<Draw> frame;
    for (int i = 0; i < 12; ++i) frame.push_back(random());
    const std::pair<int, int> sizes[] = {{640, 480}, {1280, 960}, {1930, 1450}, {400, 333}};
    for (int f = 0; f < 1500; ++f) {
        if (f % 300 == 0) fake::Resize(sizes[f / 300 % 4].first, sizes[f / 300 % 4].second);
        int changes = static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c) {
            std::size_t at = rng() % (frame.size() + 1);
            int what = static_cast<int>(rng() % 4);
            if (what == 0 || at == frame.size()) {
                frame.insert(frame.begin() + static_cast<long>(at), random());
            } else if (what == 1 && frame.size() > 2) {
                frame.erase(frame.begin() + static_cast<long>(at));
            } else if (what == 2) {
                frame[at].a[0] += static_cast<int>(rng() % 9) - 4;  // moved
            } else {
                frame[at] = random();
            }
        }
        ClearBackBuffer();
        for (const Draw& d : frame) {
            if (d.kind == 0)
                DrawImageRect(d.a[0], d.a[1], d.a[2], d.a[3], d.a[4], d.a[5], d.a[6], d.a[7],
                              d.a[8]);
            if (d.kind == 1) DrawFilledBox(d.a[0], d.a[1], d.a[2], d.a[3], d.a[4], d.a[5]);
            if (d.kind == 2) DrawText(d.a[0], d.a[1], d.text.c_str(), d.a[2], d.a[3]);
        }
        FlipScreen();
        if (fake::lastshown) ExpectTidy(fake::last);
        if (changes == 0 && f % 300 != 0) {
            EXPECT_FALSE(fake::lastshown) << "frame " << f;
        }
        ExpectWindowWhole("random frame " + std::to_string(f));
        if (HasFailure()) return;
    }
}

// Scaling a part writes exactly the window pixels a whole scaling writes
// there, and no others.
TEST(DamageScale, APartIsScaledAsTheWholeScalesIt) {
    ASSERT_TRUE(OpenScreen(64, 48));
    Screen& s = TheScreen();
    for (std::size_t i = 0; i < s.pixels.size(); ++i)
        s.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    const Rect parts[] = {
        {0, 0, 64, 48}, {5, 7, 1, 1}, {60, 40, 10, 10}, {-3, 10, 9, 5}, {13, 0, 17, 48}};
    // 1x, 2x, 3x, shrunk, and sharp bilinear at 1.5x, 2.25x and 4.5x
    const std::pair<int, int> areas[] = {{64, 48}, {130, 100}, {200, 150}, {50, 30},
                                         {37, 41}, {96, 72},   {144, 108}, {288, 216}};
    for (auto [aw, ah] : areas) {
        const Rect place = PictureRect(aw, ah, 64, 48);
        std::vector<std::uint32_t> whole(static_cast<std::size_t>(aw) * ah, 0xFF00FFu);
        ShowScaled(s, whole.data(), aw * 4, place);
        for (const Rect& part : parts) {
            SCOPED_TRACE(std::to_string(aw) + "x" + std::to_string(ah) + " part at " +
                         std::to_string(part.x) + "," + std::to_string(part.y));
            std::vector<std::uint32_t> got(whole.size(), 0xFF00FFu);
            Rect out = ShowScaledPart(s, got.data(), aw * 4, place, part);
            if (part.w == 64) {
                EXPECT_EQ(out.w * out.h, place.w * place.h) << "the whole";
            }
            int wrong = 0;
            for (int y = 0; y < ah; ++y) {
                for (int x = 0; x < aw; ++x) {
                    bool inside =
                        x >= out.x && x < out.x + out.w && y >= out.y && y < out.y + out.h;
                    std::uint32_t want = inside ? whole[y * aw + x] : 0xFF00FFu;
                    if (got[y * aw + x] != want && ++wrong <= 3)
                        ADD_FAILURE() << "at " << x << "," << y;
                }
            }
            EXPECT_EQ(wrong, 0);
            const bool sharp = place.w > 64 && place.w % 64 != 0;
            // Where the picture is scaled by nearest neighbour, the window
            // pixels shown are those whose screen pixel is in the part.
            for (int y = 0; !sharp && y < ah; ++y) {
                for (int x = 0; x < aw; ++x) {
                    if (x < place.x || x >= place.x + place.w || y < place.y ||
                        y >= place.y + place.h)
                        continue;
                    int sx = static_cast<int>((2LL * (x - place.x) + 1) * 64 / (2LL * place.w));
                    int sy = static_cast<int>((2LL * (y - place.y) + 1) * 48 / (2LL * place.h));
                    bool inpart = sx >= part.x && sx < part.x + part.w && sy >= part.y &&
                                  sy < part.y + part.h;
                    bool inside =
                        x >= out.x && x < out.x + out.w && y >= out.y && y < out.y + out.h;
                    if (inpart != inside && ++wrong <= 3)
                        ADD_FAILURE()
                            << "window pixel " << x << "," << y << " shows " << sx << "," << sy;
                }
            }
            EXPECT_EQ(wrong, 0);
            // Sharp bilinear: the part's new colours change no window pixel
            // outside what is shown of it (the smooth step's reach is in),
            // and what is shown reaches at most one window pixel past the
            // part's own place.
            if (!sharp || part.w == 64) continue;
            std::vector<std::uint32_t> saved = s.pixels;
            for (int y = std::max(part.y, 0); y < std::min(part.y + part.h, 48); ++y) {
                for (int x = std::max(part.x, 0); x < std::min(part.x + part.w, 64); ++x)
                    s.pixels[y * 64 + x] ^= 0x808080u;
            }
            std::vector<std::uint32_t> after(whole.size(), 0xFF00FFu);
            ShowScaled(s, after.data(), aw * 4, place);
            s.pixels = saved;
            const int px0 = std::max(part.x, 0), py0 = std::max(part.y, 0);
            const int px1 = std::min(part.x + part.w, 64), py1 = std::min(part.y + part.h, 48);
            const int lx = place.x + static_cast<int>(1LL * px0 * place.w / 64) - 1;
            const int ly = place.y + static_cast<int>(1LL * py0 * place.h / 48) - 1;
            const int hx = place.x + static_cast<int>((1LL * px1 * place.w + 63) / 64) + 1;
            const int hy = place.y + static_cast<int>((1LL * py1 * place.h + 47) / 48) + 1;
            EXPECT_TRUE(out.x >= lx && out.y >= ly && out.x + out.w <= hx && out.y + out.h <= hy)
                << "shown " << out.x << "," << out.y << " " << out.w << "x" << out.h;
            for (int y = 0; y < ah; ++y) {
                for (int x = 0; x < aw; ++x) {
                    bool inside =
                        x >= out.x && x < out.x + out.w && y >= out.y && y < out.y + out.h;
                    if (!inside && after[y * aw + x] != whole[y * aw + x] && ++wrong <= 3)
                        ADD_FAILURE() << "window pixel " << x << "," << y
                                      << " changed outside what was shown";
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    CloseScreen();
}

// Once the lists have room for the game's frames, composing, comparing and
// drawing again allocate nothing: counted over a whole game.
TEST_F(Game, FramesAllocateNothingOnceWarmedUp) {
    int x = 0, y = 0;
    ASSERT_GT(pw::bench::BestGrab(loop, &x, &y), 0);
    auto play = [&](long frames) {
        for (long f = 0; f < frames; ++f) {
            unsigned k = pw::bench::PlayerKeys(loop, x, y);
            if (loop.state == -1 && credit <= 0 && coin <= 0) break;
            ASSERT_TRUE(Frame(k));
        }
    };
    play(1200);  // every text and picture drawn once
    pw_alloc_arm();
    play(1000);
    pw_alloc_disarm();
    EXPECT_EQ(pw_alloc_game_count(), 0) << pw_alloc_where();
}

}  // namespace
