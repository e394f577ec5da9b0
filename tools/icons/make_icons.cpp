// make-icons <Data folder> [<output folder>]
//
// The desktop icon: a smiling prize ball, cut from the game's own
// Data/ball.png, held in the crane's claw. The claw is drawn here in the
// same chrome as the cabinet; the ball's pixels come from the picture the
// game loads, so the icon follows the art whenever the art changes.
//
// Writes pinchwell-16.png ... pinchwell-512.png, and for the web app's home
// screen pinchwell-maskable-512.png and pinchwell-apple-180.png: the same
// claw and ball smaller, on the cabinet's dark ground to the edges, since a
// phone cuts those to its own shape (a circle, a rounded square). The same
// bytes on every run: nothing depends on time, place or the order of
// anything.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 192, 256, 512};

// The home-screen icons: a size, and a name after "pinchwell-".
struct Ground {
    int size;
    const char* name;
};
constexpr Ground kGrounds[] = {{512, "maskable-512"}, {180, "apple-180"}};
// A phone keeps at least the middle circle of 80 % of the icon: the claw
// and ball go in 62 % of it.
constexpr double kGroundScale = 0.62;

// The big ball with its eyes open: second row of the sheet, left column,
// an 80 x 80 cell as the game cuts it.
constexpr int kCellX = 0, kCellY = 128, kCellSize = 80;

// The design is laid out on a 256 x 256 grid and scaled to each size.
constexpr double kGrid = 256;
constexpr double kBallCx = 128, kBallCy = 160, kBallR = 88;

struct Rgb {
    double r, g, b;
};
constexpr Rgb kOutline = {0.10, 0.11, 0.16};
constexpr Rgb kSteelDark = {0.33, 0.36, 0.44};
constexpr Rgb kSteel = {0.70, 0.74, 0.82};
constexpr Rgb kSteelLight = {0.95, 0.96, 0.99};

