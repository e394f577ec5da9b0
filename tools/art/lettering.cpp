/*
 * Turns short strings into cairo paths by reading a small table of stroke commands, then paints
 * those paths with round pens. Find looks a letter up, GlyphPath replays its commands at a given
 * place and scale, and LettersWidth and LettersPath walk a string with the same skipping and
 * spacing, so BubbleText and LabelText can centre text by measuring it first. The path held by the
 * context is the shared state: LettersPath adds to it without clearing, so both painters start a
 * new path beforehand.
 */
#include "lettering.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Each letter lives on a grid 4 units wide (narrower for I and 1) and 6
// units tall, y down. Commands: M x y (move), L x y (line),
// E cx cy rx ry a0 a1 (elliptic arc, angle increasing, degrees, clockwise
// on screen), Q ... (the same with the angle decreasing), '|' starts a new
// stroke.
struct Glyph {
    char c;
    double width;
    const char* strokes;
};

const Glyph kGlyphs[] = {
    {'A', 4, "M0 6 L2 0 L4 6 | M0.75 4 L3.25 4"},
    {'B', 4, "M0 3 L2.4 3 Q2.4 1.5 1.4 1.5 90 -90 L0 0 L0 6 L2.5 6 Q2.5 4.5 1.5 1.5 90 -90 L0 3"},
    {'C', 4, "Q2 3 2 3 -40 -320"},
    {'D', 4, "M0 0 L1 0 E1 3 3 3 -90 90 L0 6 L0 0"},
    {'E', 3.5, "M3.5 0 L0 0 L0 6 L3.5 6 | M0 3 L3 3"},
    {'H', 4, "M0 0 L0 6 | M4 0 L4 6 | M0 3 L4 3"},
    {'I', 0, "M0 0 L0 6"},
    {'L', 3.5, "M0 0 L0 6 L3.5 6"},
    {'N', 4, "M0 6 L0 0 L4 6 L4 0"},
    {'O', 4.4, "E2.2 3 2.2 3 0 360"},
    {'P', 4, "M0 6 L0 0 L2.5 0 E2.5 1.6 1.5 1.6 -90 90 L0 3.2"},
    {'R', 4, "M0 6 L0 0 L2.5 0 E2.5 1.6 1.5 1.6 -90 90 L0 3.2 | M2 3.2 L4 6"},
    {'S', 4, "Q2 1.5 2 1.5 -20 -270 E2 4.5 2 1.5 -90 160"},
    {'T', 4, "M0 0 L4 0 | M2 0 L2 6"},
    {'W', 5, "M0 0 L1.25 6 L2.5 1.5 L3.75 6 L5 0"},
    {'X', 4, "M0 0 L4 6 | M4 0 L0 6"},
    {'Y', 4, "M0 0 L2 3 L4 0 | M2 3 L2 6"},
    {'Z', 4, "M0 0 L4 0 L0 6 L4 6"},
    {'0', 3.6, "E1.8 3 1.8 3 0 360"},
    {'1', 1.6, "M0 1.2 L1.6 0 L1.6 6"},
    {' ', 2.2, ""},
};

