// platform.h -- everything the game asks of the machine, and nothing more.
//
// The game (game/) calls only what is declared here. Behind it stand a
// platform-neutral core (core/: the frame's servicing and the pause, the
// drawing buffer and its blend, glyph runs, the key table and the tap rule
// of the keys, game controllers as keys, the frame pace, the picture scaled
// to the window, the sound slots, the checks of the game's files, code page
// 932), what POSIX systems share (posix/: the one-copy lock, the clock, the
// file reading), and one thin folder per system: sdl/ (a real window, sound,
// keyboard and controllers on SDL2), win32/ (the same on the Windows API),
// web/ (a browser page's canvas, WebAudio, keys and controllers, on
// Emscripten), libretro/ (a core for RetroArch and the other libretro
// frontends, whose loop runs the game's a frame at a time) and recording/
// (no window at all: every call is written to a text log, keys come from a
// script; used by pinchwell-replay and the tests). Every platform draws the same pixels for the
// same calls; only the glyphs' shapes may differ with the font.
//
// A new system is added by copying platform/template/: the calls of
// core/system.h (the one list of what a system supplies) filled in, its
// main calling the entry (platform/entry: options, demos, the loop of games
// and the exit status, the same for every system), and a branch in
// CMakeLists.txt; the template's opening comment says how.
//
// Common rules:
// - Everything is called from the game's one thread.
// - Operations that report success return 0, or -1 on failure. The game
//   looks only at the results of PlatformInit and ProcessWindowMessages.
// - Strings the game passes (texts, file paths) are in code page 932
//   (Shift-JIS), as the game holds them; the platform decodes them.
// - What is printed goes to stderr, one line each: PlatformInit's when it
//   fails or starts without its one-copy guard, and, once per file per run,
//   a picture or sound that is missing or cannot be used ("pinchwell:
//   ./Data/bg.png: not a PNG picture"); with no Data/ folder at all, one
//   line for the folder, saying where it was looked for; a lost display
//   (below); the hall of fame's own lines (halloffame.h). Nothing else. (A
//   libretro core says the same lines in its frontend's log instead.)
// - Losing the display (the X server or compositor gone, the window's
//   client killed) ends the program at once with status 1, in whichever
//   call notices it, after one line saying so: a demo being recorded is on
//   the disk up to its last line, and the hall of fame is kept as a game
//   enters it, so nothing is lost.
#ifndef PINCHWELL_PLATFORM_H
#define PINCHWELL_PLATFORM_H

// A colour as made by MakeColor: 0xRRGGBB.
typedef unsigned int Color;

// Keys, as PC keyboard scan codes. A key is held by its place on a US
// keyboard, the same key on every layout; Z and X are also held by the key
// whose label types z or x in the player's layout, and by the buttons of any
// game controller (the README's table).
enum {
    KEY_ESCAPE = 0x01,
    KEY_TAB = 0x0F,
    KEY_Z = 0x2C,
    KEY_X = 0x2D,
    KEY_F5 = 0x3F,
};

// Play types of PlayEffectFile and PlayMusicFile.
enum {
    PLAY_WAIT = 0,  // plays to the end before returning (not used by the game)
    PLAY_ONCE = 1,  // starts in the background and returns at once
    PLAY_LOOP = 3,  // loops forever without a gap, in the background
};

// ---- before the window opens ------------------------------------------

// Called by the game before PlatformInit; 1 means windowed (the only mode
// the game asks for: the player's --fullscreen, F11 and Alt+Enter switch
// to the desktop's full screen and back). Returns 0.
int ChangeWindowMode(int windowed);

// Called before PlatformInit with 640, 480, 32, 60: the size of the game's
// picture, which the window shows as large as it takes (PlatformInit).
// The refresh rate would matter only in a change of video mode; the platform
// paces the game at 60 frames per second itself (see FlipScreen). Returns 0,
// or -1 for a size it cannot open.
int SetScreenMode(int width, int height, int colorbits, int refreshrate);

// Called before PlatformInit: the window title. Returns 0.
int SetTitleText(const char* text);

// ---- the window's life ------------------------------------------------

// Called once by the game at start-up. Opens the window, centred, at the
// scale the player asked for (--scale N) or as large as the display
// comfortably takes, or in full screen (--fullscreen); the player may resize
// it, never below the picture's size, and the picture is shown as large as
// fits by the core's one sizing rule (core.h: at a whole scale where that
// fills the window well, else sharp bilinear), centred, black around it.
// Starts sound. Returns 0, or -1 when no window can be opened (no display,
// video failure) or when another copy of the game is running for the same
// user; then one line naming the cause goes to stderr and nothing else has
// been set up (the running copy is asked to bring its window to the front,
// and where it cannot be and nothing reads that line, a dialog says so). A
// one-copy lock that cannot be had anywhere does not stop the game: it
// starts unguarded, after one line saying so. A missing or failing
// sound device is not a failure: the game is silent. A missing font is not
// either: texts are not drawn. Afterwards drawing goes straight to the
// visible screen until SelectBackBuffer.
int PlatformInit(void);

// Called once after the loop. Stops the music and any effect, frees what
// the platform holds and closes the window. Returns 0.
int PlatformEnd(void);

// Called at the top of every frame (and once more in its body). Services
// the window's queued events and refreshes the keyboard state read by
// IsKeyDown. While the window is minimised or inactive it does not return:
// music and effects are paused and resume when the window is active again.
// Returns 0, or -1 from the moment the window has been closed.
int ProcessWindowMessages(void);

