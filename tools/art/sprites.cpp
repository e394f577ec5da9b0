// The crane, the prize balls and the credit digits.
#include <cmath>

#include "art.h"

// ---------------------------------------------------------------- digits

unsigned LedMask(int digit) {
    static const unsigned kMasks[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    return kMasks[digit % 10];
}

namespace {

// A segment from (x0, y0) to (x1, y1) with pointed ends, half-thickness t.
void SegmentPath(cairo_t* cr, double x0, double y0, double x1, double y1, double t) {
    double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    double ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
    double ax = x0 + ux * 1.2, ay = y0 + uy * 1.2, bx = x1 - ux * 1.2, by = y1 - uy * 1.2;
    cairo_move_to(cr, ax, ay);
    cairo_line_to(cr, ax + ux * t + nx * t, ay + uy * t + ny * t);
    cairo_line_to(cr, bx - ux * t + nx * t, by - uy * t + ny * t);
    cairo_line_to(cr, bx, by);
    cairo_line_to(cr, bx - ux * t - nx * t, by - uy * t - ny * t);
    cairo_line_to(cr, ax + ux * t - nx * t, ay + uy * t - ny * t);
    cairo_close_path(cr);
}

}  // namespace

// With lit set it draws the segments whose bits are set, as glowing red; otherwise it draws those
// whose bits are clear, in one dark pass. Two calls with the same mask thus make up a full
// display. A mask of 6 has bits 1 and 2 set, the two segments on the right.
void LedCell(cairo_t* cr, double ox, double oy, unsigned mask, bool lit) {
    // the segments' ends: left and right, top, middle and bottom
    const double left = 9.5, right = 22.5, top = 4.5, middle = 16, bottom = 27.5;
    // Slants the digit around its middle line: the top moves right by 11.5 * 0.13, about 1.5, and
    // the bottom moves left by as much.
    auto px = [&](double x, double y) { return ox + x + (middle - y) * 0.13; };
    struct {
        double x0, y0, x1, y1;
    } seg[7] = {{left, top, right, top},        {right, top, right, middle},
                {right, middle, right, bottom}, {right, bottom, left, bottom},
                {left, bottom, left, middle},   {left, middle, left, top},
                {left, middle, right, middle}};
    cairo_save(cr);
    // Each pass goes over the whole digit before the next begins, so the halo of one segment
    // cannot cover the bright core of its neighbour.
    for (int pass = 0; pass < (lit ? 4 : 1); ++pass) {
        for (int i = 0; i < 7; ++i) {
            bool on = (mask >> i) & 1;
            if (lit != on) continue;
            cairo_new_path(cr);
            SegmentPath(cr, px(seg[i].x0, seg[i].y0), oy + seg[i].y0, px(seg[i].x1, seg[i].y1),
                        oy + seg[i].y1, 2.1);
            if (!lit) {
                Set(cr, Hex(0x3a1020), 0.9);
                cairo_fill(cr);
                continue;
            }
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            if (pass == 0) {  // wide soft halo
                Set(cr, Hex(0xff2a3c), 0.16);
                cairo_set_line_width(cr, 6.5);
                cairo_stroke(cr);
            } else if (pass == 1) {  // tight halo
                Set(cr, Hex(0xff3b46), 0.35);
                cairo_set_line_width(cr, 3);
                cairo_stroke(cr);
            } else if (pass == 2) {  // the segment
                Set(cr, Hex(0xff4b4b));
                cairo_fill(cr);
            } else {  // hot core
                // The core needs a fresh, thinner outline; its points stay where they were and
                // only the thickness drops from 2.1 to 0.9.
                cairo_new_path(cr);
                SegmentPath(cr, px(seg[i].x0, seg[i].y0), oy + seg[i].y0, px(seg[i].x1, seg[i].y1),
                            oy + seg[i].y1, 0.9);
                Set(cr, Hex(0xffd6c8), 0.95);
                cairo_fill(cr);
            }
        }
    }
    cairo_restore(cr);
}

cairo_surface_t* MakeDigit() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kDigitW, kDigitH);
    cairo_t* cr = cairo_create(s);
    for (int d = 0; d < 10; ++d) {
        cairo_save(cr);
        // One column stays empty at each side of the 32-wide cell, so a halo cannot show up when
        // the neighbouring digit is cut out.
        cairo_rectangle(cr, d * 32 + 1, 0, 30, 32);  // keep every cell to itself
        cairo_clip(cr);
        LedCell(cr, d * 32, 0, LedMask(d), true);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    // The caller owns the surface and must destroy it; destroying the context above released only
    // the context's hold on it.
    return s;
}

