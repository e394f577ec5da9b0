/*
 * Wraps cairo's colours, gradients and PNG output for the code that draws the pictures. Hex, Mix,
 * Lighter and Darker make colours, Stop feeds them into gradients, and the Fill functions paint
 * the current path with one and keep that path, so a caller can stroke it next or must clear it
 * before drawing something else. Glow and Sphere instead build their own circles and use them up;
 * they need an empty path at the start, or their first arc would be joined to what is there.
 */
#include "paint.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Takes 0xRRGGBB and ignores the top byte: 0xff8000 becomes 1.0, 128 / 255 = 0.502 and 0.
Rgb Hex(uint32_t v) {
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}
// t is not clamped: 0 gives a, 1 gives b, and values outside that range run past them. From 0.2 to
// 0.8 at 0.25 gives 0.35.
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Lighter(Rgb c, double t) { return Mix(c, {1, 1, 1}, t); }
Rgb Darker(Rgb c, double t) { return Mix(c, {0, 0, 0}, t); }

void Set(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }
void Stop(cairo_pattern_t* p, double at, Rgb c, double a) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, a);
}

// The four arcs run clockwise from the top right, and cairo joins them with the straight sides;
// closing adds the top one. r should be at most half the shorter side, or the corners overlap.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void FillVgrad(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double a) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    Stop(p, 0, top, a);
    Stop(p, 1, bottom, a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern, so this drops only ours and the gradient
    // stays set as the source.
    cairo_pattern_destroy(p);
}

void FillHgrad(cairo_t* cr, double x0, double x1, Rgb left, Rgb right, double a) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
    Stop(p, 0, left, a);
    Stop(p, 1, right, a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

// The steep rise from dark at 0.42 to bright at 0.52 makes the sharp line that reads as metal;
// both chrome fills share these stops.
static void ChromeStops(cairo_pattern_t* p, double a) {
    Stop(p, 0.00, Hex(0xf4f6fb), a);
    Stop(p, 0.18, Hex(0xb9c0cf), a);
    Stop(p, 0.42, Hex(0x5d6577), a);
    Stop(p, 0.52, Hex(0xe9edf5), a);
    Stop(p, 0.75, Hex(0x9aa3b5), a);
    Stop(p, 1.00, Hex(0x4a5060), a);
}

void FillChromeV(cairo_t* cr, double y0, double y1, double a) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    ChromeStops(p, a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

void FillChromeH(cairo_t* cr, double x0, double x1, double a) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
    ChromeStops(p, a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

void Glow(cairo_t* cr, double cx, double cy, double r, Rgb c, double a) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    Stop(p, 0, c, a);
    // Down to 0.45 of the alpha here, where a straight fade would still have 0.6, so the light
    // gathers at the centre.
    Stop(p, 0.4, c, a * 0.45);
    Stop(p, 1, c, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void Sphere(cairo_t* cr, double cx, double cy, double r, Rgb base, Rgb rim) {
    // Body: lit from the upper left.
    cairo_pattern_t* p =
        cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r * 1.02);
    Stop(p, 0.0, Lighter(base, 0.55));
    Stop(p, 0.45, base);
    Stop(p, 0.85, Darker(base, 0.35));
    Stop(p, 1.0, Darker(base, 0.55));
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);

    // Rim light on the lower right, as from the case lights behind.
    cairo_save(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_clip(cr);
    // Both circles lean to the upper left. There the inner one reaches about 1.30 r, past the
    // ball, so no light shows; on the lower right it ends near 0.60 r and the peak falls near 0.88
    // r.
    p = cairo_pattern_create_radial(cx - r * 0.25, cy - r * 0.25, r * 0.95, cx - r * 0.1,
                                    cy - r * 0.1, r * 1.25);
    Stop(p, 0.0, rim, 0);
    Stop(p, 0.55, rim, 0.75);
    Stop(p, 1.0, rim, 0);
    cairo_set_source(cr, p);
    // Paint covers the whole clip, so the circular clip above is what keeps the light on the ball.
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);

    // Glossy highlight.
    cairo_save(cr);
    cairo_translate(cr, cx - r * 0.38, cy - r * 0.5);
    cairo_rotate(cr, -0.6);
    // Scaling comes last so that the unit circle is flattened first and then turned; the other
    // order would skew it.
    cairo_scale(cr, r * 0.36, r * 0.2);
    p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    Stop(p, 0, {1, 1, 1}, 0.95);
    Stop(p, 0.5, {1, 1, 1}, 0.55);
    Stop(p, 1, {1, 1, 1}, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
    Glow(cr, cx - r * 0.45, cy - r * 0.55, r * 0.09, {1, 1, 1}, 1.0);
}

// Joins dir and name with a slash and does not create the folder. On failure the process ends with
// status 1, so pictures still to come are not written.
void SavePng(cairo_surface_t* s, const char* dir, const char* name) {
    std::string path = std::string(dir) + "/" + name;
    cairo_surface_flush(s);
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make-art: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}
