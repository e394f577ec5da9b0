// core.h -- what every platform of the cabinet shares, whatever system it
// stands on. Written once and tested once; a system's folder holds only the
// calls into its own system, which system.h lists.
//
// The core defines every operation of platform.h but the game's own
// WinMain, in three libraries:
// - common/ (every program, the recording platform's included): MakeColor,
//   SeedRandom and GetRandom, code page 932 and the formatting of texts
//   (common.cpp), the checks of the game's files before any decoder sees
//   them (formats.cpp, assets.cpp; files.h), demos (demo.cpp; demo.h), and
//   the command line (options.cpp);
// - frame/ (every system that draws, plays and reads keys): the window the
//   game asks for (window.cpp: ChangeWindowMode, SetScreenMode,
//   SetTitleText), the frame (frame.cpp: PlatformInit, PlatformEnd,
//   ProcessWindowMessages, FlipScreen, GetTickCount, and ShowScreenNow
//   below), the drawing buffer with its exact blend and what only changed
//   (draw.cpp: SelectBackBuffer, ClearBackBuffer, LoadImageFile,
//   DrawImageRect, DrawFilledBox; damage.cpp, damage.h), the glyph runs
//   (text.cpp: DrawText, DrawTextFormat), the keys and their tap rule
//   (keys.cpp: IsKeyDown; keytable.cpp), controllers as keys (pad.cpp),
//   the frame pace (pace.cpp), the picture at any size by one sizing rule
//   (scale.cpp), the sound slots (sound.cpp: PlayEffectFile,
//   PlayMusicFile), New game (newgame.cpp, newgame.h), and the cards over
//   the cabinet, the card of the controls among them (overlay.cpp,
//   controls.cpp; overlay.h);
// - mix/ (systems that give the cabinet only a sound device: Windows, and a
//   libretro frontend's batch of samples): the
//   decoding of WAV files, the MP3 gapless tag and the mix of the two sound
//   slots (mix.h).
// The program around the game (options, demo, the loop of games, the exit
// status) is platform/entry's.
//
// Never included by the game.
#ifndef PINCHWELL_CORE_H
#define PINCHWELL_CORE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pw::core {

// ---- code page 932 and formatting (common part) -------------------------

// Decodes a code page 932 string into UTF-8 in out (always terminated).
// Bytes that are not valid Shift-JIS become U+FFFD. Returns false when the
// result had to be cut to fit. Allocates nothing.
bool DecodeCp932(const char* in, char* out, std::size_t outsize);

// The same string as code points, at most limit of them; returns how many.
int Cp932CodePoints(const char* in, char32_t* out, int limit);

// The game's printf-style formatting of one int, into at most 2048 bytes.
constexpr std::size_t kFormatLimit = 2048;
void FormatOneInt(char (&out)[kFormatLimit], const char* format, int value);

// Longest UTF-8 form of a path or text the game passes (each cp932 byte
// becomes at most three UTF-8 bytes).
constexpr std::size_t kUtf8Limit = 3 * kFormatLimit + 1;

// ---- the screen ---------------------------------------------------------

// The picture every draw writes into, pixel for pixel: 0x00RRGGBB, rows top
// to bottom, width x height as SetScreenMode chose. Once drawing goes to the
// back buffer the calls are kept and drawn as the frame ends (ComposeFrame,
// damage.h); TheScreen and ScreenPixel first draw any call still kept, so
// whoever reads the screen sees every draw so far.
struct Screen {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};
Screen& TheScreen();

// Called by the platform as it opens: a black screen of that size, drawing
// to the visible screen until SelectBackBuffer. False only when out of
// memory.
bool OpenScreen(int width, int height);
// Frees the screen and every loaded picture.
void CloseScreen();

// Whether drawing still goes straight to the visible screen.
bool DrawingToFront();

// The screen pixel at (x, y) as 0xRRGGBB; 0 outside the screen.
unsigned int ScreenPixel(int x, int y);

