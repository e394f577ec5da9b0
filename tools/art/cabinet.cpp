// bg.png: the cabinet front seen in play (rows 0 to 479), its lower body
// seen behind the result panel (rows 480 to 959), and the two lit key
// hints kept to the right of x = 640. card.png: the card of the controls
// the platform shows over the cabinet, in the same colours and chrome.
//
// The balls and the crane are drawn under this picture on a black screen,
// so the case cannot have an opaque back wall: the wall pattern, the lights
// and the glass are painted with low alpha over the whole case, faintest
// where the balls lie, so that the black behind them reads as a dim,
// patterned back wall and the prizes stay bright in front of it.
#include <cmath>
#include <initializer_list>

#include "art.h"
#include "lettering.h"

namespace {

const Rgb kPink = Hex(0xff6fb5);
const Rgb kPinkDeep = Hex(0xd81f7d);
const Rgb kCream = Hex(0xfff1dc);
const Rgb kPlum = Hex(0x2a0d2c);
const Rgb kZBlue = Hex(0x22a4ff);
const Rgb kXOrange = Hex(0xff7a1a);

// Where the game puts things on the cabinet front (scene pixels).
const double kZHintX = 249, kZHintY = 418;    // 64 x 48
const double kXHintX = 391, kXHintY = 409;    // 50 x 60
const double kZButtonX = 24, kZButtonY = 24;  // inside the Z hint
const double kXButtonX = 25, kXButtonY = 37;  // inside the X hint
const double kButtonR = 18;

// ------------------------------------------------------------ the parts

void Bolt(cairo_t* cr, double x, double y, double r) {
    Sphere(cr, x, y, r, Hex(0xa8b0c0), Hex(0xffffff));
}

// A round arcade button in its chrome ring; lit adds the glow of the lamp
// inside.
void ArcadeButton(cairo_t* cr, double cx, double cy, Rgb c, bool lit, const char* letter) {
    const double r = kButtonR;
    // Shadow on the panel.
    Glow(cr, cx + 1.5, cy + 3, r + 5, {0.2, 0, 0.1}, 0.45);
    if (lit) Glow(cr, cx, cy, r + 6, Lighter(c, 0.3), 0.7);
    // Chrome ring.
    cairo_arc(cr, cx, cy, r + 4, 0, 2 * M_PI);
    Set(cr, Hex(0x2a2030));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r + 3, 0, 2 * M_PI);
    FillChromeV(cr, cy - r - 3, cy + r + 3);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r + 0.5, 0, 2 * M_PI);
    Set(cr, Hex(0x2a1020));
    cairo_fill(cr);
    // The dome.
    Rgb body = lit ? Lighter(c, 0.15) : Darker(Mix(c, Hex(0x9a5a8a), 0.2), 0.42);
    cairo_pattern_t* p =
        cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, r * 0.1, cx, cy, r);
    Stop(p, 0, lit ? Lighter(c, 0.85) : Lighter(body, 0.35));
    Stop(p, 0.55, body);
    Stop(p, 1, Darker(body, lit ? 0.25 : 0.45));
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Letter on the cap.
    Rgb ink = lit ? Hex(0xffffff) : Lighter(body, 0.3);
    LabelText(cr, letter, cx + 0.5, cy - 7, 14, 0, 6.2, Darker(c, lit ? 0.5 : 0.7), 0.9);
    LabelText(cr, letter, cx, cy - 7.5, 14, 0, 3.4, ink);
    // Gloss.
    cairo_save(cr);
    cairo_translate(cr, cx - r * 0.2, cy - r * 0.55);
    cairo_scale(cr, r * 0.6, r * 0.28);
    p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    Stop(p, 0, {1, 1, 1}, lit ? 0.7 : 0.35);
    Stop(p, 1, {1, 1, 1}, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// A fat arrow: dir 0 points right, 1 points down.
void Arrow(cairo_t* cr, double cx, double cy, double s, int dir, Rgb c, bool lit) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    if (dir == 1) cairo_rotate(cr, M_PI / 2);
    cairo_scale(cr, s, s);
    cairo_new_path(cr);
    cairo_move_to(cr, -1, -0.35);
    cairo_line_to(cr, 0.05, -0.35);
    cairo_line_to(cr, 0.05, -0.9);
    cairo_line_to(cr, 1, 0);
    cairo_line_to(cr, 0.05, 0.9);
    cairo_line_to(cr, 0.05, 0.35);
    cairo_line_to(cr, -1, 0.35);
    cairo_close_path(cr);
    cairo_restore(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Set(cr, Darker(c, lit ? 0.45 : 0.7), lit ? 1 : 0.8);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke_preserve(cr);
    if (lit) {
        FillVgrad(cr, cy - s, cy + s, Lighter(c, 0.75), c);
    } else {
        Set(cr, Darker(Mix(c, Hex(0x9a5a8a), 0.2), 0.42));
        cairo_fill_preserve(cr);
    }
    cairo_new_path(cr);
}

void ZHint(cairo_t* cr, double ox, double oy, bool lit) {
    ArcadeButton(cr, ox + kZButtonX, oy + kZButtonY, kZBlue, lit, "Z");
    Arrow(cr, ox + 54, oy + 24, 6.5, 0, kZBlue, lit);
}

void XHint(cairo_t* cr, double ox, double oy, bool lit) {
    ArcadeButton(cr, ox + kXButtonX, oy + kXButtonY, kXOrange, lit, "X");
    if (lit) Arrow(cr, ox + 25, oy + 7.5, 6.5, 1, kXOrange, true);
}

// A row of marquee bulbs; every other one burns brighter.
void Bulbs(cairo_t* cr, double x0, double y0, double x1, double y1, int n) {
    for (int i = 0; i < n; ++i) {
        double t = n == 1 ? 0.5 : double(i) / (n - 1);
        double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        bool hot = i % 2 == 0;
        Glow(cr, x, y, 6, Hex(0xfff0a0), hot ? 0.7 : 0.35);
        cairo_arc(cr, x, y, 2.6, 0, 2 * M_PI);
        Set(cr, Hex(0x6a3000));
        cairo_fill(cr);
        cairo_arc(cr, x, y, 2.1, 0, 2 * M_PI);
        Set(cr, hot ? Hex(0xfffbe8) : Hex(0xffd36a));
        cairo_fill(cr);
    }
}

void StarShape(cairo_t* cr, double x, double y, double r, double inner) {
    cairo_new_path(cr);
    for (int k = 0; k < 10; ++k) {
        double a = -M_PI / 2 + k * M_PI / 5, rr = (k % 2) ? r * inner : r;
        if (k == 0)
            cairo_move_to(cr, x + std::cos(a) * rr, y + std::sin(a) * rr);
        else
            cairo_line_to(cr, x + std::cos(a) * rr, y + std::sin(a) * rr);
    }
    cairo_close_path(cr);
}

void ShinyStar(cairo_t* cr, double x, double y, double r, Rgb c) {
    StarShape(cr, x, y, r, 0.45);
    Set(cr, Darker(c, 0.6));
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    FillVgrad(cr, y - r, y + r, Lighter(c, 0.7), c);
    cairo_new_path(cr);
}

// The candy body: pink with soft diagonal stripes of lighter pink.
void CandyBody(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_rectangle(cr, x, y, w, h);
    FillVgrad(cr, y, y + h, Hex(0xff86c2), Hex(0xe23c8e));
    cairo_new_path(cr);
    for (double s = x - h; s < x + w; s += 34) {
        cairo_move_to(cr, s, y + h);
        cairo_line_to(cr, s + h, y);
        cairo_line_to(cr, s + h + 14, y);
        cairo_line_to(cr, s + 14, y + h);
        cairo_close_path(cr);
    }
    Set(cr, Hex(0xffffff), 0.1);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A horizontal chrome strip with a dark edge.
void ChromeBar(cairo_t* cr, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
    Set(cr, Hex(0x3a2a3a));
    cairo_fill(cr);
    cairo_rectangle(cr, x, y + 0.8, w, h - 1.6);
    FillChromeV(cr, y, y + h);
    cairo_new_path(cr);
}

// ------------------------------------------------------------ the front

void CaseInterior(cairo_t* cr) {
    // The back wall: pink and lilac diagonal stripes with stars, seen
    // through the dark of the case.
    cairo_push_group(cr);
    cairo_rectangle(cr, 0, 24, 640, 400);
    Set(cr, Hex(0xd27cff));
    cairo_fill(cr);
    for (double s = -420; s < 660; s += 44) {
        cairo_move_to(cr, s, 424);
        cairo_line_to(cr, s + 400, 24);
        cairo_line_to(cr, s + 422, 24);
        cairo_line_to(cr, s + 22, 424);
        cairo_close_path(cr);
    }
    Set(cr, Hex(0xff8ccc));
    cairo_fill(cr);
    Lcg rng(20240611);
    for (int i = 0; i < 46; ++i) {
        double x = rng.Unit() * 640, y = 40 + rng.Unit() * 370, r = 3 + rng.Unit() * 5;
        StarShape(cr, x, y, r, 0.42);
        Set(cr, Hex(0xfff6c0));
        cairo_fill(cr);
    }
    cairo_pattern_t* wall = cairo_pop_group(cr);
    cairo_pattern_t* m = cairo_pattern_create_linear(0, 24, 0, 424);
    cairo_pattern_add_color_stop_rgba(m, 0.0, 0, 0, 0, 0.16);
    cairo_pattern_add_color_stop_rgba(m, 0.35, 0, 0, 0, 0.15);
    cairo_pattern_add_color_stop_rgba(m, 0.46, 0, 0, 0, 0.09);
    cairo_pattern_add_color_stop_rgba(m, 1.0, 0, 0, 0, 0.07);
    cairo_set_source(cr, wall);
    cairo_mask(cr, m);
    cairo_pattern_destroy(m);
    cairo_pattern_destroy(wall);

    // Light from the lamps under the marquee.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 28, 0, 90);
    Stop(p, 0, Hex(0xffe6f4), 0.12);
    Stop(p, 1, Hex(0xffe6f4), 0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 28, 640, 62);
    cairo_fill(cr);
    cairo_pattern_destroy(p);

    // Glass: a few soft diagonal highlights, faint over the prizes.
    cairo_push_group(cr);
    const double bands[][2] = {{250, 34}, {300, 10}, {470, 22}, {600, 8}};
    for (const auto& b : bands) {
        double x = b[0], w = b[1];
        cairo_pattern_t* g = cairo_pattern_create_linear(x, 0, x + w, 0);
        Stop(g, 0, {1, 1, 1}, 0);
        Stop(g, 0.5, {1, 1, 1}, 1);
        Stop(g, 1, {1, 1, 1}, 0);
        cairo_set_source(cr, g);
        cairo_move_to(cr, x + 120, 30);
        cairo_line_to(cr, x + 120 + w, 30);
        cairo_line_to(cr, x + w - 150, 420);
        cairo_line_to(cr, x - 150, 420);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    cairo_pattern_t* glass = cairo_pop_group(cr);
    m = cairo_pattern_create_linear(0, 30, 0, 420);
    cairo_pattern_add_color_stop_rgba(m, 0.0, 0, 0, 0, 0.12);
    cairo_pattern_add_color_stop_rgba(m, 0.4, 0, 0, 0, 0.07);
    cairo_pattern_add_color_stop_rgba(m, 1.0, 0, 0, 0, 0.04);
    cairo_set_source(cr, glass);
    cairo_mask(cr, m);
    cairo_pattern_destroy(m);
    cairo_pattern_destroy(glass);

    // The upright edges of the glass.
    for (double x : {1.5, 638.5}) {
        cairo_move_to(cr, x, 30);
        cairo_line_to(cr, x, 420);
    }
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, 30, 0, 420);
    Stop(edge, 0, {1, 1, 1}, 0.05);
    Stop(edge, 0.45, {1, 1, 1}, 0.05);
    Stop(edge, 1, {1, 1, 1}, 0.05);
    cairo_set_source(cr, edge);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_pattern_destroy(edge);
}

void Header(cairo_t* cr) {
    // Dark read-out strips for the pocket money and the score.
    cairo_rectangle(cr, 0, 0, 640, 28);
    FillVgrad(cr, 0, 28, Hex(0x1a0820), kPlum);
    cairo_new_path(cr);
    ChromeBar(cr, 0, 26, 640, 5);

    // The marquee, hanging into the case in the middle.
    const double x0 = 132, x1 = 492, h = 42;
    RoundedRect(cr, x0, -14, x1 - x0, h + 14, 13);
    Set(cr, Hex(0x2a1020));
    cairo_fill(cr);
    RoundedRect(cr, x0 + 1, -13, x1 - x0 - 2, h + 12, 12);
    FillChromeV(cr, 0, h);
    cairo_new_path(cr);
    RoundedRect(cr, x0 + 5, -10, x1 - x0 - 10, h + 5, 9);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h - 4);
    Stop(p, 0, Hex(0xff4fa6));
    Stop(p, 0.5, Hex(0xff9ad0));
    Stop(p, 1, Hex(0xc3126a));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Light behind the letters.
    cairo_save(cr);
    RoundedRect(cr, x0 + 5, -10, x1 - x0 - 10, h + 5, 9);
    cairo_clip(cr);
    cairo_save(cr);
    cairo_translate(cr, 312, 19);
    cairo_scale(cr, 150, 20);
    p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    Stop(p, 0, Hex(0xfff4fb), 0.9);
    Stop(p, 1, Hex(0xfff4fb), 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    cairo_restore(cr);
    BubbleText(cr, "PINCHWELL", 312, 7, 22, 7, 5.2, Hex(0xfffbe6), Hex(0xffc21a), Hex(0x6a0838));
    ShinyStar(cr, x0 + 24, 18, 10, Hex(0xffd21a));
    ShinyStar(cr, x1 - 24, 18, 10, Hex(0xffd21a));
    Bulbs(cr, x0 + 46, 36, x1 - 46, 36, 15);
}

void Chute(cairo_t* cr) {
    // Acrylic guard round the mouth: tinted, mostly clear.
    cairo_rectangle(cr, 4, 206, 207, 72);
    FillVgrad(cr, 206, 278, Hex(0xbff4ff), Hex(0xbff4ff), 0.08);
    cairo_new_path(cr);
    cairo_rectangle(cr, 4.5, 206.5, 206, 80);
    Set(cr, Hex(0xe8fbff), 0.18);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    // Front wall.
    const double top = 280;
    RoundedRect(cr, 0, top, 215, 150, 6);
    Set(cr, Hex(0x4a0a2c));
    cairo_fill(cr);
    RoundedRect(cr, 2, top + 2, 211, 146, 5);
    FillVgrad(cr, top, 424, Hex(0xff8ac6), Hex(0xc81e72));
    cairo_new_path(cr);
    // Inner panel with a light inside it.
    RoundedRect(cr, 16, top + 16, 183, 110, 10);
    Set(cr, Hex(0x8a1048));
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    FillVgrad(cr, top + 16, top + 126, Hex(0xffd3ea), Hex(0xff7ab8));
    cairo_new_path(cr);
    Glow(cr, 108, top + 50, 70, Hex(0xffffff), 0.5);
    BubbleText(cr, "PRIZE", 108, top + 28, 24, 7, 5.5, Hex(0xfffbe6), Hex(0xffc21a), Hex(0x7a0a42));
    Arrow(cr, 108, top + 90, 15, 1, Hex(0xff3b8e), true);
    // Chrome lip of the mouth.
    RoundedRect(cr, 0, top - 6, 215, 12, 5);
    Set(cr, Hex(0x3a2a3a));
    cairo_fill(cr);
    RoundedRect(cr, 1, top - 5, 213, 10, 4);
    FillChromeV(cr, top - 5, top + 5);
    cairo_new_path(cr);
    Bolt(cr, 10, top, 2.4);
    Bolt(cr, 205, top, 2.4);
}

void ControlPanel(cairo_t* cr) {
    const double top = 420;
    // The panel top, cream, with a chrome lip against the case.
    cairo_rectangle(cr, 0, top, 640, 60);
    FillVgrad(cr, top, 480, Hex(0xfff6ea), Hex(0xf4c9d8));
    cairo_new_path(cr);
    // Pink inlay under the buttons.
    RoundedRect(cr, 232, top + 8, 218, 50, 25);
    Set(cr, Hex(0xb01862), 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    FillVgrad(cr, top + 8, top + 58, Hex(0xff9fcf), Hex(0xe04893));
    cairo_new_path(cr);
    ChromeBar(cr, 0, top, 640, 6);
    cairo_rectangle(cr, 0, 474, 640, 6);
    FillVgrad(cr, 474, 480, Hex(0xe9a7c3), Hex(0xb0537e));
    cairo_new_path(cr);

    // The price plate on the left.
    RoundedRect(cr, 26, top + 12, 168, 40, 8);
    Set(cr, Hex(0x9a1a5a));
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    FillVgrad(cr, top + 12, top + 52, Hex(0xffffff), Hex(0xffe3ef));
    cairo_new_path(cr);
    LabelText(cr, "1 PLAY 100", 110, top + 22, 16, 4, 3.2, kPinkDeep);
    Bolt(cr, 32, top + 18, 2);
    Bolt(cr, 188, top + 18, 2);
    Bolt(cr, 32, top + 46, 2);
    Bolt(cr, 188, top + 46, 2);

    // Buttons, unlit, where the hints light them.
    ZHint(cr, kZHintX, kZHintY, false);
    XHint(cr, kXHintX, kXHintY, false);

    // Credit display: a dark window with the unlit segments behind the
    // digits at (564, 422) and (596, 422).
    RoundedRect(cr, 556, top - 2, 80, 44, 6);
    Set(cr, Hex(0x2a1a2a));
    cairo_fill(cr);
    RoundedRect(cr, 557, top - 1, 78, 42, 5);
    FillChromeV(cr, top - 1, top + 41);
    cairo_new_path(cr);
    RoundedRect(cr, 561, top + 1, 70, 36, 3);
    FillVgrad(cr, top + 1, top + 37, Hex(0x1a0610), Hex(0x0c0206));
    cairo_new_path(cr);
    LedCell(cr, 564, 422, 0x7F, false);
    LedCell(cr, 596, 422, 0x7F, false);
    // Glass glint on the display.
    cairo_move_to(cr, 566, top + 2);
    cairo_line_to(cr, 580, top + 2);
    cairo_line_to(cr, 570, top + 36);
    cairo_line_to(cr, 562, top + 36);
    cairo_close_path(cr);
    Set(cr, {1, 1, 1}, 0.05);
    cairo_fill(cr);
    LabelText(cr, "CREDIT", 596, top + 44, 8, 2.5, 1.8, Hex(0x9a1a5a));
    // A little star decal between the buttons and the display.
    ShinyStar(cr, 500, top + 30, 12, Hex(0xffd21a));
}

// ------------------------------------------------------------ lower body

void LowerBody(cairo_t* cr) {
    // Bumper under the control panel: dark behind the texts at the top of
    // the screen while the result is shown.
    cairo_rectangle(cr, 0, 480, 640, 24);
    FillVgrad(cr, 480, 504, Hex(0x140510), Hex(0x2a0d24));
    cairo_new_path(cr);
    ChromeBar(cr, 0, 502, 640, 6);

    CandyBody(cr, 0, 508, 640, 412);
    // Cream side pillars with chrome edges.
    for (double x : {0.0, 628.0}) {
        cairo_rectangle(cr, x, 508, 12, 412);
        FillHgrad(cr, x, x + 12, Hex(0xfff3e6), Hex(0xf0c8d8));
        cairo_new_path(cr);
    }

    // Banner over the result display.
    RoundedRect(cr, 196, 528, 252, 62, 16);
    Set(cr, Hex(0x5a0a34));
    cairo_fill(cr);
    RoundedRect(cr, 198, 530, 248, 58, 14);
    FillChromeV(cr, 530, 588);
    cairo_new_path(cr);
    RoundedRect(cr, 203, 535, 238, 48, 11);
    FillVgrad(cr, 535, 583, Hex(0x4a1a6a), Hex(0x1e0a34));
    cairo_new_path(cr);
    BubbleText(cr, "SCORE", 322, 545, 26, 8, 6, Hex(0xfffbe6), Hex(0xff5fae), Hex(0x3a0630));
    Bulbs(cr, 212, 541, 212, 577, 3);
    Bulbs(cr, 432, 541, 432, 577, 3);

    // The display the result panel opens on.
    RoundedRect(cr, 181, 617, 282, 196, 14);
    Set(cr, Hex(0x3a0a2a));
    cairo_fill(cr);
    RoundedRect(cr, 183, 619, 278, 192, 12);
    FillChromeV(cr, 619, 811);
    cairo_new_path(cr);
    RoundedRect(cr, 191, 627, 262, 176, 6);
    Set(cr, Hex(0x1a0614));
    cairo_fill(cr);
    RoundedRect(cr, 193, 629, 258, 172, 5);
    FillVgrad(cr, 629, 801, Hex(0x141a3a), Hex(0x06081a));
    cairo_new_path(cr);
    for (double y = 631; y < 800; y += 3) {  // scan lines
        cairo_move_to(cr, 194, y);
        cairo_line_to(cr, 450, y);
    }
    Set(cr, Hex(0x6a7aff), 0.06);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (double x : {189.0, 455.0})
        for (double y : {623.0, 807.0}) Bolt(cr, x, y, 2.6);

    // Prize-out tray on the left: a chrome frame round an open window.
    RoundedRect(cr, 8, 694, 174, 168, 14);
    Set(cr, Hex(0x4a0a2c));
    cairo_fill(cr);
    RoundedRect(cr, 10, 696, 170, 164, 12);
    FillVgrad(cr, 696, 860, Hex(0xfff6ea), Hex(0xf0c2d6));
    cairo_new_path(cr);
    LabelText(cr, "PRIZE", 95, 704, 16, 5, 6, Hex(0x7a0a42));
    LabelText(cr, "PRIZE", 95, 703, 16, 5, 3.2, Hex(0xff4f9a));
    RoundedRect(cr, 16, 734, 158, 114, 10);
    FillChromeV(cr, 734, 848);
    cairo_new_path(cr);
    // The window itself (x 20 to 170, y 740 to 840) is left open.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    RoundedRect(cr, 18, 738, 154, 104, 6);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Inside shadow along the top of the opening and a faint flap.
    {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 740, 0, 756);
        Stop(p, 0, {0, 0, 0}, 0.3);
        Stop(p, 1, {0, 0, 0}, 0);
        cairo_set_source(cr, p);
        RoundedRect(cr, 18, 738, 154, 16, 6);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        cairo_move_to(cr, 30, 742);
        cairo_line_to(cr, 60, 742);
        cairo_line_to(cr, 40, 838);
        cairo_line_to(cr, 24, 838);
        cairo_close_path(cr);
        Set(cr, {1, 1, 1}, 0.07);
        cairo_fill(cr);
    }
    ChromeBar(cr, 14, 842, 162, 8);

    // Speaker grille above the tray.
    cairo_arc(cr, 95, 610, 62, 0, 2 * M_PI);
    Set(cr, Hex(0x5a0a34));
    cairo_fill(cr);
    cairo_arc(cr, 95, 610, 60, 0, 2 * M_PI);
    FillChromeV(cr, 550, 670);
    cairo_new_path(cr);
    cairo_arc(cr, 95, 610, 54, 0, 2 * M_PI);
    FillVgrad(cr, 556, 664, Hex(0x3a1030), Hex(0x1a0616));
    cairo_new_path(cr);
    for (int i = -5; i <= 5; ++i)
        for (int j = -5; j <= 5; ++j) {
            double x = 95 + i * 9 + (j % 2 ? 4.5 : 0), y = 610 + j * 8.5;
            if (std::hypot(x - 95, y - 610) > 48) continue;
            cairo_arc(cr, x, y, 2.4, 0, 2 * M_PI);
            Set(cr, Hex(0x000000), 0.8);
            cairo_fill(cr);
            cairo_arc(cr, x + 0.6, y + 0.8, 1.2, 0, 2 * M_PI);
            Set(cr, Hex(0xff8ac6), 0.35);
            cairo_fill(cr);
        }
    Glow(cr, 76, 592, 22, Hex(0xffffff), 0.12);

    // Coin door on the right.
    const double dx = 482, dy = 600, dw = 136, dh = 262;
    RoundedRect(cr, dx - 2, dy - 2, dw + 4, dh + 4, 12);
    Set(cr, Hex(0x2a0a20));
    cairo_fill(cr);
    RoundedRect(cr, dx, dy, dw, dh, 10);
    FillChromeH(cr, dx, dx + dw);
    cairo_new_path(cr);
    RoundedRect(cr, dx + 8, dy + 8, dw - 16, dh - 16, 6);
    FillVgrad(cr, dy, dy + dh, Hex(0x3a3f52), Hex(0x1a1c28));
    cairo_new_path(cr);
    LabelText(cr, "COIN", dx + dw / 2, dy + 18, 14, 5, 5.4, Hex(0x000000), 0.6);
    LabelText(cr, "COIN", dx + dw / 2, dy + 17, 14, 5, 3, Hex(0xffd21a));
    for (int k = 0; k < 2; ++k) {
        double sx = dx + 38 + k * 60, sy = dy + 74;
        // Lit coin entry with its price.
        Glow(cr, sx, sy, 30, Hex(0xff3b3b), 0.35);
        RoundedRect(cr, sx - 20, sy - 30, 40, 60, 6);
        Set(cr, Hex(0x1a0a10));
        cairo_fill(cr);
        RoundedRect(cr, sx - 18, sy - 28, 36, 56, 5);
        FillVgrad(cr, sy - 28, sy + 28, Hex(0xff9a8a), Hex(0xe01830));
        cairo_new_path(cr);
        RoundedRect(cr, sx - 2.5, sy - 22, 5, 22, 2.5);
        Set(cr, Hex(0x1a0206));
        cairo_fill(cr);
        LabelText(cr, "100", sx, sy + 8, 12, 2.5, 2.6, Hex(0xfff6e8));
        // Coin return button.
        Sphere(cr, sx, dy + 140, 11, Hex(0xb0b8c8), Hex(0xffffff));
        cairo_arc(cr, sx, dy + 140, 11, 0, 2 * M_PI);
        Set(cr, Hex(0x2a2030));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
    // Lock.
    cairo_arc(cr, dx + dw / 2, dy + 200, 12, 0, 2 * M_PI);
    FillChromeV(cr, dy + 188, dy + 212);
    Set(cr, Hex(0x2a2030));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    RoundedRect(cr, dx + dw / 2 - 2, dy + 193, 4, 14, 2);
    Set(cr, Hex(0x1a1a24));
    cairo_fill(cr);
    for (double x : {dx + 14, dx + dw - 14})
        for (double y : {dy + 14, dy + dh - 14}) Bolt(cr, x, y, 2.6);

    // Kick plate and plinth.
    cairo_rectangle(cr, 0, 878, 640, 82);
    FillVgrad(cr, 878, 960, Hex(0xfff1e4), Hex(0xf2c6d6));
    cairo_new_path(cr);
    for (double x = 8; x < 640; x += 16)
        for (double y = 890; y < 936; y += 12) {
            double ox = (int((y - 890) / 12) % 2) ? 8 : 0;
            cairo_save(cr);
            cairo_translate(cr, x + ox, y);
            cairo_rotate(cr, 0.6);
            RoundedRect(cr, -4, -1.2, 8, 2.4, 1.2);
            cairo_restore(cr);
            Set(cr, Hex(0xc88aa6), 0.6);
            cairo_fill(cr);
        }
    ChromeBar(cr, 0, 874, 640, 6);
    cairo_rectangle(cr, 0, 940, 640, 20);
    FillVgrad(cr, 940, 960, Hex(0x3a1030), Hex(0x0a0208));
    cairo_new_path(cr);
    ChromeBar(cr, 0, 938, 640, 4);
    for (double x : {40.0, 600.0}) {
        RoundedRect(cr, x - 22, 944, 44, 16, 4);
        FillChromeV(cr, 944, 960);
        cairo_new_path(cr);
    }
    // Stars on the body.
    ShinyStar(cr, 330, 850, 13, Hex(0xffd21a));
    ShinyStar(cr, 290, 844, 8, Hex(0x8ad8ff));
    ShinyStar(cr, 370, 846, 9, Hex(0xfff0a0));
    ShinyStar(cr, 470, 540, 10, Hex(0xfff0a0));
    ShinyStar(cr, 175, 535, 9, Hex(0x8ad8ff));
}

// ------------------------------------------------------------ the card

// The card's panel at (0, 0): a candy-pink frame in a chrome ring, a
// marquee plate with its title and bulbs, and a plum field for the texts
// the platform writes on it (rows of keys, the rules, the foot line).
void CardPanel(cairo_t* cr) {
    const double w = kCardPanelW, h = kCardPanelH, r = 16;
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, r);
    Set(cr, Hex(0x2a1020));
    cairo_fill(cr);
    RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, r - 1);
    FillChromeV(cr, 0, h);
    cairo_new_path(cr);
    cairo_save(cr);
    RoundedRect(cr, 5, 5, w - 10, h - 10, r - 4);
    cairo_clip(cr);
    CandyBody(cr, 0, 0, w, h);
    cairo_restore(cr);
    // The field for the texts, sunk into the body.
    const double fx = 10, fy = 52, fw = w - 20, fh = h - fy - 10;
    RoundedRect(cr, fx - 1.5, fy - 1.5, fw + 3, fh + 3, 9);
    Set(cr, Hex(0x7a0a42));
    cairo_fill(cr);
    RoundedRect(cr, fx, fy, fw, fh, 8);
    FillVgrad(cr, fy, fy + fh, Hex(0x3a1240), Hex(0x1a0820));
    cairo_new_path(cr);
    // A few faint stars in the field, and the rules' and foot's rulings.
    Lcg rng(2718);
    for (int i = 0; i < 14; ++i) {
        double x = fx + 20 + rng.Unit() * (fw - 40), y = fy + 14 + rng.Unit() * (fh - 28);
        StarShape(cr, x, y, 4 + rng.Unit() * 4, 0.45);
        Set(cr, Hex(0xffc8ec), 0.07);
        cairo_fill(cr);
    }
    for (double y : {238.5, 324.5}) {
        cairo_move_to(cr, fx + 14, y);
        cairo_line_to(cr, fx + fw - 14, y);
        Set(cr, Hex(0xff6fb5), 0.45);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // The marquee plate with the title, as over the case.
    const double px = 120, pw = w - 240, py = 8, ph = 38;
    RoundedRect(cr, px, py, pw, ph, 12);
    Set(cr, Hex(0x2a1020));
    cairo_fill(cr);
    RoundedRect(cr, px + 1, py + 1, pw - 2, ph - 2, 11);
    FillChromeV(cr, py, py + ph);
    cairo_new_path(cr);
    RoundedRect(cr, px + 4, py + 4, pw - 8, ph - 8, 8);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, py + 4, 0, py + ph - 4);
    Stop(p, 0, Hex(0xff4fa6));
    Stop(p, 0.5, Hex(0xff9ad0));
    Stop(p, 1, Hex(0xc3126a));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    BubbleText(cr, "HOW TO PLAY", w / 2, py + 9, 18, 5, 4.6, Hex(0xfffbe6), Hex(0xffc21a),
               Hex(0x6a0838));
    ShinyStar(cr, px - 22, py + ph / 2, 10, Hex(0xffd21a));
    ShinyStar(cr, px + pw + 22, py + ph / 2, 10, Hex(0xffd21a));
    Bulbs(cr, 24, 24, 64, 24, 3);
    Bulbs(cr, w - 64, 24, w - 24, 24, 3);
}

// A key cap at (x, y): chrome round a light face, for a key's name in dark
// letters.
void KeyCap(cairo_t* cr, double x, double y) {
    const double w = kCardCapW, h = kCardCapH;
    RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 5);
    Set(cr, Hex(0x262a36));
    cairo_fill(cr);
    RoundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, 4);
    FillChromeV(cr, y, y + h);
    cairo_new_path(cr);
    RoundedRect(cr, x + 3.5, y + 3, w - 7, h - 7, 3);
    FillVgrad(cr, y + 3, y + h - 4, Hex(0xffffff), Hex(0xd8deea));
    cairo_new_path(cr);
}

}  // namespace

