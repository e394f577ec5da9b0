// The pictures of the cabinet and the parts they share.
#pragma once
#include <cairo.h>

#include "paint.h"

// Sizes of the pictures the game loads.
constexpr int kBgW = 752, kBgH = 960;
constexpr int kCraneW = 128, kCraneH = 480, kCraneStages = 6;
constexpr int kBallW = 256, kBallH = 336;
constexpr int kDigitW = 320, kDigitH = 32;
// The card of the controls (the platform draws it over the cabinet): its
// panel at (0, 0), a key cap to its right.
constexpr int kCardPanelW = 544, kCardPanelH = 360;
constexpr int kCardCapW = 48, kCardCapH = 22;

// The hall of fame's dot-matrix letters (fame.cpp): the letters in order,
// in three lights (plain, lit, dim), each small (12 x 16 cells, in rows
// one light each from the top) and big (24 x 32 cells, below them).
constexpr char kFameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
constexpr int kFameLights = 3;
constexpr int kFameSmallW = 12, kFameSmallH = 16;
constexpr int kFameBigW = 24, kFameBigH = 32;
constexpr int kFameBigY = kFameLights * kFameSmallH;
constexpr int kFameW = (sizeof kFameLetters - 1) * kFameBigW;
constexpr int kFameH = kFameBigY + kFameLights * kFameBigH;

cairo_surface_t* MakeBg();
cairo_surface_t* MakeCatcher();
cairo_surface_t* MakeBall();
cairo_surface_t* MakeDigit();
cairo_surface_t* MakeCard();
cairo_surface_t* MakeFame();

// Seven-segment digits in a 32 x 32 cell at (ox, oy). mask bit 0 is the top
// segment, then clockwise (top right, bottom right, bottom, bottom left,
// top left), bit 6 the middle. lit draws glowing segments, otherwise the
// dim unlit glass of the display.
void LedCell(cairo_t* cr, double ox, double oy, unsigned mask, bool lit);
unsigned LedMask(int digit);

// Composes what the game shows from the pictures in datadir and writes
// preview-*.png into outdir.
int Preview(const char* datadir, const char* outdir);