// The random generator's state, as SeedRandom sets it (kept around a
// proof that runs inside a game, headless.h).
unsigned int RandomState();

// out = (src x a + dst x (255 - a)) / 255, rounded, for each colour of the
// 0xAARRGGBB source over the 0x00RRGGBB destination: the cabinet's blend.
std::uint32_t Blend(std::uint32_t src, std::uint32_t dst);

// ---- pictures -----------------------------------------------------------

// A decoded picture as 0xAARRGGBB, rows top to bottom. alpha says whether
// the file carried transparency (an alpha channel or a transparent colour),
// decided by the core from the file itself (files.h, PngHasTransparency);
// without it pure black is what a transparent draw leaves out.
struct Picture {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    bool alpha = false;
};

// A picture that comes in parts (files.h, PictureParts): LoadImageFile
// gives the whole picture's handle at once, transparent where a part is
// still missing, and puts each part in place whose file is there. On a
// system whose files arrive after the start (FilesArriveLater: a page on a
// slow network), a part not there yet is awaited until the system says
// PartArrived of its file; elsewhere a missing part is said at once. A
// call that draws from a part put in place draws anew in the next frame.
void FilesArriveLater(bool later);
// The file at path has arrived, or never will: each picture awaiting it
// gets its part; one that no picture awaits yet is decoded now and kept,
// and a picture loaded later takes it at once; one missing or broken is
// said once. A path names the file as the game's own paths do, with or
// without a leading "./".
void PartArrived(const std::string& path);

// ---- texts --------------------------------------------------------------

// One glyph as the system's rasteriser gives it: which pixels of its cell
// are ink (1) and which are not (0), width x height, the cell's top row at
// the text's top. left is the cell's first column relative to the pen,
// advance how far the pen moves.
struct GlyphMask {
    int left = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<std::uint8_t> ink;
};

// Forgets every glyph drawn so far (the platform calls it as it closes).
void ForgetGlyphs();

// ---- keys ---------------------------------------------------------------

// What holds a key: each physical keyboard key by its PC scan code (0 to
// 255), and each controller by kPadSource + its slot.
constexpr int kKeyCount = 256;
constexpr int kPadSource = 256;
constexpr int kPadSlots = 16;
constexpr int kSourceCount = kPadSource + kPadSlots;

// A key of the keyboard, by its place (PC scan code) and, for the letters
// the game reads by label, the game key its label types in the current
// layout (KEY_Z, KEY_X, or 0: LabelKey). Key repeat is the platform's to drop.
void KeyboardKey(int place, int label, bool down);
// The game key a keyboard key holds by its label, from the character the
// label types in the player's layout (either case): z holds Z wherever it
// sits, x holds X; 0 for any other character, and for 0 (a key that types
// none).
int LabelKey(char32_t typed);
// A source holds or lets go of a game key.
void SourceKey(int source, int key, bool down);
// Everything a source held is let go (a controller pulled out).
void ReleaseSource(int source);
// Every key let go, taps forgotten (the keyboard went to another window).
void ForgetKeys();
// After a pause: the keyboard keys held right now, by place (held[place]),
// replace what the events said; taps from before the pause are forgotten.
// labels[place], when given, is the game key that key's label types (as
// KeyboardKey's label), so a Z held on a German keyboard stays held too.
void KeyboardHeldNow(const bool* held, int count, const int* labels = nullptr);

// The platform's ProcessWindowMessages calls BeginServicing before it reads
// the system's events and EndServicing after; FlipScreen calls FrameShown.
// Between them they keep the tap rule of IsKeyDown (platform.h).
void BeginServicing();
void EndServicing();
void FrameShown();
// A new game starts: the frames count from 1 again and taps are forgotten
// (what is held stays held).
void CountFramesAfresh();

