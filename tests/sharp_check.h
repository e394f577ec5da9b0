// The picture as a window shows it at any size, checked against the screen
// it shows: every game pixel a block of exactly its colour, where a window
// pixel lies wholly within one game pixel; a window pixel across the edge
// of two (or four) game pixels of its colour or between theirs, channel by
// channel (the one blended pixel of the smooth step). A window pixel of
// width 1 / f game pixels (f >= 1) crosses at most one edge each way, so
// this also says that every edge is blended over one pixel at most. Tests
// of the core and of each system use it on what the window holds.
#ifndef PINCHWELL_TESTS_SHARP_CHECK_H
#define PINCHWELL_TESTS_SHARP_CHECK_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pw::test {

struct SharpCount {
    long wrong = 0;     // pixels that break the rule
    long blended = 0;   // edge pixels strictly between two colours there
    std::string first;  // the first wrong pixel, said
};

// The window's pixels (0x00RRGGBB, pitch pixels a row) over the rectangle
// (x, y, w, h), against a screen of sw x sh pixels.
inline SharpCount CheckSharp(const std::uint32_t* window, int pitch, int x, int y, int w, int h,
                             const std::uint32_t* screen, int sw, int sh) {
    SharpCount count;
    // the game pixel a window pixel starts in, and whether it ends in the next
    auto span = [](int i, int n, int size, int* first) {
        long long a = static_cast<long long>(i) * size;
        *first = static_cast<int>(a / n);
        return (static_cast<long long>(i) + 1) * size > (static_cast<long long>(*first) + 1) * n;
    };
    for (int wy = 0; wy < h; ++wy) {
        int gy = 0;
        bool crossy = span(wy, h, sh, &gy) && gy + 1 < sh;
        for (int wx = 0; wx < w; ++wx) {
            int gx = 0;
            bool crossx = span(wx, w, sw, &gx) && gx + 1 < sw;
            std::uint32_t got =
                window[static_cast<std::size_t>(y + wy) * pitch + x + wx] & 0xFFFFFFu;
            unsigned lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int dy = 0; dy <= (crossy ? 1 : 0); ++dy) {
                for (int dx = 0; dx <= (crossx ? 1 : 0); ++dx) {
                    std::uint32_t p = screen[static_cast<std::size_t>(gy + dy) * sw + gx + dx];
                    for (int c = 0; c < 3; ++c) {
                        unsigned v = (p >> (8 * c)) & 0xFFu;
                        lo[c] = std::min(lo[c], v);
                        hi[c] = std::max(hi[c], v);
                    }
                }
            }
            bool inside = true, strictly = false;
            for (int c = 0; c < 3; ++c) {
                unsigned v = (got >> (8 * c)) & 0xFFu;
                inside = inside && v >= lo[c] && v <= hi[c];
                strictly = strictly || (v > lo[c] && v < hi[c]);
            }
            if (strictly) ++count.blended;
            if (inside) continue;
            if (count.wrong++ == 0) {
                char said[160];
                std::snprintf(said, sizeof said,
                              "window pixel %d,%d is %06x, its game pixel%s at %d,%d%s", wx, wy,
                              static_cast<unsigned>(got), crossx || crossy ? "s start" : " is", gx,
                              gy, crossx || crossy ? " (an edge)" : "");
                count.first = said;
            }
        }
    }
    return count;
}

}  // namespace pw::test

#endif
