// The committed pictures in Data/: their sizes and alpha, the cells the game
// cuts them into, and the see-through and solid parts of the cabinet that
// the game's drawing relies on.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Pixel {
    int r, g, b, a;
    // Brightness as seen over the black screen the game clears to.
    int Seen() const { return (r * 30 + g * 59 + b * 11) * a / (100 * 255); }
};

struct Image {
    int w = 0, h = 0;
    int bytesperpixel = 0;
    bool hasalpha = false;
    std::vector<Pixel> px;
    const Pixel& At(int x, int y) const { return px[size_t(y) * w + x]; }
};

const Image& Load(const std::string& name) {
    static std::map<std::string, Image> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    Image& im = cache[name];
    std::string path = std::string(PW_SOURCE_DIR) + "/Data/" + name;
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) {
        ADD_FAILURE() << "cannot load " << path << ": " << IMG_GetError();
        return im;
    }
    im.w = s->w;
    im.h = s->h;
    im.bytesperpixel = s->format->BytesPerPixel;
    im.hasalpha = s->format->Amask != 0;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) {
        ADD_FAILURE() << "cannot convert " << path;
        return im;
    }
    im.px.resize(size_t(im.w) * im.h);
    for (int y = 0; y < im.h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(c->pixels) + size_t(y) * c->pitch;
        for (int x = 0; x < im.w; ++x)
            im.px[size_t(y) * im.w + x] = {row[4 * x], row[4 * x + 1], row[4 * x + 2],
                                           row[4 * x + 3]};
    }
    SDL_FreeSurface(c);
    return im;
}

struct Rect {
    int x, y, w, h;
};

struct Stats {
    int minalpha = 255, maxalpha = 0;
    int minx = -1, miny = -1, maxx = -1, maxy = -1;  // where they are
    int maxseen = 0;
    double covered = 0;  // share of fully opaque pixels
    int count = 0;
};

Stats Measure(const Image& im, Rect r) {
    Stats s;
    int opaque = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const Pixel& p = im.At(x, y);
            if (p.a < s.minalpha) s.minalpha = p.a, s.minx = x, s.miny = y;
            if (p.a > s.maxalpha) s.maxalpha = p.a, s.maxx = x, s.maxy = y;
            s.maxseen = std::max(s.maxseen, p.Seen());
            opaque += p.a == 255;
            ++s.count;
        }
    s.covered = s.count ? double(opaque) / s.count : 0;
    return s;
}

bool Fits(const Image& im, Rect r) {
    return r.x >= 0 && r.y >= 0 && r.x + r.w <= im.w && r.y + r.h <= im.h;
}

// The alpha a see-through part may have at most: faint glass, light and
// the dim back-wall pattern, never enough to hide a prize or the crane.
const int kFaint = 80;
const int kFainter = 48;  // where the prizes lie

// ------------------------------------------------------------ formats

TEST(ArtFiles, AreRgbaWithAlphaAndLargeEnough) {
    struct {
        const char* name;
        int w, h;
    } files[] = {{"bg.png", 752, 960},
                 {"catcher.png", 768, 480},
                 {"ball.png", 256, 336},
                 {"digit.png", 320, 32},
                 {"fame.png", 912, 144}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const Image& im = Load(f.name);
        EXPECT_GE(im.w, f.w);
        EXPECT_GE(im.h, f.h);
        EXPECT_EQ(im.bytesperpixel, 4);
        EXPECT_TRUE(im.hasalpha);
        // Real alpha: both fully clear and fully solid pixels occur.
        Stats s = Measure(im, {0, 0, im.w, im.h});
        EXPECT_EQ(s.minalpha, 0);
        EXPECT_EQ(s.maxalpha, 255);
    }
}

// ------------------------------------------------------------ bg.png

enum class Want { kSeeThrough, kSolid, kSolidDark, kEmpty };

struct Region {
    const char* what;
    Rect r;
    Want want;
    int limit;  // alpha ceiling for SeeThrough, brightness ceiling for SolidDark
};

