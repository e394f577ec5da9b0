// damage.h -- drawing only what changed. Once drawing goes to the back buffer
// the core does not draw the game's calls as they come: it keeps each frame's
// list of calls, and when the frame is finished compares it, call by call,
// with the list of the frame before. Only where the two differ is the frame
// drawn again, and only there does the system show it again; a frame that
// draws what the last one drew costs nothing to show.
//
// Never included by the game.
#ifndef PINCHWELL_DAMAGE_H
#define PINCHWELL_DAMAGE_H

#include "core.h"

namespace pw::core {

// At most this many rectangles a frame; more changes are gathered into
// fewer, larger ones.
constexpr int kDamageRects = 16;

// What a frame changed on the screen, in screen pixels (0..width,
// 0..height), as rectangles that do not overlap. whole: all of the picture
// (and the black around it on the window) must be shown again; rects then
// holds the one rectangle of the whole screen.
struct Damage {
    bool whole = true;
    int count = 0;
    Rect rects[kDamageRects];
};

// Called by FlipScreen once the game's frame is drawn: brings the screen
// buffer up to date with this frame's calls and says what changed since the
// last frame shown. False: nothing changed at all, and the system is not
// asked to show anything. Allocates nothing once the lists have room for
// the game's frames.
bool ComposeFrame(Damage* out);

// Called by FlipScreen instead for a frame no one will see (a fast demo's,
// a saved game replayed): its calls are forgotten undrawn, and the next
// frame is composed whole from its own.
void DropFrame();

// The system lost the window's picture (uncovered without a compositor, a
// resize, a return from minimised, a change of full screen or of DPI, a
// lost 2D context): the next frame is shown whole.
void ShowWholeNextFrame();

// The screen as the last ComposeFrame left it, or as drawing to the visible
// screen left it: what a system shows, even in the middle of a frame (a
// window uncovered while the game draws).
const Screen& ComposedScreen();

// Where the part of the screen (in screen pixels) goes in the window when
// the whole screen is shown over rect (as ShowScaled): the window pixels
// that show it. Empty when the part is.
Rect ScaledPart(const Screen& screen, const Rect& rect, const Rect& part);

// Draws only that part of the screen into dst (as ShowScaled does with the
// whole of it; the same pixels there), and returns ScaledPart.
Rect ShowScaledPart(const Screen& screen, std::uint32_t* dst, int pitch, const Rect& rect,
                    const Rect& part);

// ---- between the core's drawing files (draw.cpp, text.cpp, damage.cpp) ----

// One call of the game's drawing as kept for the comparison. Two calls draw
// the same pixels when their op, args and (for a text) code points match.
enum class Op : std::uint8_t { kClear, kImage, kBox, kText };
struct Call {
    Op op = Op::kClear;
    int args[9] = {};  // as passed: DrawImageRect's nine, DrawFilledBox's six, DrawText's x, y,
                       // colour, edge colour
    int codes = 0;     // a text's first code point in the frame's text pool
    int count = 0;     // and how many
    Rect bounds;       // the screen pixels it can touch, clipped to the screen (empty: none)
};

// Records the call for the frame being drawn (code points: a text's, count
// of them). Called only while drawing goes to the back buffer.
void Record(const Call& call, const char32_t* codes);

// Draws a call on the screen within clip (a rectangle inside the screen).
// draw.cpp and text.cpp: the same loops, whether the call is drawn at once
// or again from the list.
void PaintClear(const Rect& clip);
void PaintImage(const int* args, const Rect& clip);
void PaintBox(const int* args, const Rect& clip);
void PaintText(const int* args, const char32_t* codes, int count, const Rect& clip);

// The screen pixels a call can touch, clipped to the screen.
Rect ImageBounds(const int* args);
Rect BoxBounds(const int* args);
Rect TextBounds(const int* args, const char32_t* codes, int count);

// How far the pen moves over a text (code page 932) in the game's face, in
// pixels; 0 without a font.
int TextWidth(const char* text);

// The screen as drawn so far, without bringing it up to date.
Screen& RawScreen();
// Forgets the lists (the screen was opened or closed).
void ForgetCalls();

}  // namespace pw::core

#endif
