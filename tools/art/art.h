// The four pictures of the cabinet and the parts they share.
#pragma once
#include <cairo.h>

#include "paint.h"

// Sizes of the pictures the game loads.
constexpr int kBgW = 752, kBgH = 960;
constexpr int kCraneW = 128, kCraneH = 480, kCraneStages = 6;
constexpr int kBallW = 256, kBallH = 336;
constexpr int kDigitW = 320, kDigitH = 32;

cairo_surface_t* make_bg();
cairo_surface_t* make_catcher();
cairo_surface_t* make_ball();
cairo_surface_t* make_digit();

// Seven-segment digits in a 32 x 32 cell at (ox, oy). mask bit 0 is the top
// segment, then clockwise (top right, bottom right, bottom, bottom left,
// top left), bit 6 the middle. lit draws glowing segments, otherwise the
// dim unlit glass of the display.
void led_cell(cairo_t* cr, double ox, double oy, unsigned mask, bool lit);
unsigned led_mask(int digit);

// Composes what the game shows from the pictures in data_dir and writes
// preview-*.png into out_dir.
int preview(const char* data_dir, const char* out_dir);