// The demo (demo.h) at the frame now running, for the platform's own calls:
// FlipScreen asks FrameToShow, and when it is false neither shows the frame
// nor waits for its deadline (a fast demo), but still calls FrameShown.
// PlatformEnd calls GameEnds first, for every ending of a game: a recorded
// demo gets its end line, a fast demo prints its figures on out.
bool FrameToShow();
void GameEnds(std::FILE* out);

// ---- controllers --------------------------------------------------------

// One controller as the core reads it: the buttons the game answers to and
// the left stick, each axis from -1 (left, up) to 1 (right, down).
struct PadState {
    bool dpadright = false;
    bool dpaddown = false;
    bool south = false;  // A
    bool east = false;   // B
    bool rightshoulder = false;
    bool start = false;
    bool back = false;
    bool north = false;  // Y: held a second, a new game (newgame.h)
    bool guide = false;  // the guide (home) button: the card of the controls
    float stickx = 0;
    float sticky = 0;
};
// The stick moves the crane once pushed past a quarter of its travel.
constexpr float kStickThreshold = 0.25f;
// Back quits only once held this long (one second, in nanoseconds), so
// nobody quits by brushing it.
constexpr std::int64_t kBackHold = 1000000000;

// One controller as a system reads it, before the core makes a PadState of
// it: which of the game's buttons are down (by PadButton, each system naming
// them in its own words in that order), and the left stick's two axes as
// the system gives them, each with the raw values at the two ends of its
// travel.
enum PadButton {
    kPadRight,  // the d-pad's
    kPadDown,
    kPadSouth,  // A
    kPadEast,   // B
    kPadRightShoulder,
    kPadStart,
    kPadBack,
    kPadNorth,  // Y
    kPadGuide,  // the guide (home) button, where the system can read it
    kPadButtonCount
};
struct PadAxis {
    double value = 0;   // as the system reads it, 0 at rest
    double minus = -1;  // the value pushed all the way left (x) or up (y)
    double plus = 1;    // and all the way right or down
};
struct PadReading {
    bool buttons[kPadButtonCount] = {};
    PadAxis stickx;
    PadAxis sticky;
};
// The reading as a PadState. Each half of an axis's travel is scaled by its
// own end, so that rest is 0 and each end exactly -1 or 1 whatever the
// system's range (a signed 16-bit axis reaches one further to its negative
// end); a value past an end counts as that end.
PadState PadStateOf(const PadReading& reading);

// The controller in slot (0 to kPadSlots - 1) reads state at now, in
// nanoseconds on the platform's monotonic clock. Its game keys, held
// through SourceKey(kPadSource + slot): right (d-pad or stick) Z, down
// (d-pad or stick) or A X, B or the right shoulder Tab, Start F5, Back held
// kBackHold Escape, north (Y) the New game key (its hold is newgame.h's),
// the guide button the key of the card of the controls (overlay.h), which
// Back tapped (let go sooner than kBackHold) presses too. Call it for every
// change the system reports, so that a press and release between two
// servicings still latches as a tap.
void PadUpdate(int slot, const PadState& state, std::int64_t now);
// Called at every servicing, after the events: a Back held long enough
// becomes Escape even when nothing else changed, and what the controllers
// hold is held again after ForgetKeys.
void PadTick(std::int64_t now);
// The controller in slot is gone: whatever it held is let go.
void PadGone(int slot);
// Whether a controller is plugged in (one has been seen and not gone).
bool PadsInUse();

// ---- the frame pace -----------------------------------------------------

// Frame deadlines at start + n / 60 s on the platform's monotonic clock, in
// nanoseconds. NextDeadline is called once per shown frame with the time
// now: it returns the deadline to wait for, or -1 when there is nothing to
// wait for (the first frame, or a frame so late that the deadlines start
// afresh instead of racing through the frames missed).
struct Pace {
    bool pacing = false;
    std::int64_t start = 0;
    std::int64_t frames = 0;
};
constexpr std::int64_t kSecond = 1000000000;
constexpr std::int64_t kFramesPerSecond = 60;
constexpr std::int64_t kLateLimit = kSecond / 10;
std::int64_t NextDeadline(Pace* pace, std::int64_t now);
// After a pause the next frame starts the deadlines afresh.
inline void RestartPace(Pace* pace) { pace->pacing = false; }

