// Scenes composed the way the game draws a frame: a black screen, the
// balls, the crane, the cabinet picture over both, then the read-outs.
// Only for looking at the pictures; nothing here goes into Data/.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "art.h"

namespace {

// The order of the members matters, because Preview fills them by position.
struct Images {
    cairo_surface_t *bg, *catcher, *ball, *digit;
};

struct PBall {
    // Top-left corner of the ball's cell before scrolling; Draw subtracts the scene's scroll from
    // y.
    double x, y;
    bool big;
    int row;  // 0 untouched, 128 face 0, 256 face 1
};

struct Scene {
    const char* name;
    std::vector<PBall> balls;
    // cx and cy are the top-left corner of the crane's 128 by 480 cell, not its centre, and stage
    // picks the column of catcher.png.
    int cx, cy, stage;
    int scroll;
    // Shown in two digit cells, so it should stay within 0 to 99; 3 is drawn as 0 and 3.
    int credit;
    int hint;  // -1 none, 0 Z, 1 X
    bool prompt;
    bool panel;
};

// Places the sheet so that its point (sx, sy) lands on (dx, dy), and lets the clip cut out one w
// by h cell. A cell at sx 192 drawn at dx 330 puts the sheet's left edge at 138.
void Blit(cairo_t* cr, cairo_surface_t* img, double dx, double dy, double sx, double sy, double w,
          double h) {
    cairo_save(cr);
    cairo_rectangle(cr, dx, dy, w, h);
    cairo_clip(cr);
    cairo_set_source_surface(cr, img, dx - sx, dy - sy);
    cairo_paint(cr);
    cairo_restore(cr);
}

void Text(cairo_t* cr, double x, double y, const char* s) {
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // cairo places text by its baseline, so 13 is added to let callers give roughly the top of the
    // line.
    cairo_move_to(cr, x, y + 13);
    cairo_show_text(cr, s);
}

void Draw(const Images& im, const Scene& sc, const char* outdir) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 480);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    for (const PBall& b : sc.balls) {
        int w = b.big ? 80 : 64;
        Blit(cr, im.ball, int(b.x), int(b.y - sc.scroll), b.big ? 0 : 192, b.row, w, w);
    }
    // The crane follows the balls so that its prongs pass in front of them, and the cabinet comes
    // after both.
    Blit(cr, im.catcher, sc.cx, sc.cy - sc.scroll, sc.stage * 128, 0, 128, 480);
    Blit(cr, im.bg, 0, 0, 0, sc.scroll, 640, 480);
    Blit(cr, im.digit, 564, 422 - sc.scroll, (sc.credit / 10) * 32, 0, 32, 32);
    Blit(cr, im.digit, 596, 422 - sc.scroll, (sc.credit % 10) * 32, 0, 32, 32);
    // The hint pictures are cut from bg.png right of column 640, outside the part shown as the
    // cabinet, and stay in place when the scene scrolls.
    if (sc.hint == 0) Blit(cr, im.bg, 249, 418, 640, 0, 64, 48);
    if (sc.hint == 1) Blit(cr, im.bg, 391, 409, 702, 0, 50, 60);
    if (sc.prompt) Text(cr, 250, 240, "Press F5 Key !!");
    if (sc.panel) {
        cairo_rectangle(cr, 195, 155, 254, 159);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
        Text(cr, 205, 175, "small ball=1000x1");
        Text(cr, 205, 195, "big ball=10000x1");
        Text(cr, 205, 215, "Score=00011000");
    }
    Text(cr, 500, 0, "Score=00000000");
    Text(cr, 0, 0, "Coins=300");
    cairo_destroy(cr);
    std::string path = std::string(outdir) + "/preview-" + sc.name + ".png";
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    std::printf("%s\n", path.c_str());
}