const Region kBackground[] = {
    // The cabinet front in play.
    {"crane band under the marquee", {0, 42, 640, 160}, Want::kSeeThrough, kFaint},
    {"crane band left of the marquee", {0, 32, 132, 12}, Want::kSeeThrough, kFaint},
    {"crane band right of the marquee", {492, 32, 148, 12}, Want::kSeeThrough, kFaint},
    {"case where the prizes lie", {215, 202, 425, 216}, Want::kSeeThrough, kFainter},
    {"\"Press F5 Key !!\" over the case", {250, 240, 120, 16}, Want::kSeeThrough, kFainter},
    {"chute mouth, open above", {0, 42, 215, 230}, Want::kSeeThrough, kFaint},
    {"chute front wall hiding the drop", {0, 286, 215, 134}, Want::kSolid, 0},
    {"strip behind the pocket money", {0, 0, 116, 16}, Want::kSolidDark, 60},
    {"strip behind the score", {500, 0, 116, 16}, Want::kSolidDark, 60},
    {"credit display behind the digits", {564, 422, 64, 32}, Want::kSolidDark, 60},
    {"control panel", {0, 426, 640, 54}, Want::kSolid, 0},
    // The lower view, shown with scroll = 480.
    {"strip behind the pocket money, lower view", {0, 480, 116, 16}, Want::kSolidDark, 60},
    {"strip behind the score, lower view", {500, 480, 116, 16}, Want::kSolidDark, 60},
    {"prize-out tray window", {20, 740, 150, 100}, Want::kSeeThrough, kFaint},
    {"lower body above the tray", {0, 480, 180, 258}, Want::kSolid, 0},
    {"lower body below the tray", {0, 844, 180, 116}, Want::kSolid, 0},
    {"lower body round the result panel", {180, 480, 460, 480}, Want::kSolid, 0},
    // Right of the visible width only the two hints: the Z hint is 64 wide
    // from x 640, the X hint starts at 702, so columns 702 and 703 belong
    // to both and must stay empty.
    {"columns shared by the two hints", {702, 0, 2, 60}, Want::kEmpty, 0},
    {"below the Z hint", {640, 48, 62, 912}, Want::kEmpty, 0},
    {"below the X hint", {702, 60, 50, 900}, Want::kEmpty, 0},
};

TEST(Background, SeeThroughAndSolidPartsLieWhereTheGameNeedsThem) {
    const Image& bg = Load("bg.png");
    for (const Region& g : kBackground) {
        SCOPED_TRACE(g.what);
        ASSERT_TRUE(Fits(bg, g.r));
        Stats s = Measure(bg, g.r);
        switch (g.want) {
        case Want::kSeeThrough:
            EXPECT_LE(s.maxalpha, g.limit) << "at " << s.maxx << "," << s.maxy;
            break;
        case Want::kSolid: EXPECT_EQ(s.minalpha, 255) << "at " << s.minx << "," << s.miny; break;
        case Want::kSolidDark:
            EXPECT_EQ(s.minalpha, 255) << "at " << s.minx << "," << s.miny;
            EXPECT_LE(s.maxseen, g.limit);
            break;
        case Want::kEmpty: EXPECT_EQ(s.maxalpha, 0) << "at " << s.maxx << "," << s.maxy; break;
        }
    }
}

TEST(Background, ChuteWallStartsAtTheMouth) {
    // A ball dropping into the chute is seen until it passes the mouth and
    // hidden once its top is past y 268 (it then leaves the case): the wall
    // must begin between those rows, not far below.
    const Image& bg = Load("bg.png");
    int firstsolidrow = -1;
    for (int y = 200; y < 420 && firstsolidrow < 0; ++y)
        if (Measure(bg, {10, y, 195, 1}).minalpha == 255) firstsolidrow = y;
    EXPECT_GE(firstsolidrow, 262);
    EXPECT_LE(firstsolidrow, 286);
}

struct Hint {
    const char* what;
    Rect picture;  // inside bg.png
    int screenx, screeny;
};
const Hint kHints[] = {{"Z hint", {640, 0, 64, 48}, 249, 418},
                       {"X hint", {702, 0, 50, 60}, 391, 409}};

TEST(Background, KeyHintsLightUpTheButtonsPrintedUnderThem) {
    const Image& bg = Load("bg.png");
    for (const Hint& h : kHints) {
        SCOPED_TRACE(h.what);
        Stats lit = Measure(bg, h.picture);
        EXPECT_GE(lit.covered, 0.3) << "the lit button fills its picture";
        // Where the lit picture is solid, the cabinet under it shows the same
        // button unlit: solid, and clearly darker.
        int solid = 0, onpanel = 0;
        long litsum = 0, unlitsum = 0;
        for (int y = 0; y < h.picture.h; ++y)
            for (int x = 0; x < h.picture.w; ++x) {
                const Pixel& l = bg.At(h.picture.x + x, h.picture.y + y);
                const Pixel& u = bg.At(h.screenx + x, h.screeny + y);
                if (l.a != 255) continue;
                ++solid;
                if (u.a != 255) continue;
                ++onpanel;
                litsum += l.Seen();
                unlitsum += u.Seen();
            }
        ASSERT_GT(solid, 0);
        EXPECT_GE(double(onpanel) / solid, 0.8);
        ASSERT_GT(onpanel, 0);
        EXPECT_GE(double(litsum - unlitsum) / onpanel, 40.0);
    }
}

