// bg.png: the cabinet front seen in play (rows 0 to 479), its lower body
// seen behind the result panel (rows 480 to 959), and the two lit key
// hints kept to the right of x = 640.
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

const Rgb kPink = hex(0xff6fb5);
const Rgb kPinkDeep = hex(0xd81f7d);
const Rgb kCream = hex(0xfff1dc);
const Rgb kPlum = hex(0x2a0d2c);
const Rgb kZBlue = hex(0x22a4ff);
const Rgb kXOrange = hex(0xff7a1a);

// Where the game puts things on the cabinet front (scene pixels).
const double kZHintX = 249, kZHintY = 418;    // 64 x 48
const double kXHintX = 391, kXHintY = 409;    // 50 x 60
const double kZButtonX = 24, kZButtonY = 24;  // inside the Z hint
const double kXButtonX = 25, kXButtonY = 37;  // inside the X hint
const double kButtonR = 18;

// ------------------------------------------------------------ the parts

void bolt(cairo_t* cr, double x, double y, double r) {
    sphere(cr, x, y, r, hex(0xa8b0c0), hex(0xffffff));
}

// A round arcade button in its chrome ring; lit adds the glow of the lamp
// inside.
void arcade_button(cairo_t* cr, double cx, double cy, Rgb c, bool lit, const char* letter) {
    const double r = kButtonR;
    // Shadow on the panel.
    glow(cr, cx + 1.5, cy + 3, r + 5, {0.2, 0, 0.1}, 0.45);
    if (lit) glow(cr, cx, cy, r + 6, lighter(c, 0.3), 0.7);
    // Chrome ring.
    cairo_arc(cr, cx, cy, r + 4, 0, 2 * M_PI);
    set(cr, hex(0x2a2030));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r + 3, 0, 2 * M_PI);
    fill_chrome_v(cr, cy - r - 3, cy + r + 3);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r + 0.5, 0, 2 * M_PI);
    set(cr, hex(0x2a1020));
    cairo_fill(cr);
    // The dome.
    Rgb body = lit ? lighter(c, 0.15) : darker(mix(c, hex(0x9a5a8a), 0.2), 0.42);
    cairo_pattern_t* p =
        cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.35, r * 0.1, cx, cy, r);
    stop(p, 0, lit ? lighter(c, 0.85) : lighter(body, 0.35));
    stop(p, 0.55, body);
    stop(p, 1, darker(body, lit ? 0.25 : 0.45));
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Letter on the cap.
    Rgb ink = lit ? hex(0xffffff) : lighter(body, 0.3);
    label_text(cr, letter, cx + 0.5, cy - 7, 14, 0, 6.2, darker(c, lit ? 0.5 : 0.7), 0.9);
    label_text(cr, letter, cx, cy - 7.5, 14, 0, 3.4, ink);
    // Gloss.
    cairo_save(cr);
    cairo_translate(cr, cx - r * 0.2, cy - r * 0.55);
    cairo_scale(cr, r * 0.6, r * 0.28);
    p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    stop(p, 0, {1, 1, 1}, lit ? 0.7 : 0.35);
    stop(p, 1, {1, 1, 1}, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// A fat arrow: dir 0 points right, 1 points down.
void arrow(cairo_t* cr, double cx, double cy, double s, int dir, Rgb c, bool lit) {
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
    set(cr, darker(c, lit ? 0.45 : 0.7), lit ? 1 : 0.8);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke_preserve(cr);
    if (lit) {
        fill_vgrad(cr, cy - s, cy + s, lighter(c, 0.75), c);
    } else {
        set(cr, darker(mix(c, hex(0x9a5a8a), 0.2), 0.42));
        cairo_fill_preserve(cr);
    }
    cairo_new_path(cr);
}

void z_hint(cairo_t* cr, double ox, double oy, bool lit) {
    arcade_button(cr, ox + kZButtonX, oy + kZButtonY, kZBlue, lit, "Z");
    arrow(cr, ox + 54, oy + 24, 6.5, 0, kZBlue, lit);
}

void x_hint(cairo_t* cr, double ox, double oy, bool lit) {
    arcade_button(cr, ox + kXButtonX, oy + kXButtonY, kXOrange, lit, "X");
    if (lit) arrow(cr, ox + 25, oy + 7.5, 6.5, 1, kXOrange, true);
}

// A row of marquee bulbs; every other one burns brighter.
void bulbs(cairo_t* cr, double x0, double y0, double x1, double y1, int n) {
    for (int i = 0; i < n; ++i) {
        double t = n == 1 ? 0.5 : double(i) / (n - 1);
        double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
        bool hot = i % 2 == 0;
        glow(cr, x, y, 6, hex(0xfff0a0), hot ? 0.7 : 0.35);
        cairo_arc(cr, x, y, 2.6, 0, 2 * M_PI);
        set(cr, hex(0x6a3000));
        cairo_fill(cr);
        cairo_arc(cr, x, y, 2.1, 0, 2 * M_PI);
        set(cr, hot ? hex(0xfffbe8) : hex(0xffd36a));
        cairo_fill(cr);
    }
}

void star_shape(cairo_t* cr, double x, double y, double r, double inner) {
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

void shiny_star(cairo_t* cr, double x, double y, double r, Rgb c) {
    star_shape(cr, x, y, r, 0.45);
    set(cr, darker(c, 0.6));
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    fill_vgrad(cr, y - r, y + r, lighter(c, 0.7), c);
    cairo_new_path(cr);
}

// The candy body: pink with soft diagonal stripes of lighter pink.
void candy_body(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_rectangle(cr, x, y, w, h);
    fill_vgrad(cr, y, y + h, hex(0xff86c2), hex(0xe23c8e));
    cairo_new_path(cr);
    for (double s = x - h; s < x + w; s += 34) {
        cairo_move_to(cr, s, y + h);
        cairo_line_to(cr, s + h, y);
        cairo_line_to(cr, s + h + 14, y);
        cairo_line_to(cr, s + 14, y + h);
        cairo_close_path(cr);
    }
    set(cr, hex(0xffffff), 0.1);
    cairo_fill(cr);
    cairo_restore(cr);
}

// A horizontal chrome strip with a dark edge.
void chrome_bar(cairo_t* cr, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
    set(cr, hex(0x3a2a3a));
    cairo_fill(cr);
    cairo_rectangle(cr, x, y + 0.8, w, h - 1.6);
    fill_chrome_v(cr, y, y + h);
    cairo_new_path(cr);
}

// ------------------------------------------------------------ the front

void case_interior(cairo_t* cr) {
    // The back wall: pink and lilac diagonal stripes with stars, seen
    // through the dark of the case.
    cairo_push_group(cr);
    cairo_rectangle(cr, 0, 24, 640, 400);
    set(cr, hex(0xd27cff));
    cairo_fill(cr);
    for (double s = -420; s < 660; s += 44) {
        cairo_move_to(cr, s, 424);
        cairo_line_to(cr, s + 400, 24);
        cairo_line_to(cr, s + 422, 24);
        cairo_line_to(cr, s + 22, 424);
        cairo_close_path(cr);
    }
    set(cr, hex(0xff8ccc));
    cairo_fill(cr);
    Lcg rng(20240611);
    for (int i = 0; i < 46; ++i) {
        double x = rng.unit() * 640, y = 40 + rng.unit() * 370, r = 3 + rng.unit() * 5;
        star_shape(cr, x, y, r, 0.42);
        set(cr, hex(0xfff6c0));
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
    stop(p, 0, hex(0xffe6f4), 0.12);
    stop(p, 1, hex(0xffe6f4), 0);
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
        stop(g, 0, {1, 1, 1}, 0);
        stop(g, 0.5, {1, 1, 1}, 1);
        stop(g, 1, {1, 1, 1}, 0);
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
    stop(edge, 0, {1, 1, 1}, 0.05);
    stop(edge, 0.45, {1, 1, 1}, 0.05);
    stop(edge, 1, {1, 1, 1}, 0.05);
    cairo_set_source(cr, edge);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_pattern_destroy(edge);
}

void header(cairo_t* cr) {
    // Dark read-out strips for the pocket money and the score.
    cairo_rectangle(cr, 0, 0, 640, 28);
    fill_vgrad(cr, 0, 28, hex(0x1a0820), kPlum);
    cairo_new_path(cr);
    chrome_bar(cr, 0, 26, 640, 5);

    // The marquee, hanging into the case in the middle.
    const double x0 = 132, x1 = 492, h = 42;
    rounded_rect(cr, x0, -14, x1 - x0, h + 14, 13);
    set(cr, hex(0x2a1020));
    cairo_fill(cr);
    rounded_rect(cr, x0 + 1, -13, x1 - x0 - 2, h + 12, 12);
    fill_chrome_v(cr, 0, h);
    cairo_new_path(cr);
    rounded_rect(cr, x0 + 5, -10, x1 - x0 - 10, h + 5, 9);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h - 4);
    stop(p, 0, hex(0xff4fa6));
    stop(p, 0.5, hex(0xff9ad0));
    stop(p, 1, hex(0xc3126a));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Light behind the letters.
    cairo_save(cr);
    rounded_rect(cr, x0 + 5, -10, x1 - x0 - 10, h + 5, 9);
    cairo_clip(cr);
    cairo_save(cr);
    cairo_translate(cr, 312, 19);
    cairo_scale(cr, 150, 20);
    p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    stop(p, 0, hex(0xfff4fb), 0.9);
    stop(p, 1, hex(0xfff4fb), 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    cairo_restore(cr);
    bubble_text(cr, "PINCHWELL", 312, 7, 22, 7, 5.2, hex(0xfffbe6), hex(0xffc21a), hex(0x6a0838));
    shiny_star(cr, x0 + 24, 18, 10, hex(0xffd21a));
    shiny_star(cr, x1 - 24, 18, 10, hex(0xffd21a));
    bulbs(cr, x0 + 46, 36, x1 - 46, 36, 15);
}

void chute(cairo_t* cr) {
    // Acrylic guard round the mouth: tinted, mostly clear.
    cairo_rectangle(cr, 4, 206, 207, 72);
    fill_vgrad(cr, 206, 278, hex(0xbff4ff), hex(0xbff4ff), 0.08);
    cairo_new_path(cr);
    cairo_rectangle(cr, 4.5, 206.5, 206, 80);
    set(cr, hex(0xe8fbff), 0.18);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);

    // Front wall.
    const double top = 280;
    rounded_rect(cr, 0, top, 215, 150, 6);
    set(cr, hex(0x4a0a2c));
    cairo_fill(cr);
    rounded_rect(cr, 2, top + 2, 211, 146, 5);
    fill_vgrad(cr, top, 424, hex(0xff8ac6), hex(0xc81e72));
    cairo_new_path(cr);
    // Inner panel with a light inside it.
    rounded_rect(cr, 16, top + 16, 183, 110, 10);
    set(cr, hex(0x8a1048));
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    fill_vgrad(cr, top + 16, top + 126, hex(0xffd3ea), hex(0xff7ab8));
    cairo_new_path(cr);
    glow(cr, 108, top + 50, 70, hex(0xffffff), 0.5);
    bubble_text(cr, "PRIZE", 108, top + 28, 24, 7, 5.5, hex(0xfffbe6), hex(0xffc21a),
                hex(0x7a0a42));
    arrow(cr, 108, top + 90, 15, 1, hex(0xff3b8e), true);
    // Chrome lip of the mouth.
    rounded_rect(cr, 0, top - 6, 215, 12, 5);
    set(cr, hex(0x3a2a3a));
    cairo_fill(cr);
    rounded_rect(cr, 1, top - 5, 213, 10, 4);
    fill_chrome_v(cr, top - 5, top + 5);
    cairo_new_path(cr);
    bolt(cr, 10, top, 2.4);
    bolt(cr, 205, top, 2.4);
}

void control_panel(cairo_t* cr) {
    const double top = 420;
    // The panel top, cream, with a chrome lip against the case.
    cairo_rectangle(cr, 0, top, 640, 60);
    fill_vgrad(cr, top, 480, hex(0xfff6ea), hex(0xf4c9d8));
    cairo_new_path(cr);
    // Pink inlay under the buttons.
    rounded_rect(cr, 232, top + 8, 218, 50, 25);
    set(cr, hex(0xb01862), 0.9);
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    fill_vgrad(cr, top + 8, top + 58, hex(0xff9fcf), hex(0xe04893));
    cairo_new_path(cr);
    chrome_bar(cr, 0, top, 640, 6);
    cairo_rectangle(cr, 0, 474, 640, 6);
    fill_vgrad(cr, 474, 480, hex(0xe9a7c3), hex(0xb0537e));
    cairo_new_path(cr);

    // The price plate on the left.
    rounded_rect(cr, 26, top + 12, 168, 40, 8);
    set(cr, hex(0x9a1a5a));
    cairo_set_line_width(cr, 2);
    cairo_stroke_preserve(cr);
    fill_vgrad(cr, top + 12, top + 52, hex(0xffffff), hex(0xffe3ef));
    cairo_new_path(cr);
    label_text(cr, "1 PLAY 100", 110, top + 22, 16, 4, 3.2, kPinkDeep);
    bolt(cr, 32, top + 18, 2);
    bolt(cr, 188, top + 18, 2);
    bolt(cr, 32, top + 46, 2);
    bolt(cr, 188, top + 46, 2);

    // Buttons, unlit, where the hints light them.
    z_hint(cr, kZHintX, kZHintY, false);
    x_hint(cr, kXHintX, kXHintY, false);

    // Credit display: a dark window with the unlit segments behind the
    // digits at (564, 422) and (596, 422).
    rounded_rect(cr, 556, top - 2, 80, 44, 6);
    set(cr, hex(0x2a1a2a));
    cairo_fill(cr);
    rounded_rect(cr, 557, top - 1, 78, 42, 5);
    fill_chrome_v(cr, top - 1, top + 41);
    cairo_new_path(cr);
    rounded_rect(cr, 561, top + 1, 70, 36, 3);
    fill_vgrad(cr, top + 1, top + 37, hex(0x1a0610), hex(0x0c0206));
    cairo_new_path(cr);
    led_cell(cr, 564, 422, 0x7F, false);
    led_cell(cr, 596, 422, 0x7F, false);
    // Glass glint on the display.
    cairo_move_to(cr, 566, top + 2);
    cairo_line_to(cr, 580, top + 2);
    cairo_line_to(cr, 570, top + 36);
    cairo_line_to(cr, 562, top + 36);
    cairo_close_path(cr);
    set(cr, {1, 1, 1}, 0.05);
    cairo_fill(cr);
    label_text(cr, "CREDIT", 596, top + 44, 8, 2.5, 1.8, hex(0x9a1a5a));
    // A little star decal between the buttons and the display.
    shiny_star(cr, 500, top + 30, 12, hex(0xffd21a));
}

// ------------------------------------------------------------ lower body

void lower_body(cairo_t* cr) {
    // Bumper under the control panel: dark behind the texts at the top of
    // the screen while the result is shown.
    cairo_rectangle(cr, 0, 480, 640, 24);
    fill_vgrad(cr, 480, 504, hex(0x140510), hex(0x2a0d24));
    cairo_new_path(cr);
    chrome_bar(cr, 0, 502, 640, 6);

    candy_body(cr, 0, 508, 640, 412);
    // Cream side pillars with chrome edges.
    for (double x : {0.0, 628.0}) {
        cairo_rectangle(cr, x, 508, 12, 412);
        fill_hgrad(cr, x, x + 12, hex(0xfff3e6), hex(0xf0c8d8));
        cairo_new_path(cr);
    }

    // Banner over the result display.
    rounded_rect(cr, 196, 528, 252, 62, 16);
    set(cr, hex(0x5a0a34));
    cairo_fill(cr);
    rounded_rect(cr, 198, 530, 248, 58, 14);
    fill_chrome_v(cr, 530, 588);
    cairo_new_path(cr);
    rounded_rect(cr, 203, 535, 238, 48, 11);
    fill_vgrad(cr, 535, 583, hex(0x4a1a6a), hex(0x1e0a34));
    cairo_new_path(cr);
    bubble_text(cr, "SCORE", 322, 545, 26, 8, 6, hex(0xfffbe6), hex(0xff5fae), hex(0x3a0630));
    bulbs(cr, 212, 541, 212, 577, 3);
    bulbs(cr, 432, 541, 432, 577, 3);

    // The display the result panel opens on.
    rounded_rect(cr, 181, 617, 282, 196, 14);
    set(cr, hex(0x3a0a2a));
    cairo_fill(cr);
    rounded_rect(cr, 183, 619, 278, 192, 12);
    fill_chrome_v(cr, 619, 811);
    cairo_new_path(cr);
    rounded_rect(cr, 191, 627, 262, 176, 6);
    set(cr, hex(0x1a0614));
    cairo_fill(cr);
    rounded_rect(cr, 193, 629, 258, 172, 5);
    fill_vgrad(cr, 629, 801, hex(0x141a3a), hex(0x06081a));
    cairo_new_path(cr);
    for (double y = 631; y < 800; y += 3) {  // scan lines
        cairo_move_to(cr, 194, y);
        cairo_line_to(cr, 450, y);
    }
    set(cr, hex(0x6a7aff), 0.06);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (double x : {189.0, 455.0})
        for (double y : {623.0, 807.0}) bolt(cr, x, y, 2.6);

    // Prize-out tray on the left: a chrome frame round an open window.
    rounded_rect(cr, 8, 694, 174, 168, 14);
    set(cr, hex(0x4a0a2c));
    cairo_fill(cr);
    rounded_rect(cr, 10, 696, 170, 164, 12);
    fill_vgrad(cr, 696, 860, hex(0xfff6ea), hex(0xf0c2d6));
    cairo_new_path(cr);
    label_text(cr, "PRIZE", 95, 704, 16, 5, 6, hex(0x7a0a42));
    label_text(cr, "PRIZE", 95, 703, 16, 5, 3.2, hex(0xff4f9a));
    rounded_rect(cr, 16, 734, 158, 114, 10);
    fill_chrome_v(cr, 734, 848);
    cairo_new_path(cr);
    // The window itself (x 20 to 170, y 740 to 840) is left open.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    rounded_rect(cr, 18, 738, 154, 104, 6);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Inside shadow along the top of the opening and a faint flap.
    {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 740, 0, 756);
        stop(p, 0, {0, 0, 0}, 0.3);
        stop(p, 1, {0, 0, 0}, 0);
        cairo_set_source(cr, p);
        rounded_rect(cr, 18, 738, 154, 16, 6);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        cairo_move_to(cr, 30, 742);
        cairo_line_to(cr, 60, 742);
        cairo_line_to(cr, 40, 838);
        cairo_line_to(cr, 24, 838);
        cairo_close_path(cr);
        set(cr, {1, 1, 1}, 0.07);
        cairo_fill(cr);
    }
    chrome_bar(cr, 14, 842, 162, 8);

    // Speaker grille above the tray.
    cairo_arc(cr, 95, 610, 62, 0, 2 * M_PI);
    set(cr, hex(0x5a0a34));
    cairo_fill(cr);
    cairo_arc(cr, 95, 610, 60, 0, 2 * M_PI);
    fill_chrome_v(cr, 550, 670);
    cairo_new_path(cr);
    cairo_arc(cr, 95, 610, 54, 0, 2 * M_PI);
    fill_vgrad(cr, 556, 664, hex(0x3a1030), hex(0x1a0616));
    cairo_new_path(cr);
    for (int i = -5; i <= 5; ++i)
        for (int j = -5; j <= 5; ++j) {
            double x = 95 + i * 9 + (j % 2 ? 4.5 : 0), y = 610 + j * 8.5;
            if (std::hypot(x - 95, y - 610) > 48) continue;
            cairo_arc(cr, x, y, 2.4, 0, 2 * M_PI);
            set(cr, hex(0x000000), 0.8);
            cairo_fill(cr);
            cairo_arc(cr, x + 0.6, y + 0.8, 1.2, 0, 2 * M_PI);
            set(cr, hex(0xff8ac6), 0.35);
            cairo_fill(cr);
        }
    glow(cr, 76, 592, 22, hex(0xffffff), 0.12);

    // Coin door on the right.
    const double dx = 482, dy = 600, dw = 136, dh = 262;
    rounded_rect(cr, dx - 2, dy - 2, dw + 4, dh + 4, 12);
    set(cr, hex(0x2a0a20));
    cairo_fill(cr);
    rounded_rect(cr, dx, dy, dw, dh, 10);
    fill_chrome_h(cr, dx, dx + dw);
    cairo_new_path(cr);
    rounded_rect(cr, dx + 8, dy + 8, dw - 16, dh - 16, 6);
    fill_vgrad(cr, dy, dy + dh, hex(0x3a3f52), hex(0x1a1c28));
    cairo_new_path(cr);
    label_text(cr, "COIN", dx + dw / 2, dy + 18, 14, 5, 5.4, hex(0x000000), 0.6);
    label_text(cr, "COIN", dx + dw / 2, dy + 17, 14, 5, 3, hex(0xffd21a));
    for (int k = 0; k < 2; ++k) {
        double sx = dx + 38 + k * 60, sy = dy + 74;
        // Lit coin entry with its price.
        glow(cr, sx, sy, 30, hex(0xff3b3b), 0.35);
        rounded_rect(cr, sx - 20, sy - 30, 40, 60, 6);
        set(cr, hex(0x1a0a10));
        cairo_fill(cr);
        rounded_rect(cr, sx - 18, sy - 28, 36, 56, 5);
        fill_vgrad(cr, sy - 28, sy + 28, hex(0xff9a8a), hex(0xe01830));
        cairo_new_path(cr);
        rounded_rect(cr, sx - 2.5, sy - 22, 5, 22, 2.5);
        set(cr, hex(0x1a0206));
        cairo_fill(cr);
        label_text(cr, "100", sx, sy + 8, 12, 2.5, 2.6, hex(0xfff6e8));
        // Coin return button.
        sphere(cr, sx, dy + 140, 11, hex(0xb0b8c8), hex(0xffffff));
        cairo_arc(cr, sx, dy + 140, 11, 0, 2 * M_PI);
        set(cr, hex(0x2a2030));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
    // Lock.
    cairo_arc(cr, dx + dw / 2, dy + 200, 12, 0, 2 * M_PI);
    fill_chrome_v(cr, dy + 188, dy + 212);
    set(cr, hex(0x2a2030));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    rounded_rect(cr, dx + dw / 2 - 2, dy + 193, 4, 14, 2);
    set(cr, hex(0x1a1a24));
    cairo_fill(cr);
    for (double x : {dx + 14, dx + dw - 14})
        for (double y : {dy + 14, dy + dh - 14}) bolt(cr, x, y, 2.6);

    // Kick plate and plinth.
    cairo_rectangle(cr, 0, 878, 640, 82);
    fill_vgrad(cr, 878, 960, hex(0xfff1e4), hex(0xf2c6d6));
    cairo_new_path(cr);
    for (double x = 8; x < 640; x += 16)
        for (double y = 890; y < 936; y += 12) {
            double ox = (int((y - 890) / 12) % 2) ? 8 : 0;
            cairo_save(cr);
            cairo_translate(cr, x + ox, y);
            cairo_rotate(cr, 0.6);
            rounded_rect(cr, -4, -1.2, 8, 2.4, 1.2);
            cairo_restore(cr);
            set(cr, hex(0xc88aa6), 0.6);
            cairo_fill(cr);
        }
    chrome_bar(cr, 0, 874, 640, 6);
    cairo_rectangle(cr, 0, 940, 640, 20);
    fill_vgrad(cr, 940, 960, hex(0x3a1030), hex(0x0a0208));
    cairo_new_path(cr);
    chrome_bar(cr, 0, 938, 640, 4);
    for (double x : {40.0, 600.0}) {
        rounded_rect(cr, x - 22, 944, 44, 16, 4);
        fill_chrome_v(cr, 944, 960);
        cairo_new_path(cr);
    }
    // Stars on the body.
    shiny_star(cr, 330, 850, 13, hex(0xffd21a));
    shiny_star(cr, 290, 844, 8, hex(0x8ad8ff));
    shiny_star(cr, 370, 846, 9, hex(0xfff0a0));
    shiny_star(cr, 470, 540, 10, hex(0xfff0a0));
    shiny_star(cr, 175, 535, 9, hex(0x8ad8ff));
}

}  // namespace

cairo_surface_t* make_bg() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBgW, kBgH);
    cairo_t* cr = cairo_create(s);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, 640, 960);
    cairo_clip(cr);
    case_interior(cr);
    chute(cr);
    control_panel(cr);
    header(cr);
    lower_body(cr);
    cairo_restore(cr);

    // The lit key hints, each kept inside its own rectangle (they share the
    // columns 702 and 703: the Z hint is 64 wide from 640, the X hint starts
    // at 702, so both leave those columns empty).
    cairo_save(cr);
    cairo_rectangle(cr, 641, 1, 60, 46);
    cairo_clip(cr);
    z_hint(cr, 640, 0, true);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_rectangle(cr, 704, 0, 47, 59);
    cairo_clip(cr);
    x_hint(cr, 702, 0, true);
    cairo_restore(cr);
    cairo_destroy(cr);
    return s;
}