cairo_surface_t* MakeCard() {
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCardPanelW + kCardCapW, kCardPanelH);
    cairo_t* cr = cairo_create(s);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, kCardPanelW, kCardPanelH);
    cairo_clip(cr);
    CardPanel(cr);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_rectangle(cr, kCardPanelW, 0, kCardCapW, kCardCapH);
    cairo_clip(cr);
    KeyCap(cr, kCardPanelW, 0);
    cairo_restore(cr);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* MakeBg() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBgW, kBgH);
    cairo_t* cr = cairo_create(s);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, 640, 960);
    cairo_clip(cr);
    CaseInterior(cr);
    Chute(cr);
    ControlPanel(cr);
    Header(cr);
    LowerBody(cr);
    cairo_restore(cr);

    // The lit key hints, each kept inside its own rectangle (they share the
    // columns 702 and 703: the Z hint is 64 wide from 640, the X hint starts
    // at 702, so both leave those columns empty).
    cairo_save(cr);
    cairo_rectangle(cr, 641, 1, 60, 46);
    cairo_clip(cr);
    ZHint(cr, 640, 0, true);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_rectangle(cr, 704, 0, 47, 59);
    cairo_clip(cr);
    XHint(cr, 702, 0, true);
    cairo_restore(cr);
    cairo_destroy(cr);
    return s;
}
