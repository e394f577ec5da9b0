// Drawing only what changed. Each frame's calls are kept in a list; at the
// frame's end (ComposeFrame) the list is matched with the last frame's, call
// with call, in order. A matched pair (the same op, the same arguments, the
// same text) draws the same pixels; every call left unmatched damages its
// place: where it drew last time, or where it draws now. A pixel outside
// every damaged rectangle is touched by the same calls in the same order in
// both frames, from the black of the frame's first call, ClearBackBuffer, so
// it already holds the new frame's colour. Inside
// the rectangles the whole list is drawn again, clipped to them: the same
// loops as drawing the whole frame, the same pixels, but the glass over the
// cabinet is blended only there.
#include "damage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pw::core {
namespace {

// The calls of one frame and the code points of its texts.
struct List {
    std::vector<Call> calls;
    std::vector<char32_t> codes;
    void Clear() {
        calls.clear();
        codes.clear();
    }
};

// Room for more than the game's busiest frame (about thirty calls and a
// hundred code points), made once.
constexpr std::size_t kCallRoom = 512;
constexpr std::size_t kCodeRoom = 8192;
// A program that draws and never ends its frame has what it drew drawn at
// once when the list is this long: the lists never grow without end.
constexpr std::size_t kCallLimit = 4096;

struct State {
    List lists[2];
    int now = 0;  // lists[now] is being drawn, the other is the last frame composed
    // The last frame composed started from black and the screen holds
    // exactly its calls: the next frame may be compared with it.
    bool comparable = false;
    // Some of this frame's calls were drawn before its end (someone read
    // the screen): the screen no longer holds the last frame alone.
    bool drawnearly = false;
    bool showwhole = true;
    long long frames = 0;
} state;

// Read once: PINCHWELL_CHECK_DAMAGE=1 composes every frame whole as well and
// stops at the first pixel the damage left wrong; PINCHWELL_WHOLE_FRAMES=1
// composes and shows every frame whole, as before the damage was kept (to
// measure one against the other).
struct Modes {
    bool check = false;
    bool wholeframes = false;
    Modes() {
        auto on = [](const char* name) {
            const char* v = std::getenv(name);
            return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
        };
        check = on("PINCHWELL_CHECK_DAMAGE");
        wholeframes = on("PINCHWELL_WHOLE_FRAMES");
    }
};
const Modes& TheModes() {
    static const Modes modes;
    return modes;
}

std::vector<std::uint32_t> checkpixels;  // the check's copy of the damage path's screen

Rect WholeScreen() { return Rect{0, 0, RawScreen().width, RawScreen().height}; }

bool Empty(const Rect& r) { return r.w <= 0 || r.h <= 0; }

Rect Intersect(const Rect& a, const Rect& b) {
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x0 >= x1 || y0 >= y1) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect Union(const Rect& a, const Rect& b) {
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Overlapping or side by side: one rectangle costs less than two.
bool Touch(const Rect& a, const Rect& b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

long long Area(const Rect& r) { return static_cast<long long>(r.w) * r.h; }

void Paint(const Call& c, const char32_t* codes, const Rect& clip) {
    switch (c.op) {
    case Op::kClear: PaintClear(clip); break;
    case Op::kImage: PaintImage(c.args, clip); break;
    case Op::kBox: PaintBox(c.args, clip); break;
    case Op::kText: PaintText(c.args, codes + c.codes, c.count, clip); break;
    }
}

// Draws the list's calls on the screen as it stands, whole.
void PaintAll(const List& l) {
    for (const Call& c : l.calls) Paint(c, l.codes.data(), c.bounds);
}

bool Same(const Call& a, const List& la, const Call& b, const List& lb) {
    if (a.op != b.op || a.count != b.count) return false;
    if (std::memcmp(a.args, b.args, sizeof a.args) != 0) return false;
    if (a.op != Op::kText) return true;
    return std::equal(la.codes.begin() + a.codes, la.codes.begin() + a.codes + a.count,
                      lb.codes.begin() + b.codes);
}

// Gathers rectangles into at most kDamageRects that do not overlap: each new
// one swallows those it touches, and when there are too many the two whose
// union wastes least become one.
class Gather {
public:
    explicit Gather(Damage* d) : d_(d) { d_->count = 0; }
    void Add(Rect r) {
        if (Empty(r)) return;
        for (int i = 0; i < d_->count;) {
            if (Touch(d_->rects[i], r)) {
                r = Union(r, d_->rects[i]);
                d_->rects[i] = d_->rects[--d_->count];
                i = 0;
            } else {
                ++i;
            }
        }
        if (d_->count < kDamageRects) {
            d_->rects[d_->count++] = r;
            return;
        }
        // Full: r and the rectangles are one too many; the two whose union
        // wastes least become one, which may swallow others in turn.
        Rect all[kDamageRects + 1];
        std::copy(d_->rects, d_->rects + d_->count, all);
        int m = d_->count;
        all[m++] = r;
        int besti = 0, bestj = 1;
        long long waste = -1;
        for (int i = 0; i < m; ++i) {
            for (int j = i + 1; j < m; ++j) {
                long long w = Area(Union(all[i], all[j])) - Area(all[i]) - Area(all[j]);
                if (waste < 0 || w < waste) {
                    waste = w;
                    besti = i;
                    bestj = j;
                }
            }
        }
        Rect merged = Union(all[besti], all[bestj]);
        all[bestj] = all[--m];  // besti < bestj: besti keeps its place
        all[besti] = all[--m];
        std::copy(all, all + m, d_->rects);
        d_->count = m;
        Add(merged);
    }

private:
    Damage* d_;
};

void SetWhole(Damage* out) {
    out->whole = true;
    out->count = 1;
    out->rects[0] = WholeScreen();
}

// PINCHWELL_CHECK_DAMAGE: the frame composed whole again over what the
// damage left, pixel for pixel the same, or the game stops here.
void Check(const List& l, const Damage& d) {
    Screen& s = RawScreen();
    checkpixels.assign(s.pixels.begin(), s.pixels.end());
    PaintAll(l);
    for (std::size_t i = 0; i < s.pixels.size(); ++i) {
        if ((s.pixels[i] & 0xFFFFFFu) == (checkpixels[i] & 0xFFFFFFu)) continue;
        int x = static_cast<int>(i % static_cast<std::size_t>(s.width));
        int y = static_cast<int>(i / static_cast<std::size_t>(s.width));
        std::fprintf(stderr,
                     "pinchwell: damage check: frame %lld differs at %d,%d: 0x%06X drawn, 0x%06X "
                     "whole (%d rectangles%s)\n",
                     state.frames, x, y, static_cast<unsigned>(checkpixels[i] & 0xFFFFFFu),
                     static_cast<unsigned>(s.pixels[i] & 0xFFFFFFu), d.count,
                     d.whole ? ", whole" : "");
        std::abort();
    }
}

}  // namespace

void Record(const Call& call, const char32_t* codes) {
    List& l = state.lists[state.now];
    if (l.calls.size() >= kCallLimit || l.codes.size() + call.count > 16 * kCodeRoom) TheScreen();
    if (l.calls.capacity() < kCallRoom) {
        for (List& each : state.lists) {  // both at once: the second frame allocates nothing either
            each.calls.reserve(kCallRoom);
            each.codes.reserve(kCodeRoom);
        }
    }
    l.calls.push_back(call);
    if (call.op == Op::kText) {
        l.calls.back().codes = static_cast<int>(l.codes.size());
        l.codes.insert(l.codes.end(), codes, codes + call.count);
    }
}

void ForgetCalls() {
    state = State{};
    checkpixels = {};
}

void ShowWholeNextFrame() { state.showwhole = true; }

void DropFrame() {
    ++state.frames;
    state.lists[state.now].Clear();
    // the screen holds an older frame now: the next is drawn whole
    state.comparable = false;
    state.drawnearly = false;
}

// Whoever reads the screen mid-frame gets every call so far drawn on it;
// the frame is then composed whole.
Screen& TheScreen() {
    List& l = state.lists[state.now];
    if (!l.calls.empty()) {
        PaintAll(l);
        l.Clear();
        state.drawnearly = true;
    }
    return RawScreen();
}

const Screen& ComposedScreen() { return RawScreen(); }

unsigned int ScreenPixel(int x, int y) {
    const Screen& screen = TheScreen();
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return 0;
    return screen.pixels[static_cast<std::size_t>(y) * screen.width + x] & 0xFFFFFFu;
}

bool ComposeFrame(Damage* out) {
    const Modes& modes = TheModes();
    List& l = state.lists[state.now];
    const List& last = state.lists[1 - state.now];
    ++state.frames;
    const bool fromblack = !l.calls.empty() && l.calls[0].op == Op::kClear && !state.drawnearly &&
                           Area(l.calls[0].bounds) == Area(WholeScreen());
    bool changed = true;
    if (!fromblack || !state.comparable || modes.wholeframes) {
        // Drawn over whatever the screen held, as it comes.
        PaintAll(l);
        SetWhole(out);
    } else {
        out->whole = false;
        Gather gather(out);
        // The calls both frames begin with and end with are matched first,
        // so that one call more or fewer (the key hint lit) damages only its
        // own place; those between are compared place by place. Each pair
        // keeps the order of both lists, which is all the rule above needs.
        const std::vector<Call>& a = last.calls;
        const std::vector<Call>& b = l.calls;
        std::size_t head = 0, tail = 0;
        while (head < a.size() && head < b.size() && Same(a[head], last, b[head], l)) ++head;
        while (tail < a.size() - head && tail < b.size() - head &&
               Same(a[a.size() - 1 - tail], last, b[b.size() - 1 - tail], l))
            ++tail;
        const std::size_t na = a.size() - head - tail, nb = b.size() - head - tail;
        for (std::size_t i = 0; i < std::max(na, nb); ++i) {
            bool theirs = i < na, mine = i < nb;
            if (mine && theirs && Same(a[head + i], last, b[head + i], l)) continue;
            if (theirs) gather.Add(a[head + i].bounds);
            if (mine) gather.Add(b[head + i].bounds);
        }
        changed = out->count > 0;
        for (int r = 0; r < out->count; ++r) {
            for (const Call& c : l.calls) {
                Rect clip = Intersect(c.bounds, out->rects[r]);
                if (!Empty(clip)) Paint(c, l.codes.data(), clip);
            }
        }
    }
    if (modes.check && fromblack) Check(l, *out);
    state.comparable = fromblack;
    state.drawnearly = false;
    state.now = 1 - state.now;
    state.lists[state.now].Clear();
    if (state.showwhole) {
        state.showwhole = false;
        SetWhole(out);
        changed = true;
    }
    return changed;
}

}  // namespace pw::core