// ------------------------------------------------------------ catcher.png

const Rect kGrabBox = {8, 370, 108, 100};  // inside each crane picture

TEST(Crane, EveryStageStaysInsideItsOwnPicture) {
    const Image& im = Load("catcher.png");
    ASSERT_GE(im.w, 768);
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n));
        const int ox = 128 * n;
        EXPECT_GT(Measure(im, {ox, 0, 128, 480}).covered, 0.04);
        EXPECT_EQ(Measure(im, {ox, 0, 1, 480}).maxalpha, 0) << "left edge column";
        EXPECT_EQ(Measure(im, {ox + 127, 0, 1, 480}).maxalpha, 0) << "right edge column";
        // The cable runs unbroken from the top of the picture to the claw.
        for (int y = 0; y < 300; ++y)
            ASSERT_GT(Measure(im, {ox + 56, y, 16, 1}).maxalpha, 200) << "row " << y;
    }
}

TEST(Crane, ClawLeavesTheGrabbedBallInViewAndClosesRoundIt) {
    const Image& im = Load("catcher.png");
    // Inside the grab box (a pixel in from its edges, where a held ball is)
    // the prongs cover little at any stage.
    for (int n = 0; n < 6; ++n) {
        Rect inner = {128 * n + kGrabBox.x + 2, kGrabBox.y + 2, kGrabBox.w - 4, kGrabBox.h - 4};
        EXPECT_LE(Measure(im, inner).covered, 0.06) << "stage " << n;
    }
    // Closed (stage 5): prongs at both sides of the box and under it.
    const int c = 128 * 5;
    EXPECT_GT(Measure(im, {c, 400, kGrabBox.x, 50}).covered, 0.2) << "left side";
    EXPECT_GT(Measure(im, {c + 116, 400, 12, 50}).covered, 0.2) << "right side";
    EXPECT_GT(Measure(im, {c + 16, 470, 30, 10}).maxalpha, 200) << "under, left";
    EXPECT_GT(Measure(im, {c + 82, 470, 30, 10}).maxalpha, 200) << "under, right";
    // Open (stage 0): nothing under the box, so the claw can come down round
    // a ball.
    EXPECT_EQ(Measure(im, {16, 466, 96, 14}).maxalpha, 0);
    // Each stage is a step of the closing: no two neighbours alike.
    for (int n = 0; n < 5; ++n) {
        int differing = 0;
        for (int y = 360; y < 480; ++y)
            for (int x = 0; x < 128; ++x)
                differing += std::abs(im.At(128 * n + x, y).a - im.At(128 * (n + 1) + x, y).a) > 64;
        EXPECT_GT(differing, 100) << "stages " << n << " and " << n + 1;
    }
}

// ------------------------------------------------------------ ball.png

struct BallColumn {
    const char* what;
    int x, size;
};
const BallColumn kBallColumns[] = {{"big", 0, 80}, {"small", 192, 64}};
const int kBallRows[] = {0, 128, 256};  // untouched, grabbed face 0, grabbed face 1

TEST(Balls, EachPictureIsARoundBallInItsCell) {
    const Image& im = Load("ball.png");
    for (const BallColumn& c : kBallColumns)
        for (int row : kBallRows) {
            SCOPED_TRACE(std::string(c.what) + " row " + std::to_string(row));
            int s = c.size, m = s / 2;
            EXPECT_EQ(Measure(im, {c.x + m - 8, row + m - 8, 16, 16}).minalpha, 255) << "centre";
            EXPECT_GE(Measure(im, {c.x, row, s, s}).covered, 0.6);
            // Round: the cell's corners are clear.
            for (Rect corner : {Rect{c.x, row, 4, 4}, Rect{c.x + s - 4, row, 4, 4}})
                EXPECT_EQ(Measure(im, corner).maxalpha, 0);
            // The ball reaches across its cell, not just its middle.
            EXPECT_EQ(Measure(im, {c.x + 3, row + m - 2, 2, 4}).minalpha, 255) << "left side";
            EXPECT_EQ(Measure(im, {c.x + s - 5, row + m - 2, 2, 4}).minalpha, 255) << "right side";
        }
    // Nothing between the cells that a neighbouring cut could pick up.
    const Rect gaps[] = {{80, 0, 112, 336}, {0, 80, 80, 48},    {0, 208, 80, 48},
                         {192, 64, 64, 64}, {192, 192, 64, 64}, {192, 320, 64, 16}};
    for (Rect g : gaps) EXPECT_EQ(Measure(im, g).maxalpha, 0) << "gap at " << g.x << "," << g.y;
}