// ---------------------------------------------------------------- crane

namespace {

// One prong's centre line from its hinge to its rubber tip, for the left
// prong; the right one is its mirror image. Open: the arm is raised out to
// the side, tip pointing down. Closed: it hugs the grab box (x 8 to 116,
// y 370 to 470) from outside and curls under it.
struct Pt {
    double x, y;
};
const int kProngPts = 7;
// Coordinates within one 128-wide crane cell. Point i here moves to point i of kClosed, so both
// lists need the same length and order. The hinge is equal in both and stays still.
const Pt kOpen[kProngPts] = {{44, 362}, {26, 368}, {12, 376}, {6, 388},
                             {5, 404},  {5, 420},  {8, 434}};
const Pt kClosed[kProngPts] = {{44, 362}, {20, 372}, {7, 386}, {5, 410},
                               {5, 444},  {10, 468}, {30, 475}};

// Blends the open and closed shapes by t, 0 to 1, shifts the result to the cell at ox and paints
// it in layers from wide and dark to narrow and bright.
void Prong(cairo_t* cr, double ox, double t, bool mirror) {
    Pt p[kProngPts];
    // Equal steps of t move the arm slowly at both ends and faster between: 0.2 gives 0.104, 0.4
    // gives 0.352 and 1 gives 1. At 0.2 the tip's x goes from 8 to about 10.3.
    double e = t * t * (3 - 2 * t);  // ease in and out
    for (int i = 0; i < kProngPts; ++i) {
        p[i].x = kOpen[i].x + (kClosed[i].x - kOpen[i].x) * e;
        p[i].y = kOpen[i].y + (kClosed[i].y - kOpen[i].y) * e;
        // Mirrored before ox is added, because 128 - x holds only inside the cell.
        if (mirror) p[i].x = 128 - p[i].x;
        p[i].x += ox;
    }
    auto path = [&](int from, int to, double dx, double dy) {
        cairo_new_path(cr);
        cairo_move_to(cr, p[from].x + dx, p[from].y + dy);
        // A smooth curve through the points (Catmull-Rom as Bezier pieces).
        for (int i = from; i < to; ++i) {
            // At either end of the arm the missing neighbour is replaced by the end point itself.
            // Neighbours come from the whole arm, not from the range asked for, so the grip's
            // short piece follows the same curve as the arm under it.
            Pt a = p[i > 0 ? i - 1 : i], b = p[i], c = p[i + 1],
               d = p[i + 2 < kProngPts ? i + 2 : i + 1];
            cairo_curve_to(cr, b.x + (c.x - a.x) / 6 + dx, b.y + (c.y - a.y) / 6 + dy,
                           c.x - (d.x - b.x) / 6 + dx, c.y - (d.y - b.y) / 6 + dy, c.x + dx,
                           c.y + dy);
        }
    };
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Dark edge, chrome body, bright streak on the lit side.
    path(0, kProngPts - 1, 0, 0);
    Set(cr, Hex(0x262a36));
    cairo_set_line_width(cr, 7);
    cairo_stroke(cr);
    // The stroke above used up the path, so each layer builds it again. At 4.6 over 7 the body
    // leaves 1.2 of dark edge on each side.
    path(0, kProngPts - 1, 0, 0);
    Set(cr, Hex(0x9aa4b8));
    cairo_set_line_width(cr, 4.6);
    cairo_stroke(cr);
    // The sideways shift changes sign with the mirror, which puts the streak on the outer side of
    // both prongs.
    path(0, kProngPts - 1, mirror ? 0.6 : -0.6, -0.6);
    Set(cr, Hex(0xf4f7ff), 0.9);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    // Pink rubber grip at the tip.
    path(kProngPts - 2, kProngPts - 1, 0, 0);
    Set(cr, Hex(0x7a1240));
    // Slightly wider than the arm's 7, so the grip hides the dark edge beneath it.
    cairo_set_line_width(cr, 7.2);
    cairo_stroke(cr);
    path(kProngPts - 2, kProngPts - 1, 0, 0);
    Set(cr, Hex(0xff5fa8));
    cairo_set_line_width(cr, 4.6);
    cairo_stroke(cr);
    path(kProngPts - 2, kProngPts - 1, mirror ? 0.5 : -0.5, -0.7);
    Set(cr, Hex(0xffc4e0), 0.9);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    cairo_restore(cr);
    // Hinge bolt.
    Sphere(cr, p[0].x, p[0].y, 3.6, Hex(0x8890a4), Hex(0xffffff));
}

void Cable(cairo_t* cr, double cx, double y0, double y1) {
    cairo_rectangle(cr, cx - 2.5, y0, 5, y1 - y0);
    Set(cr, Hex(0x1e2230));
    cairo_fill(cr);
    cairo_rectangle(cr, cx - 1.6, y0, 3.2, y1 - y0);
    FillChromeH(cr, cx - 1.6, cx + 1.6);
    // FillChromeH keeps its path, and the rectangle must be gone before the clip is built.
    cairo_new_path(cr);
    // Twisted strands.
    cairo_save(cr);
    cairo_rectangle(cr, cx - 1.6, y0, 3.2, y1 - y0);
    cairo_clip(cr);
    cairo_set_line_width(cr, 0.9);
    Set(cr, Hex(0x3a4050), 0.55);
    // Starts 4 above the top so that a strand already crosses the first rows. The strands are 4
    // wide, more than the 3.2 of the core, and the clip trims them.
    for (double y = y0 - 4; y < y1; y += 4) {
        cairo_move_to(cr, cx - 2, y);
        cairo_line_to(cr, cx + 2, y + 3);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Paints one picture of the crane in column n, from back to front: cable, pulley, prongs, hub.
// Stage 0 is fully open and stage 5 fully closed, since t is n / 5; a larger n would carry the
// prongs past their closed shape.
void CraneStage(cairo_t* cr, int n) {
    const double ox = n * 128, cx = ox + 64;
    double t = n / 5.0;

    // Runs 10 past the top of the pulley block at 296, which then covers the end, so no gap can
    // show between them.
    Cable(cr, cx, 0, 306);

    // Pulley block: side plates, the grooved sheave with spokes, the axle.
    RoundedRect(cr, cx - 20, 296, 40, 44, 8);
    Set(cr, Hex(0x262a36));
    cairo_fill(cr);
    RoundedRect(cr, cx - 18.5, 297.5, 37, 41, 7);
    FillChromeH(cr, cx - 18.5, cx + 18.5);
    cairo_new_path(cr);
    cairo_arc(cr, cx, 315, 14.5, 0, 2 * M_PI);
    Set(cr, Hex(0x20232e));
    cairo_fill(cr);
    cairo_pattern_t* p = cairo_pattern_create_radial(cx - 4, 311, 1, cx, 315, 13.5);
    Stop(p, 0, Hex(0xfff2c4));
    Stop(p, 0.6, Hex(0xe0a83a));
    Stop(p, 1, Hex(0x8a5a12));
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, 315, 13.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_arc(cr, cx, 315, 10, 0, 2 * M_PI);
    Set(cr, Hex(0x6a4410), 0.8);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    for (int k = 0; k < 6; ++k) {  // spokes, turned a little every stage
        // Spokes stand 60 degrees apart, and 0.18 radians, about 10 degrees, is added per stage,
        // so the wheel seems to turn when the stages play in order.
        double a = k * M_PI / 3 + n * 0.18;
        cairo_move_to(cr, cx + std::cos(a) * 3, 315 + std::sin(a) * 3);
        cairo_line_to(cr, cx + std::cos(a) * 9.5, 315 + std::sin(a) * 9.5);
    }
    Set(cr, Hex(0x7a5014));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    Sphere(cr, cx, 315, 3.8, Hex(0x9098aa), Hex(0xffffff));
    // The cable runs over the sheave's front.
    cairo_rectangle(cr, cx - 1.6, 300, 3.2, 15);
    FillChromeH(cr, cx - 1.6, cx + 1.6);
    cairo_new_path(cr);

    // Prongs behind the hub.
    Prong(cr, ox, t, false);
    Prong(cr, ox, t, true);

    // Hub: a chrome bell with a pink light ring.
    cairo_new_path(cr);
    cairo_move_to(cr, cx - 22, 338);
    cairo_line_to(cr, cx + 22, 338);
    cairo_curve_to(cr, cx + 34, 340, cx + 36, 356, cx + 32, 366);
    cairo_line_to(cr, cx - 32, 366);
    cairo_curve_to(cr, cx - 36, 356, cx - 34, 340, cx - 22, 338);
    cairo_close_path(cr);
    Set(cr, Hex(0x262a36));
    cairo_set_line_width(cr, 2.5);
    // The outline is stroked first and the fill then covers its inner half, leaving 1.25 of dark
    // edge outside the bell.
    cairo_stroke_preserve(cr);
    FillChromeH(cr, cx - 34, cx + 34);
    cairo_new_path(cr);
    RoundedRect(cr, cx - 31, 350, 62, 8, 4);
    FillVgrad(cr, 350, 358, Hex(0xff9ccc), Hex(0xd8186e));
    Set(cr, Hex(0x6a0c38));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (int k = 0; k < 5; ++k) {
        double lx = cx - 22 + k * 11;
        // Even stages light lamps 0, 2 and 4, odd stages lamps 1 and 3.
        bool on = (k + n) % 2 == 0;  // the lights chase as the claw closes
        cairo_arc(cr, lx, 354, 2, 0, 2 * M_PI);
        Set(cr, on ? Hex(0xfffbe0) : Hex(0xff7ab8));
        cairo_fill(cr);
    }
    // Lower lip of the bell, where the prongs hang.
    RoundedRect(cr, cx - 30, 362, 60, 6, 3);
    FillVgrad(cr, 362, 368, Hex(0xc8cfdc), Hex(0x444b5c));
    cairo_new_path(cr);
}

}  // namespace

cairo_surface_t* MakeCatcher() {
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCraneW * kCraneStages, kCraneH);
    cairo_t* cr = cairo_create(s);
    for (int n = 0; n < kCraneStages; ++n) {
        cairo_save(cr);
        // The clip keeps each stage inside its column, since users of the sheet cut it at
        // multiples of 128.
        cairo_rectangle(cr, n * 128, 0, 128, 480);
        cairo_clip(cr);
        CraneStage(cr, n);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return s;
}

// ---------------------------------------------------------------- balls

namespace {

const Rgb kInk = Hex(0x3a1626);

// Draws an upright oval with a large glint at the upper left and a small one at the lower right.
// It starts with an arc and no new path, so the path must be empty on entry.
void EyeOpen(cairo_t* cr, double x, double y, double s) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, s * 0.8, s);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The oval is already in the path, so the matrix can go back before the fill and the glints
    // stay round.
    cairo_restore(cr);
    Set(cr, kInk);
    cairo_fill(cr);
    cairo_arc(cr, x - s * 0.28, y - s * 0.38, s * 0.34, 0, 2 * M_PI);
    Set(cr, {1, 1, 1});
    cairo_fill(cr);
    cairo_arc(cr, x + s * 0.25, y + s * 0.35, s * 0.16, 0, 2 * M_PI);
    cairo_fill(cr);
}

// An arc eye: up = happy (^), down = asleep (u).
void EyeArc(cairo_t* cr, double x, double y, double s, bool up) {
    cairo_new_path(cr);
    if (up)
        cairo_arc(cr, x, y + s * 0.5, s, M_PI * 1.15, M_PI * 1.85);
    else
        cairo_arc(cr, x, y - s * 0.5, s, M_PI * 0.15, M_PI * 0.85);
    Set(cr, kInk);
    cairo_set_line_width(cr, s * 0.42);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

void Blush(cairo_t* cr, double x, double y, double s) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The gradient and the circle are both made in this stretched space, so the fade follows the
    // oval, 1.3 s by 0.75 s, right to its edge.
    cairo_scale(cr, s * 1.3, s * 0.75);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    Stop(p, 0, Hex(0xff4f8b), 0.75);
    Stop(p, 1, Hex(0xff4f8b), 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void Star(cairo_t* cr, double x, double y, double r, Rgb c, double a) {
    cairo_new_path(cr);
    for (int k = 0; k < 10; ++k) {
        // Ten corners 36 degrees apart, starting straight up; odd ones are pulled in to 0.45 r,
        // which makes five points.
        double ang = -M_PI / 2 + k * M_PI / 5, rr = (k % 2) ? r * 0.45 : r;
        double px = x + std::cos(ang) * rr, py = y + std::sin(ang) * rr;
        if (k == 0)
            cairo_move_to(cr, px, py);
        else
            cairo_line_to(cr, px, py);
    }
    cairo_close_path(cr);
    Set(cr, c, a);
    cairo_fill(cr);
}

// A four-pointed twinkle.
void Twinkle(cairo_t* cr, double x, double y, double r) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, y - r);
    // Both control points sit at the same spot near the centre, and that pulls the side inwards
    // and leaves the tips sharp.
    cairo_curve_to(cr, x + r * 0.12, y - r * 0.12, x + r * 0.12, y - r * 0.12, x + r, y);
    cairo_curve_to(cr, x + r * 0.12, y + r * 0.12, x + r * 0.12, y + r * 0.12, x, y + r);
    cairo_curve_to(cr, x - r * 0.12, y + r * 0.12, x - r * 0.12, y + r * 0.12, x - r, y);
    cairo_curve_to(cr, x - r * 0.12, y - r * 0.12, x - r * 0.12, y - r * 0.12, x, y - r);
    cairo_close_path(cr);
    Set(cr, Hex(0xfffbe6));
    cairo_fill_preserve(cr);
    Set(cr, Hex(0xd08a00), 0.8);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
}

// mood 0: asleep on the heap; 1: delighted (grabbed, face 0); 2: winking
// with the tongue out (grabbed, face 1).
void Face(cairo_t* cr, double cx, double cy, double r, int mood) {
    // Sizes and offsets below are multiplied by s, so one design fits both balls: s is about 1.07
    // for a radius of 36.5 and 0.85 for 29, which puts the eyes 11.8 or 9.4 from the middle.
    double s = r / 34.0;  // faces are designed on the big ball
    double ey = cy + 2 * s, ex = 11 * s, my = cy + 13 * s;
    cairo_save(cr);
    if (mood == 0) {
        EyeArc(cr, cx - ex, ey, 5 * s, false);
        EyeArc(cr, cx + ex, ey, 5 * s, false);
        cairo_new_path(cr);
        cairo_arc(cr, cx, my - 1 * s, 3.4 * s, 0.15 * M_PI, 0.85 * M_PI);
        Set(cr, kInk);
        cairo_set_line_width(cr, 1.8 * s);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        Blush(cr, cx - 19 * s, cy + 9 * s, 4 * s);
        Blush(cr, cx + 19 * s, cy + 9 * s, 4 * s);
    } else if (mood == 1) {
        EyeOpen(cr, cx - ex, ey - 1 * s, 5.5 * s);
        EyeOpen(cr, cx + ex, ey - 1 * s, 5.5 * s);
        // Wide open smile with a red mouth and tongue.
        cairo_new_path(cr);
        cairo_move_to(cr, cx - 10 * s, my - 3 * s);
        cairo_curve_to(cr, cx - 9 * s, my + 10 * s, cx + 9 * s, my + 10 * s, cx + 10 * s,
                       my - 3 * s);
        cairo_close_path(cr);
        Set(cr, Hex(0x7a0f2a));
        cairo_fill_preserve(cr);
        cairo_save(cr);
        cairo_clip_preserve(cr);
        cairo_arc(cr, cx, my + 8 * s, 6 * s, 0, 2 * M_PI);
        Set(cr, Hex(0xff6a7a));
        cairo_fill(cr);
        cairo_restore(cr);
        Set(cr, kInk);
        cairo_set_line_width(cr, 1.6 * s);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        Blush(cr, cx - 20 * s, cy + 9 * s, 5 * s);
        Blush(cr, cx + 20 * s, cy + 9 * s, 5 * s);
        Twinkle(cr, cx + 25 * s, cy - 22 * s, 7 * s);
        Twinkle(cr, cx - 27 * s, cy - 12 * s, 4.5 * s);
    } else {
        EyeOpen(cr, cx - ex, ey - 1 * s, 5.5 * s);
        EyeArc(cr, cx + ex, ey + 1 * s, 5 * s, true);
        // Cheeky grin with the tongue out to one side.
        cairo_new_path(cr);
        // The lowest point is at my + 4 s and the right end near (cx + 7.3 s, my + 0.3 s); the
        // tongue below hangs between those two.
        cairo_arc(cr, cx, my - 5 * s, 9 * s, 0.2 * M_PI, 0.8 * M_PI);
        Set(cr, kInk);
        cairo_set_line_width(cr, 2 * s);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, cx + 0.5 * s, my + 3.2 * s);
        cairo_curve_to(cr, cx + 1 * s, my + 11 * s, cx + 9 * s, my + 11 * s, cx + 7.5 * s,
                       my + 1.2 * s);
        cairo_close_path(cr);
        Set(cr, Hex(0xff5a78));
        cairo_fill_preserve(cr);
        Set(cr, kInk);
        cairo_set_line_width(cr, 1.4 * s);
        cairo_stroke(cr);
        cairo_move_to(cr, cx + 4.2 * s, my + 4 * s);
        cairo_line_to(cr, cx + 4.5 * s, my + 7 * s);
        Set(cr, Hex(0xa02040));
        cairo_set_line_width(cr, 1 * s);
        cairo_stroke(cr);
        Blush(cr, cx - 20 * s, cy + 9 * s, 5 * s);
        Blush(cr, cx + 20 * s, cy + 9 * s, 5 * s);
        Star(cr, cx + 26 * s, cy - 20 * s, 6.5 * s, Hex(0xfff3a0), 1);
        // A smaller white star on the same centre gives the yellow one a bright core.
        Star(cr, cx + 26 * s, cy - 20 * s, 3.2 * s, Hex(0xffffff), 0.9);
    }
    cairo_restore(cr);
}

