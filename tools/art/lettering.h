// The cabinet's lettering, drawn as our own stroked vector letters so the
// pictures never depend on the fonts of the machine that makes them.
#pragma once
#include <cairo.h>

#include "paint.h"

// Width of text set h pixels tall with gap pixels between letters.
double LettersWidth(const char* text, double h, double gap);

// Adds the centre lines of the letters to the current path, top-left at
// (x, y), h pixels tall.
void LettersPath(cairo_t* cr, const char* text, double x, double y, double h, double gap);

// Puffy sign letters centred on cx: a dark outline, a gradient body and a
// glossy highlight. stroke is the body's line width.
void BubbleText(cairo_t* cr, const char* text, double cx, double y, double h, double gap,
                double stroke, Rgb top, Rgb bottom, Rgb outline);

// Plain painted lettering centred on cx.
void LabelText(cairo_t* cr, const char* text, double cx, double y, double h, double gap,
               double stroke, Rgb c, double a = 1.0);