TEST(Balls, GrabbedFacesDifferFromTheUntouchedBallAndFromEachOther) {
    const Image& im = Load("ball.png");
    auto sharediffering = [&](int x, int s, int rowa, int rowb) {
        int n = 0;
        for (int y = 0; y < s; ++y)
            for (int i = 0; i < s; ++i) {
                const Pixel& a = im.At(x + i, rowa + y);
                const Pixel& b = im.At(x + i, rowb + y);
                n += std::abs(a.Seen() - b.Seen()) > 48;
            }
        return double(n) / (s * s);
    };
    for (const BallColumn& c : kBallColumns) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(sharediffering(c.x, c.size, 0, 128), 0.02) << "untouched vs face 0";
        EXPECT_GE(sharediffering(c.x, c.size, 0, 256), 0.02) << "untouched vs face 1";
        EXPECT_GE(sharediffering(c.x, c.size, 128, 256), 0.02) << "face 0 vs face 1";
    }
}

// ------------------------------------------------------------ digit.png

TEST(Digits, ShowTheirNumberInSevenSegmentsInTheirOwnCell) {
    const Image& im = Load("digit.png");
    // Centres of the segments within a 32 x 32 cell, slanted like the LED
    // glass of the cabinet: top, top right, bottom right, bottom, bottom
    // left, top left, middle.
    const int seg[7][2] = {{17, 5}, {23, 10}, {22, 22}, {15, 27}, {9, 22}, {10, 10}, {16, 16}};
    // Which segments light for each digit, in that order.
    const char* lit[10] = {"1111110", "0110000", "1101101", "1111001", "0110011",
                           "1011011", "1011111", "1110000", "1111111", "1111011"};
    for (int d = 0; d < 10; ++d) {
        SCOPED_TRACE("digit " + std::to_string(d));
        const int ox = 32 * d;
        EXPECT_EQ(Measure(im, {ox, 0, 1, 32}).maxalpha, 0) << "left edge column";
        EXPECT_EQ(Measure(im, {ox + 31, 0, 1, 32}).maxalpha, 0) << "right edge column";
        for (int k = 0; k < 7; ++k) {
            int bright = Measure(im, {ox + seg[k][0] - 1, seg[k][1] - 1, 3, 3}).maxseen;
            if (lit[d][k] == '1')
                EXPECT_GE(bright, 140) << "segment " << k << " should be lit";
            else
                EXPECT_LE(bright, 70) << "segment " << k << " should be dark";
        }
    }
}

// ------------------------------------------------------------ fame.png

// The hall of fame's dot-matrix letters, in the order the core draws them
// (platform/core/frame/fame.cpp), small 12 x 16 and big 24 x 32, in three
// lights: each letter stays inside its own cell, every cell holds a letter,
// and the lights differ.
TEST(FameLetters, EachLetterLitInItsOwnCellInEveryLight) {
    const Image& im = Load("fame.png");
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
    const int n = static_cast<int>(sizeof letters - 1);
    ASSERT_EQ(im.w, n * 24);
    ASSERT_EQ(im.h, 3 * 16 + 3 * 32);
    for (int big = 0; big < 2; ++big) {
        const int w = big ? 24 : 12, h = big ? 32 : 16, top = big ? 48 : 0;
        int seen[3] = {0, 0, 0};
        for (int light = 0; light < 3; ++light) {
            for (int i = 0; i < n; ++i) {
                SCOPED_TRACE(std::string(big ? "big " : "small ") + letters[i] + " light " +
                             std::to_string(light));
                Rect cell{i * w, top + light * h, w, h};
                Stats s = Measure(im, cell);
                EXPECT_EQ(s.maxalpha, 255) << "a letter is drawn in its cell";
                // nothing touches the cell's last column and row: letters
                // set side by side never meet
                EXPECT_EQ(Measure(im, {cell.x + w - 1, cell.y, 1, h}).maxalpha, 0);
                EXPECT_EQ(Measure(im, {cell.x, cell.y + h - 1, w, 1}).maxalpha, 0);
                seen[light] += s.maxseen;
            }
        }
        EXPECT_GT(seen[0], seen[2]) << "the dim light is darker than the plain";
    }
    // and a small cell beyond the last letter stays clear
    EXPECT_EQ(Measure(im, {n * 12, 0, 12, 16}).maxalpha, 0);
}

}  // namespace
