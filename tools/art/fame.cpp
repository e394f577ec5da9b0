// The hall of fame's letters: a dot-matrix face of our own, 5 x 7 dots a
// letter, lit as the cabinet's LED read-outs are, in two sizes and three
// lights (plain, lit for what the player has just done, dim for what is
// not yet theirs). The core draws the table and the initials from it,
// letter by letter (platform/core/frame/fame.cpp).
#include <cstring>

#include "art.h"

namespace {

// Each letter, seven rows of five dots, '#' lit.
struct Letter {
    char c;
    const char* rows[7];
};
const Letter kLetters[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
};
static_assert(sizeof kLetters / sizeof kLetters[0] + 1 == sizeof kFameLetters,
              "a dot pattern for every letter of the face");

struct Light {
    Rgb dot;   // the lit dot
    Rgb glow;  // its halo
    double halo;
};
// plain: the cabinet's warm white; lit: its LED red; dim: the unlit glass
const Light kLights[kFameLights] = {
    {Hex(0xfff1dc), Hex(0xffd9a0), 0.22},
    {Hex(0xff5a4e), Hex(0xff2a3c), 0.35},
    {Hex(0x8a6f90), Hex(0x5a3a64), 0.0},
};

// One letter's dots in a cell at (ox, oy), pitch pixels apart.
void Dots(cairo_t* cr, const Letter& l, double ox, double oy, double pitch, const Light& light) {
    const double size = pitch > 2 ? pitch - 1 : pitch;
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
            if (l.rows[row][col] != '#') continue;
            double x = ox + col * pitch, y = oy + row * pitch;
            if (light.halo > 0 && pitch > 2)
                Glow(cr, x + size / 2, y + size / 2, pitch * 1.1, light.glow, light.halo);
            cairo_new_path(cr);
            if (pitch > 2) {
                RoundedRect(cr, x, y, size, size, size * 0.35);
            } else {
                cairo_rectangle(cr, x, y, size, size);
            }
            Set(cr, light.dot);
            cairo_fill(cr);
        }
    }
}

}  // namespace

cairo_surface_t* MakeFame() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kFameW, kFameH);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const int count = static_cast<int>(sizeof kLetters / sizeof kLetters[0]);
    for (int light = 0; light < kFameLights; ++light) {
        for (int i = 0; i < count; ++i) {
            const Letter& l = kLetters[i];
            // small: 2 pixels a dot in a 12 x 16 cell, a dot's margin round it
            Dots(cr, l, i * kFameSmallW + 1, light * kFameSmallH + 1, 2, kLights[light]);
            // big: 4 pixels a dot in a 24 x 32 cell
            cairo_save(cr);
            cairo_rectangle(cr, i * kFameBigW, kFameBigY + light * kFameBigH, kFameBigW - 1,
                            kFameBigH - 1);
            cairo_clip(cr);
            Dots(cr, l, i * kFameBigW + 2, kFameBigY + light * kFameBigH + 2, 4, kLights[light]);
            cairo_restore(cr);
        }
    }
    cairo_destroy(cr);
    return s;
}