// ---- drawing ----------------------------------------------------------

// Called once after start-up: from now on drawing goes to the back buffer,
// seen only through FlipScreen. Returns 0.
int SelectBackBuffer(void);

// Fills the whole draw target with black. Returns 0.
int ClearBackBuffer(void);

// Shows the back buffer at the window's scale, then waits for the next
// frame deadline: deadlines fall at start + n / 60 s on a monotonic clock,
// so the game runs at 60 frames per second whatever the display's refresh
// rate. After a long stall (or a pause) the deadlines start afresh instead
// of racing to catch up. Blocks for the rest of the frame. Returns 0.
int FlipScreen(void);

// Loads a PNG picture, told by its signature whatever the file's name, of
// at most 8192 pixels a side and 32 megapixels. Returns a handle >= 0, or -1
// when the file is missing, not a regular file (a FIFO, a folder), over 160
// MiB, not a PNG, too large or broken. Never waits on the file; blocks while
// it decodes. Handles stay valid until PlatformEnd.
int LoadImageFile(const char* path);

// Copies the w x h part of the image at (sx, sy) to (x, y) on the draw
// target, pixel for pixel, clipped to the target and to the image. Handle
// -1, w or h <= 0, or a part wholly outside the image draw nothing. With
// transparent != 0 an image with an alpha channel is blended (source x alpha
// + destination x (1 - alpha)) and one without leaves its pure black pixels
// out; with transparent == 0 it is copied as it is. mirror != 0 flips it
// left to right. Returns 0, or -1 when nothing could be drawn for a bad
// handle.
int DrawImageRect(int x, int y, int sx, int sy, int w, int h, int handle, int transparent,
                  int mirror);

// Fills x1 <= x < x2, y1 <= y < y2 with the colour (fill != 0), or draws
// that rectangle's one-pixel outline (fill == 0). Clipped. Returns 0.
int DrawFilledBox(int x1, int y1, int x2, int y2, Color color, int fill);

// Draws the text (code page 932) with its top-left corner at (x, y) in the
// game's 16-pixel fixed-pitch Gothic face, without anti-aliasing: only glyph
// pixels are set. edgecolor 0 draws no edge; otherwise a one-pixel edge in
// that colour is drawn round the glyphs first. Without a usable font nothing
// is drawn. Returns 0, or -1 when nothing could be drawn.
int DrawText(int x, int y, const char* text, Color color, Color edgecolor);

// Formats the one int into the format (printf-style, at most 2048 bytes
// including the terminator), then draws it as DrawText does, with no edge.
int DrawTextFormat(int x, int y, Color color, const char* format, int value);

// An opaque colour for the drawing operations. Does not touch the screen.
Color MakeColor(int r, int g, int b);

// ---- keyboard ---------------------------------------------------------

// 1 while the key (a scan code above) is held on the keyboard or any
// controller, else 0, as of the last ProcessWindowMessages. A key pressed and released between two
// servicings reads as held from the servicing that saw it up to, not including, the same servicing
// of the next frame: the game services twice a frame and reads Escape after the first and the
// crane's keys after the second, so a quick tap reaches each of those reads once and is never lost.
// Key repeat is ignored.
int IsKeyDown(int key);

// ---- sound ------------------------------------------------------------

// One effect slot. Each call first stops the effect still playing (even when
// the new file then fails), then decodes the whole WAV or MP3 file (kept per
// path, so playing it again costs nothing) and starts it. With PLAY_ONCE it
// returns at once. The file's header is checked before any decoder sees it:
// a WAV of 1 or 2 channels, 8000 to 192000 Hz, 8, 16, 24 or 32-bit integer
// or 32-bit float samples and its data within the file, or an MP3. Returns
// 0, or -1 for a missing, non-regular or undecodable file; with no sound
// device it does nothing and returns 0 for a file that exists.
int PlayEffectFile(const char* path, int playtype);

// The music slot, untouched by effects. PLAY_LOOP loops the file forever
// without a gap. A new call replaces the music playing. Checked as for
// PlayEffectFile; returns 0, or -1 for a missing, non-regular or
// undecodable file; silent without a sound device.
int PlayMusicFile(const char* path, int playtype);

// ---- time and chance --------------------------------------------------

// Milliseconds since the machine started (not since the program started),
// wrapping at 2^32; a browser has no such clock, so the web platform gives
// the wall clock's milliseconds, wrapped. The game reads it once, to seed
// the random generator.
unsigned int GetTickCount(void);

// The game's random generator: a 32-bit linear congruential one (state x
// 214013 + 2531011, the result bits 16 to 30 of the new state, 0 to 32767).
// SeedRandom sets the state; seeded with 1, GetRandom gives 41, 18467, 6334,
// 26500, 19169. It is not the C library's rand, which differs.
void SeedRandom(unsigned int seed);
int GetRandom(void);

// ---- entry ------------------------------------------------------------

// The game's entry routine, defined by the game. The entry every system's
// program runs (platform/entry/entry.h) calls it with null arguments once a
// game, again after each New game, and exits with 0 once the player quits,
// or 255 when it returned -1; in the browser the page stays when it returns.
int WinMain(void* instance, void* previnstance, char* cmdline, int showcmd);

#endif
