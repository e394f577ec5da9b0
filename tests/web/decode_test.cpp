// The web platform's picture decoder on its own, built by Emscripten and run
// by node (decode.test.mjs): when the heap has room for what stb_image takes
// to decode a picture and for nothing more, the picture is left out (false,
// nothing kept), as on the desktop, and the game goes on: the browser build
// catches no exceptions, so a failed allocation must never throw.
//
//   decode_test PNG    prints each finding; the exit status is the number failed
#include "core.h"
#include "system.h"

#include <stb_image.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" void* __libc_malloc(std::size_t);

namespace {

// Blocks of at least `big` bytes are counted; from the refusefrom-th on (when
// it is not -1) malloc has no room for them. Emscripten's malloc is weak: this
// one stands in for it, for the decoder and for operator new alike.
std::size_t big = 0;
long counted = 0;
long refusefrom = -1;

int failed = 0;

void Expect(bool ok, const std::string& what) {
    std::printf("%s  %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failed;
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    if (big != 0 && size >= big) {
        long n = counted++;
        if (refusefrom >= 0 && n >= refusefrom) return nullptr;
    }
    return __libc_malloc(size);
}

namespace pw::core {
// The core's drawing calls these back; nothing is shown here.
void ShowScreenNow() {}
void ShowTitle(const char*) {}
}  // namespace pw::core

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_test PNG\n");
        return 2;
    }
    std::vector<unsigned char> png;
    if (std::FILE* f = std::fopen(argv[1], "rb")) {
        unsigned char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) png.insert(png.end(), buf, buf + n);
        std::fclose(f);
    }
    int w = 0, h = 0, channels = 0;
    if (png.empty() ||
        stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels) == 0) {
        std::fprintf(stderr, "decode_test: %s is no picture to read\n", argv[1]);
        return 2;
    }
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    big = pixels * 4;

    // what stb_image alone takes, in picture-sized blocks
    counted = 0;
    stbi_image_free(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4));
    const long decoder = counted;
    Expect(decoder >= 1, "stb_image takes " + std::to_string(decoder) + " picture-sized blocks");

    // room for those, and none for the picture the cabinet keeps
    pw::core::Picture out;
    counted = 0;
    refusefrom = decoder;
    bool ok = pw::core::DecodePicture(png.data(), png.size(), &out);
    refusefrom = -1;
    Expect(!ok, "out of memory, the picture is not decoded");
    Expect(out.pixels.empty() && out.width == 0 && out.height == 0, "and nothing of it is kept");

    // with room again, the same bytes decode whole
    ok = pw::core::DecodePicture(png.data(), png.size(), &out);
    Expect(ok && out.pixels.size() == pixels && out.width == w && out.height == h,
           "with room, it is decoded: " + std::to_string(out.width) + " x " +
               std::to_string(out.height));

    std::printf("%d failed\n", failed);
    return failed;
}