// The match is exact, so a lower-case letter yields null, and both string walkers pass over it
// without adding width or gap.
const Glyph* Find(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

void GlyphPath(cairo_t* cr, const Glyph& g, double x, double y, double s) {
    const char* p = g.strokes;
    char* end = nullptr;
    // Reads the next number and moves p past it. The table needs a space between a number and a
    // following E command, since strtod would read "0E1" as one number with an exponent.
    auto num = [&]() {
        double v = std::strtod(p, &end);
        p = end;
        return v;
    };
    bool open = false;
    while (*p) {
        char c = *p++;
        if (c == ' ') continue;
        if (c == '|') {
            open = false;
        } else if (c == 'M' || c == 'L') {
            double px = num(), py = num();
            if (c == 'M' || !open)
                cairo_move_to(cr, x + px * s, y + py * s);
            else
                cairo_line_to(cr, x + px * s, y + py * s);
            open = true;
        } else if (c == 'E' || c == 'Q') {
            // Separate declarators are evaluated left to right, which keeps the six reads in table
            // order; as arguments of one call their order would not be fixed.
            double cx = num(), cy = num(), rx = num(), ry = num(), a0 = num(), a1 = num();
            // Keeps cairo_arc from drawing a line from the previous letter to this arc. In an open
            // stroke the arc carries on from the current point, as in S, where the first arc ends
            // at (2, 3) and the second starts there.
            if (!open) cairo_new_sub_path(cr);
            cairo_save(cr);
            cairo_translate(cr, x + cx * s, y + cy * s);
            cairo_scale(cr, rx * s, ry * s);
            if (c == 'E')
                cairo_arc(cr, 0, 0, 1, a0 * M_PI / 180, a1 * M_PI / 180);
            else
                cairo_arc_negative(cr, 0, 0, 1, a0 * M_PI / 180, a1 * M_PI / 180);
            // Restoring brings back the matrix but leaves the path, so the pen later keeps an even
            // width instead of being stretched by rx and ry.
            cairo_restore(cr);
            open = true;
        }
    }
}

}  // namespace

// Gaps count only between known letters: "HI" with h 12 and gap 3 has scale 2 and gives 4 * 2 + 0
// + 3 = 11. Empty text gives 0, not a negative gap.
double LettersWidth(const char* text, double h, double gap) {
    double s = h / 6.0, w = 0;
    int n = 0;
    for (const char* t = text; *t; ++t) {
        const Glyph* g = Find(*t);
        if (!g) continue;
        w += g->width * s;
        ++n;
    }
    return w + gap * (n > 0 ? n - 1 : 0);
}

void LettersPath(cairo_t* cr, const char* text, double x, double y, double h, double gap) {
    double s = h / 6.0;
    for (const char* t = text; *t; ++t) {
        const Glyph* g = Find(*t);
        if (!g) continue;
        GlyphPath(cr, *g, x, y, s);
        x += g->width * s + gap;
    }
}

void BubbleText(cairo_t* cr, const char* text, double cx, double y, double h, double gap,
                double stroke, Rgb top, Rgb bottom, Rgb outline) {
    double x = cx - LettersWidth(text, h, gap) / 2;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr);
    LettersPath(cr, text, x, y, h, gap);
    // Drop shadow, outline, body, then a thin glossy line on the upper side.
    cairo_save(cr);
    cairo_translate(cr, 1.5, 2.0);
    Set(cr, {0, 0, 0}, 0.45);
    cairo_set_line_width(cr, stroke + 5);
    cairo_stroke_preserve(cr);
    cairo_restore(cr);
    Set(cr, outline);
    // The body goes on top 4 narrower, so 2 units of outline stay visible on each side.
    cairo_set_line_width(cr, stroke + 4);
    cairo_stroke_preserve(cr);
    // The ends lie half a pen width beyond the centre lines, as far as the strokes reach: y 10, h
    // 30 and stroke 6 run from 7 to 43.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y - stroke / 2, 0, y + h + stroke / 2);
    Stop(p, 0, top);
    Stop(p, 0.55, Mix(top, bottom, 0.5));
    Stop(p, 1, bottom);
    cairo_set_source(cr, p);
    cairo_set_line_width(cr, stroke);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
    cairo_new_path(cr);
    // Shifted up and left but still inside the body: with stroke 10 it moves by 1.2 and 1.6, a
    // distance of 2, and its half width of 1.4 ends at 3.4 of 5.
    LettersPath(cr, text, x - stroke * 0.12, y - stroke * 0.16, h, gap);
    Set(cr, {1, 1, 1}, 0.55);
    cairo_set_line_width(cr, stroke * 0.28);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void LabelText(cairo_t* cr, const char* text, double cx, double y, double h, double gap,
               double stroke, Rgb c, double a) {
    double x = cx - LettersWidth(text, h, gap) / 2;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr);
    LettersPath(cr, text, x, y, h, gap);
    Set(cr, c, a);
    cairo_set_line_width(cr, stroke);
    cairo_stroke(cr);
    cairo_restore(cr);
}
