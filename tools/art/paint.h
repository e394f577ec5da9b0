// Small painting helpers shared by the pictures: colours, gradients,
// rounded shapes, soft glows and a fixed-seed random generator.
#pragma once
#include <cairo.h>
#include <cstdint>

struct Rgb {
    double r, g, b;
};

Rgb Hex(uint32_t v);
Rgb Mix(Rgb a, Rgb b, double t);
Rgb Lighter(Rgb c, double t);  // towards white
Rgb Darker(Rgb c, double t);   // towards black

void Set(cairo_t* cr, Rgb c, double a = 1.0);
void Stop(cairo_pattern_t* p, double at, Rgb c, double a = 1.0);

// A path of a rectangle with rounded corners.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

// Fills the current path with a vertical gradient from top colour to bottom
// colour over [y0, y1], keeping the path.
void FillVgrad(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double a = 1.0);
void FillHgrad(cairo_t* cr, double x0, double x1, Rgb left, Rgb right, double a = 1.0);

// Chrome: a horizontal band of bright and dark stripes, as polished metal
// reflects the room, filling the current path (kept) over [y0, y1].
void FillChromeV(cairo_t* cr, double y0, double y1, double a = 1.0);
// The same across x, for upright bars.
void FillChromeH(cairo_t* cr, double x0, double x1, double a = 1.0);

// A soft round glow: radial fade from colour at alpha a to nothing.
void Glow(cairo_t* cr, double cx, double cy, double r, Rgb c, double a);

// A shaded sphere of radius r at (cx, cy): base colour lit from the upper
// left, a rim light on the lower right, a glossy highlight.
void Sphere(cairo_t* cr, double cx, double cy, double r, Rgb base, Rgb rim);

// Fixed-seed generator so that every run paints the same sparkle.
struct Lcg {
    uint32_t s;
    explicit Lcg(uint32_t seed) : s(seed) {}
    uint32_t Next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

// Writes the surface as PNG; exits with a message on failure.
void SavePng(cairo_surface_t* s, const char* dir, const char* name);