// ---- the picture at any size ---------------------------------------------
//
// One rule sizes the picture on every system, the page's included: in an
// area of areaw x areah pixels it is as large as fits, its shape kept.
// Where a whole scale N (the largest that fits) reaches 90 % of that size,
// across or down, the picture is shown at N: every pixel an N x N block of
// exactly its colour. Otherwise it is shown at the largest size of its own
// shape, "sharp bilinear" (ShowScaled): scaled up by the next whole number
// by nearest neighbour, then smoothly down, so that every pixel is a block
// of its own colour with at most one blended pixel at each edge. With whole
// scales only (--whole-scales, F9) the whole scale is always taken. An area
// too small for the picture itself gets it shrunk to its shape.

// A rectangle in a window's pixels.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};
constexpr int kMaxScale = 8;

// Whether the picture is shown at whole scales only. Set from the option as
// the options are used (UseOptions), switched by F9 (keys.cpp); each change
// is counted by FitChanges, so that a system lays its window out again when
// the count moves (and the next frame is shown whole).
bool WholeScalesOnly();
void SetWholeScalesOnly(bool on);
unsigned FitChanges();
// The key that switches whole scales only: F9, by its PC scan code.
constexpr int kWholeScalesKey = 0x43;

// Where the picture goes in an area of areaw x areah, centred, by the rule
// above; whole: whole scales only. A picture not at a whole scale has a
// width that is a whole number of grains (the page's step of whole CSS
// pixels; 1 on the desktops).
Rect FitPicture(int areaw, int areah, int width, int height, bool whole, int grain);
// The same at the mode now (WholeScalesOnly) on a grain of 1: what the
// desktops show in their windows.
Rect PictureRect(int areaw, int areah, int width, int height);
// The largest whole N with width x N and height x N within the area; 0 when
// not even 1 fits.
int FitScale(int areaw, int areah, int width, int height);
// The largest N >= 1, at most kMaxScale, with width x N within 90 % of the
// display's usable width and height x N within 85 % of its usable height:
// where the window opens with whole scales only.
int StartScale(int usablew, int usableh, int width, int height);
// The area a window opens with, and the smallest it may be made, for a
// picture of width x height on a display whose usable area is usablew x
// usableh: exactly scale times the picture when asked for; otherwise the
// rule's picture within 90 % of the usable width and 85 % of its height
// (StartScale with whole scales only), never smaller than the picture; a
// display smaller than the picture gets the largest area of the picture's
// shape it has room for.
struct Opening {
    int w, h;
    int minw, minh;
};
Opening WindowOpening(int usablew, int usableh, int scale, int width, int height);

// Draws the screen into dst (0x00RRGGBB, pitch bytes from one row to the
// next) over rect: every pixel an N x N block of exactly its colour when
// rect is N times the screen; sharp bilinear when rect is larger than the
// screen at no whole scale (each window pixel samples the picture scaled up
// by ceil(rect / screen) by nearest neighbour, bilinearly at its middle,
// with weights in whole 256ths); else each pixel of rect taken from the
// nearest screen pixel (a picture scaled down). Allocates nothing once a
// rect of that size has been shown.
void ShowScaled(const Screen& screen, std::uint32_t* dst, int pitch, const Rect& rect);
// Makes the area outside rect black.
void ClearAround(std::uint32_t* dst, int pitch, int areaw, int areah, const Rect& rect);

// ---- the command line (the desktops) -------------------------------------

