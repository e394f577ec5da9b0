// A look inside the SDL platform for its own tests. The game never needs it.
#ifndef PINCHWELL_SDL_PLATFORM_TESTING_H
#define PINCHWELL_SDL_PLATFORM_TESTING_H

#include <vector>

struct SDL_Window;

namespace pw::sdl {

// The game's window, or null before PlatformInit.
SDL_Window* TheWindow();

// The screen pixel at (x, y) as 0xRRGGBB, as the last draw left it; 0
// outside the screen or before PlatformInit.
unsigned int ReadScreenPixel(int x, int y);

// Whether PlatformInit found a font for the texts.
bool HasFont();

// Whether PlatformInit opened a sound device.
bool HasAudio();

// Whether the looping tune now plays decoded whole in its stream's place.
bool TuneDecoded();
// Keeps the tune's decoder waiting, while held, as it reads past the middle
// of the file: so that a test hears the stream hand over in the middle of
// the tune, or plays the game while the decode is under way.
void HoldTuneDecoder(bool held);
// Whether the tune's decoder waits there now.
bool TuneDecoderHeld();
// The samples the decoded tune plays, in the mixer's format; empty while it
// is still streamed.
std::vector<unsigned char> DecodedTune();

// True while ProcessWindowMessages is held waiting for the window to become
// active again, with the sound paused. Safe to read from another thread.
bool IsWaitingForActive();

// Called on the game's thread at the end of every servicing of the
// window's events (PollEvents), so that a test can act as a player would
// between two servicings; null for none.
void SetServicingHook(void (*hook)());

// Where the one-copy lock finds the runtime folder the system keeps for the
// user (/run/user/UID) and the system's temporary folder (/tmp), so that a
// test can stand in for them; nullptr gives the system's own back.
void UseSystemFolders(const char* runtime, const char* tmp);

}  // namespace pw::sdl

#endif
