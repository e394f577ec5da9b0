// retro_frame CORE SYSTEM DEMO FRAME OUT.ppm -- the suite's frontend as a
// program: loads the core with the demo as content (SYSTEM its system
// folder), runs FRAME frames and writes the last picture as a PPM, for the
// RetroArch test to hold RetroArch's screenshot against. Status 0, or 1
// with one line on stderr.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "frontend.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: retro_frame CORE SYSTEM DEMO FRAME OUT.ppm\n");
        return 1;
    }
    std::ifstream in(argv[3], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    long long frames = std::atoll(argv[4]);
    pw::retrotest::Frontend fe;
    fe.system = argv[2];
    std::string why;
    if (!fe.Open(argv[1], &why)) {
        std::fprintf(stderr, "retro_frame: %s\n", why.c_str());
        return 1;
    }
    if (!fe.LoadData(argv[3], text.str())) {
        std::fprintf(stderr, "retro_frame: the core refused %s\n", argv[3]);
        return 1;
    }
    for (long long i = 0; i < frames; ++i) fe.Run();
    std::FILE* out = std::fopen(argv[5], "wb");
    if (out == nullptr || fe.picture.empty()) {
        std::fprintf(stderr, "retro_frame: no picture for %s\n", argv[5]);
        return 1;
    }
    std::fprintf(out, "P6\n%u %u\n255\n", fe.width, fe.height);
    for (std::uint32_t p : fe.picture) {
        unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