// How big a window, whether to start in full screen, and a demo to record
// or play (demo.h).
struct Options {
    int scale = 0;  // 1 to kMaxScale; 0: as large as the display comfortably takes
    bool fullscreen = false;
    bool wholescales = false;      // --whole-scales: the picture at whole scales only
    const char* record = nullptr;  // --record FILE (argv's own string)
    const char* play = nullptr;    // --play FILE
    bool fast = false;             // --fast, with --play or --play-entry
    // What the program is asked to do instead of a game of its own: the
    // hall of fame's commands (halloffame.h), answered without a window.
    const char* verify = nullptr;      // --verify FILE
    bool scores = false;               // --scores
    int playentry = 0;                 // --play-entry N (1 to 10); 0: none
    const char* exportto = nullptr;    // --export FILE
    const char* importfrom = nullptr;  // --import FILE
};

// Reads argv (UTF-8) into *options. Returns -1 when the game should start,
// else the status to exit with at once: 0 after --help or --version
// (written to out), 2 for an option it does not know or a bad value (one
// line on err naming it, nothing on out).
int ReadOptions(int argc, char** argv, Options* options, std::FILE* out, std::FILE* err);

// Starts the demo the options ask for, before any window opens: --record
// opens its file (emptied only as the game starts, demo.h), --play reads
// and checks its demo whole. Returns -1 when the game should start, else 2
// once one line naming the file and its fault is on err.
int StartDemo(const Options& options, std::FILE* err);

// ---- sounds -------------------------------------------------------------

// How many decoded effects the core keeps at once, by path (the game plays
// five); a system keeps as many of its own handles.
constexpr int kEffectSlots = 16;

// Forgets every effect kept (the platform calls it as it closes, after it
// has stopped playing them).
void ForgetEffects();

// The sounds that wait, each started at the first frame it can be
// (ProcessWindowMessages): an effect asked for while its sound was still
// decoding, once it is decoded, unless the effect slot has been asked for
// another effect or stopped meanwhile; and a looping tune asked for while
// no device played the mix, from its beginning, once a device does (one
// plugged in, or back). A game that ends forgets both (ForgetEffects,
// ForgetTune). A platform whose device went away with the mix and the tune
// in it says so (TuneLost): the looping tune then starts again on the next
// device.
void StartWaitingSounds();
void TuneLost();
void ForgetTune();

// ---- the window the game asks for -----------------------------------------

// What the game chose before PlatformInit (SetScreenMode, SetTitleText;
// window.cpp): the picture's size, and the title decoded to UTF-8.
struct WindowWish {
    int width = 640;
    int height = 480;
    char title[kUtf8Limit] = "Pinchwell";
};
const WindowWish& TheWindowWish();

// ---- the core's side, for the systems -------------------------------------

// Shows the screen at once, while drawing still goes to the visible screen
// (the loading text before the first frame).
void ShowScreenNow();

// The place (PC scan code) of a key by its USB HID usage (SDL's scancodes
// are those), or by the browser's KeyboardEvent.code; 0 for a key the
// cabinet has no place for. One table in the core names both.
int PlaceOfUsb(int usage);
int PlaceOfCode(const char* code);

// Whether a key going down switches between the window and full screen:
// F11, or Enter (either one) with Alt held.
bool TogglesFullScreen(int place, bool alt);

// Whether the core is waiting for the window to become active again
// (ProcessWindowMessages holds the game, the sound paused).
bool WaitingForActive();

// The options the player started the game with (the entry reads them
// before the window opens), kept for OpenSystem.
void UseOptions(const Options& options);
const Options& TheOptions();

// How long the last FlipScreen waited for its frame deadline, in
// nanoseconds (the benchmarks take it off the frame's time).
std::int64_t LastFrameWait();

// ---- the frames, between the core's files ----------------------------------

// The frame now running, counted from 1 (frame.cpp), and how many of its
// servicings have ended.
long long FrameNow();
int ServicingNow();
// EndServicing hands over the game keys seen (as demo.h's bits): the demo
// is kept from them, and the next servicing begins.
void ServicingEnded(unsigned seen);
// Taps forgotten, for frames that count afresh (keys.cpp).
void ForgetTaps();

}  // namespace pw::core

#endif