// The scatter of twenty balls as the game makes it from a seed, sorted so
// that big balls cover small ones.
std::vector<PBall> Scatter(uint32_t seed) {
    uint32_t st = seed;
    auto rnd = [&]() {
        // Unsigned arithmetic wraps at 32 bits, which the sequence relies on; each draw yields 0
        // to 32767.
        st = st * 214013u + 2531011u;
        return int((st >> 16) & 0x7FFF);
    };
    std::vector<PBall> v;
    for (int i = 0; i < 20; ++i) {
        PBall b;
        // Gives x from 215 to 574 and, on the next line, y from 202 to 340.
        b.x = rnd() % 360 + 215;
        b.y = rnd() % 139 + 202;
        b.big = rnd() % 2 == 1;
        // The value is dropped, but the draw moves the state on; without it the balls after the
        // first would land elsewhere.
        rnd();
        b.row = 0;
        v.push_back(b);
    }
    // Swapping whenever v[i] ranks below v[j] leaves entries 1 to 19 in rising size, and Draw
    // paints in list order.
    for (int i = 1; i < 20; ++i)
        for (int j = 1; j < 19; ++j)
            if ((v[i].big ? 40 : 10) < (v[j].big ? 40 : 10)) std::swap(v[i], v[j]);
    return v;
}

}  // namespace

int Preview(const char* datadir, const char* outdir) {
    auto load = [datadir](const char* n) {
        std::string p = std::string(datadir) + "/" + n;
        cairo_surface_t* s = cairo_image_surface_create_from_png(p.c_str());
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "make-art: cannot read %s\n", p.c_str());
            return (cairo_surface_t*)nullptr;
        }
        return s;
    };
    Images im{load("bg.png"), load("catcher.png"), load("ball.png"), load("digit.png")};
    // Checked after the four loads, so one run reports each picture that could not be read.
    if (!im.bg || !im.catcher || !im.ball || !im.digit) return 1;

    // One heap is copied into each scene. Balls added with push_back come last and are therefore
    // drawn over it.
    std::vector<PBall> heap = Scatter(12345);
    Scene idle{"idle", heap, 300, -100, 0, 0, 3, 0, false, false};
    Draw(im, idle, outdir);

    Scene start{"start", heap, 0, -320, 0, 0, 0, -1, true, false};
    Draw(im, start, outdir);

    // Lowered over a ball and closed round it.
    std::vector<PBall> grab = heap;
    grab.push_back({330, 330, false, 128});
    // The crane is placed from the ball: 330 - 30 and 330 - 385 put the ball at (30, 385) in its
    // cell, between the prongs of stage 5.
    Scene closed{"grab", grab, 330 - 30, 330 - 385, 5, 0, 2, 1, false, false};
    Draw(im, closed, outdir);

    // Carried back up, swinging, with a big ball.
    std::vector<PBall> carry = heap;
    carry.push_back({150 + 36, -251 + 380, true, 256});
    Scene carrying{"carry", carry, 150, -251, 5, 0, 1, -1, false, false};
    Draw(im, carrying, outdir);

    // Over the chute, the ball dropping in.
    std::vector<PBall> drop = heap;
    drop.push_back({48, 236, false, 256});
    // The crane's cell ends at -251 + 480 = 229, so the ball at 236 is already below it.
    Scene dropping{"chute", drop, 20, -251, 2, 0, 1, -1, false, false};
    Draw(im, dropping, outdir);

    Scene scrolling{"scroll", heap, 20, -251, 0, 240, 0, -1, false, false};
    Draw(im, scrolling, outdir);

    std::vector<PBall> won = heap;
    won.push_back({30, 748, true, 128});
    won.push_back({100, 748, false, 256});
    // Scrolled by 480, the won balls at 748 appear at 268, while the crane and the credit digits
    // leave by the top. The panel's 11000 matches one big ball and one small one.
    Scene result{"result", won, 20, -251, 0, 480, 0, -1, false, true};
    Draw(im, result, outdir);
    Scene resultempty{"result-open", won, 20, -251, 0, 480, 0, -1, false, false};
    Draw(im, resultempty, outdir);
    return 0;
}