void Set(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void Stop(cairo_pattern_t* p, double at, Rgb c) {
    cairo_pattern_add_color_stop_rgb(p, at, c.r, c.g, c.b);
}

// Chrome across x0..x1: bright edge, dark band, bright band, dark edge.
cairo_pattern_t* Chrome(double x0, double x1) {
    cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
    Stop(p, 0.00, kSteelLight);
    Stop(p, 0.30, kSteel);
    Stop(p, 0.48, kSteelDark);
    Stop(p, 0.60, kSteelLight);
    Stop(p, 1.00, kSteelDark);
    return p;
}

struct Extent {
    int x0, y0, x1, y1;  // inclusive, within the cell
    bool ok;
};

// Where the ball itself is in its cell: the opaque run along the middle row
// and the middle column (the sparkle in the cell's corner does not count).
Extent BallExtent(cairo_surface_t* sheet) {
    Extent e{kCellSize, kCellSize, -1, -1, false};
    const unsigned char* data = cairo_image_surface_get_data(sheet);
    int stride = cairo_image_surface_get_stride(sheet);
    auto alpha = [&](int x, int y) {
        const unsigned char* row = data + (kCellY + y) * stride;
        std::uint32_t v;  // cairo keeps each pixel as a native 32-bit word
        std::memcpy(&v, row + (kCellX + x) * 4, sizeof v);
        return static_cast<int>(v >> 24);
    };
    int mid = kCellSize / 2;
    for (int i = 0; i < kCellSize; ++i) {
        if (alpha(i, mid) >= 128) {
            if (i < e.x0) e.x0 = i;
            if (i > e.x1) e.x1 = i;
        }
        if (alpha(mid, i) >= 128) {
            if (i < e.y0) e.y0 = i;
            if (i > e.y1) e.y1 = i;
        }
    }
    e.ok = e.x1 - e.x0 >= 16 && e.y1 - e.y0 >= 16;
    return e;
}

// One prong of the claw, from the hub out and down round the ball to a tip
// that hooks in over its side. side is -1 for the left, +1 for the right.
void ProngPath(cairo_t* cr, double side) {
    auto x = [side](double gx) { return kGrid / 2 + side * (kGrid / 2 - gx); };
    cairo_move_to(cr, x(106), 60);
    cairo_curve_to(cr, x(70), 72, x(30), 96, x(28), 140);
    cairo_curve_to(cr, x(26), 176, x(40), 202, x(66), 216);
    cairo_line_to(cr, x(84), 206);
}

// Strokes the current path as a chrome bar of width w with a dark rim.
void ChromeStroke(cairo_t* cr, double w, double rim, double x0, double x1) {
    Set(cr, kOutline);
    cairo_set_line_width(cr, w + 2 * rim);
    cairo_stroke_preserve(cr);
    cairo_pattern_t* p = Chrome(x0, x1);
    cairo_set_source(cr, p);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
}

// The claw and ball at size pixels; on the ground, they are smaller, on
// the cabinet's dark colours, and the cable runs up to the icon's edge.
cairo_surface_t* Compose(cairo_surface_t* sheet, const Extent& e, int size, bool ground) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    double k = size / kGrid;
    if (ground) {
        cairo_pattern_t* g = cairo_pattern_create_radial(size * 0.5, size * 0.55, 0, size * 0.5,
                                                         size * 0.55, size * 0.75);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.20, 0.22, 0.34);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.063, 0.063, 0.078);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        k *= kGroundScale;
        cairo_translate(cr, size * (1 - kGroundScale) / 2, size * (1 - kGroundScale) / 2);
    }
    cairo_scale(cr, k, k);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    // Lines keep at least about a pixel and a half, so the claw still reads
    // at 16 px; the rim at least half a pixel.
    double px = 1 / k;
    double bar = std::fmax(16, 1.4 * px);
    double rim = std::fmax(5, 0.6 * px);

    // The cable down from the gantry, then the hub the prongs hang on.
    cairo_move_to(cr, 128, ground ? -kGrid : -20);
    cairo_line_to(cr, 128, 40);
    ChromeStroke(cr, std::fmax(10, 1.0 * px), rim, 120, 136);

    double hubw = 84, hubh = 36, hubx = 128 - hubw / 2, huby = 30, r = 12;
    cairo_new_sub_path(cr);
    cairo_arc(cr, hubx + hubw - r, huby + r, r, -M_PI / 2, 0);
    cairo_arc(cr, hubx + hubw - r, huby + hubh - r, r, 0, M_PI / 2);
    cairo_arc(cr, hubx + r, huby + hubh - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, hubx + r, huby + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    Set(cr, kOutline);
    cairo_set_line_width(cr, 2 * rim);
    cairo_stroke_preserve(cr);
    cairo_pattern_t* p = Chrome(hubx, hubx + hubw);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);

    // The ball, scaled so its own outline fills the circle it is held in.
    double bw = e.x1 - e.x0 + 1, bh = e.y1 - e.y0 + 1;
    cairo_save(cr);
    cairo_translate(cr, kBallCx - kBallR, kBallCy - kBallR);
    cairo_scale(cr, 2 * kBallR / bw, 2 * kBallR / bh);
    cairo_rectangle(cr, 0, 0, bw, bh);
    cairo_clip(cr);
    cairo_set_source_surface(cr, sheet, -(kCellX + e.x0), -(kCellY + e.y0));
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);

    // The prongs in front, their tips over the ball's sides.
    ProngPath(cr, -1);
    ChromeStroke(cr, bar, rim, 16, 60);
    ProngPath(cr, +1);
    ChromeStroke(cr, bar, rim, 196, 240);

    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make-icons <Data folder> [<output folder>]\n");
        return 2;
    }
    std::string data = argv[1];
    std::string out = argc == 3 ? argv[2] : PW_ICONS_OUT;

    std::string ball = data + "/ball.png";
    cairo_surface_t* sheet = cairo_image_surface_create_from_png(ball.c_str());
    if (cairo_surface_status(sheet) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make-icons: cannot read %s: %s\n", ball.c_str(),
                     cairo_status_to_string(cairo_surface_status(sheet)));
        return 1;
    }
    if (cairo_image_surface_get_format(sheet) != CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_width(sheet) < kCellX + kCellSize ||
        cairo_image_surface_get_height(sheet) < kCellY + kCellSize) {
        std::fprintf(stderr, "make-icons: %s is not the ball sheet (RGBA, at least %d x %d)\n",
                     ball.c_str(), kCellX + kCellSize, kCellY + kCellSize);
        return 1;
    }
    Extent e = BallExtent(sheet);
    if (!e.ok) {
        std::fprintf(stderr, "make-icons: no ball in the cell at %d,%d of %s\n", kCellX, kCellY,
                     ball.c_str());
        return 1;
    }

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "make-icons: cannot make %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    int status = 0;
    for (int size : kSizes) {
        cairo_surface_t* icon = Compose(sheet, e, size, false);
        std::string path = out + "/pinchwell-" + std::to_string(size) + ".png";
        if (cairo_surface_write_to_png(icon, path.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "make-icons: cannot write %s\n", path.c_str());
            status = 1;
        }
        cairo_surface_destroy(icon);
    }
    for (const Ground& g : kGrounds) {
        cairo_surface_t* icon = Compose(sheet, e, g.size, true);
        std::string path = out + "/pinchwell-" + g.name + ".png";
        if (cairo_surface_write_to_png(icon, path.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "make-icons: cannot write %s\n", path.c_str());
            status = 1;
        }
        cairo_surface_destroy(icon);
    }
    cairo_surface_destroy(sheet);
    return status;
}