// big: a sunny yellow ball with a pink band of stars; small: a sky-blue
// ball with cream polka dots.
void PrizeBall(cairo_t* cr, double ox, double oy, bool big, int mood) {
    // The ball sits high in its cell to leave room for the shadow. For the big one the outline
    // runs from 0.5 to 75.5 below oy, and the shadow from 72.8 to 79.2 of 80.
    double cell = big ? 80 : 64, r = big ? 36.5 : 29;
    double cx = ox + cell / 2, cy = oy + r + 1.5;
    // Soft shadow where it rests.
    cairo_save(cr);
    cairo_translate(cr, cx, oy + cell - 4);
    cairo_scale(cr, r * 0.8, 3.2);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    Stop(p, 0, {0, 0, 0}, 0.5);
    Stop(p, 1, {0, 0, 0}, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);

    Rgb base = big ? Hex(0xffc320) : Hex(0x3aa8ff);
    Rgb rim = big ? Hex(0xfff0b8) : Hex(0xc8f2ff);
    // Dark outline so the ball reads against the black case.
    cairo_arc(cr, cx, cy, r + 1, 0, 2 * M_PI);
    Set(cr, big ? Hex(0x7a3a00) : Hex(0x0b2a66));
    cairo_fill(cr);
    Sphere(cr, cx, cy, r, base, rim);

    cairo_save(cr);
    // Limits the pattern and the shading to the ball; the face comes after this clip is lifted.
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_clip(cr);
    if (big) {
        // A band round the ball, curved as it wraps the sphere: the part of
        // one ellipse below a second one just above it.
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_save(cr);
        // This lower ellipse becomes a clip inside the ball's clip. Its bottom is at cy - 0.05 r.
        cairo_translate(cr, cx, cy - r * 0.55);
        cairo_scale(cr, r * 1.2, r * 0.5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_clip(cr);
        // The rectangle and the upper ellipse are filled together by the even-odd rule, so the
        // ellipse becomes a hole. Its bottom is at cy - 0.32 r, which leaves a band of 0.27 r in
        // the middle, about 10 on the big ball.
        cairo_rectangle(cr, ox, oy, cell, cell);
        cairo_save(cr);
        cairo_translate(cr, cx, cy - r * 0.82);
        cairo_scale(cr, r * 1.2, r * 0.5);
        // Without this the arc would be joined to the rectangle's corner by a stray line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        Set(cr, Hex(0xff4f9a), 0.9);
        cairo_fill(cr);
        cairo_restore(cr);
        for (int k = -2; k <= 2; ++k) {
            // The stars rise towards the sides to follow the band: with the k * k term below, the
            // middle one is at cy - 0.15 r and the outer ones at cy - 0.31 r. They also fade from
            // 0.95 to 0.71.
            double sx = cx + k * r * 0.42, sy = cy - r * 0.1 - std::abs(k) * r * 0.04 - r * 0.05;
            Star(cr, sx, sy - r * 0.02 * k * k, r * 0.09, Hex(0xfff6d0), 0.95 - 0.12 * std::abs(k));
        }
    } else {
        // Each entry holds the centre's x and y and the dot's size as fractions of r, measured
        // from the middle of the ball.
        const double dots[][3] = {{-0.62, -0.2, 0.16}, {0.66, -0.25, 0.15}, {-0.1, -0.72, 0.13},
                                  {0.45, 0.7, 0.13},   {-0.55, 0.62, 0.12}, {0.85, 0.3, 0.1}};
        for (const auto& d : dots) {
            cairo_save(cr);
            cairo_translate(cr, cx + d[0] * r, cy + d[1] * r);
            // Only the width shrinks: the dot at (0.85, 0.3) is 0.90 from the middle, so it keeps
            // about 0.68 of its width and its full height.
            double k = 1 - 0.35 * std::hypot(d[0], d[1]);  // foreshortened near the edge
            cairo_scale(cr, d[2] * r * k, d[2] * r);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            Set(cr, Hex(0xfff7e0), 0.85);
            cairo_fill(cr);
        }
    }
    // Shade the pattern with the body's light again, lightly.
    p = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.2, cx, cy, r);
    Stop(p, 0, {1, 1, 1}, 0.0);
    Stop(p, 0.8, {0, 0, 0}, 0.1);
    Stop(p, 1, {0, 0, 0}, 0.35);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);

    // Drawn outside the ball's clip because the twinkles and stars of the awake faces reach over
    // the rim; the cell's clip from MakeBall still holds.
    Face(cr, cx, cy, r, mood);
    // Gloss over the face too.
    Glow(cr, cx - r * 0.42, cy - r * 0.52, r * 0.22, {1, 1, 1}, 0.55);
}

}  // namespace

cairo_surface_t* MakeBall() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBallW, kBallH);
    cairo_t* cr = cairo_create(s);
    for (int row = 0; row < 3; ++row) {
        for (int big = 0; big < 2; ++big) {
            // The big ball is at x 0 and the small one at 192, with rows 128 apart. Draw in the
            // preview cuts at the same places, so a change here must be made there too.
            double ox = big ? 0 : 192, oy = row * 128, cell = big ? 80 : 64;
            cairo_save(cr);
            cairo_rectangle(cr, ox, oy, cell, cell);
            cairo_clip(cr);
            // The row number is the mood as well: row 0 sleeps, row 1 is delighted and row 2
            // winks.
            PrizeBall(cr, ox, oy, big, row);
            cairo_restore(cr);
        }
    }
    cairo_destroy(cr);
    return s;
}
