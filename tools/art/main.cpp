// make-art: draws the cabinet's pictures.
//   make-art <folder>                        writes the PNGs there
//   make-art --preview <data folder> <out>   composes scenes for looking at
#include <cairo.h>

#include <cstdio>
#include <cstring>

#include "art.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--preview") == 0) return Preview(argv[2], argv[3]);
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: make-art <output folder>\n"
                     "       make-art --preview <data folder> <output folder>\n");
        return 2;
    }
    struct {
        const char* name;
        cairo_surface_t* (*make)();
    } pictures[] = {{"bg.png", MakeBg},       {"catcher.png", MakeCatcher}, {"ball.png", MakeBall},
                    {"digit.png", MakeDigit}, {"card.png", MakeCard},       {"fame.png", MakeFame}};
    for (const auto& p : pictures) {
        cairo_surface_t* s = p.make();
        SavePng(s, argv[1], p.name);
        cairo_surface_destroy(s);
    }
    return 0;
}
