// What the Windows program's own tests and benchmark look at inside the
// Win32 platform. Never included by the game or the shipped program's
// other files.
#ifndef PINCHWELL_WIN32_TESTING_H
#define PINCHWELL_WIN32_TESTING_H

namespace pw::win32 {

// The sound's stream (win32_internal.h) through a test's own device, one
// that fails; nullptr gives the system's back. Before OpenSound.
struct StreamCalls;
void UseSoundStream(const StreamCalls* calls);

// As if the system's default output had just become another device: what
// it tells the sound when headphones are plugged in. While the sound is open.
void MoveSoundToNewDefault();

enum class Mp3Decoder { kMediaFoundation, kAcm };

// The sample frames a sound file decodes to through one MP3 decoder, after
// the gapless trim and in the mix's format; -1 when that decoder cannot.
long long DecodedFrames(const char* utf8path, Mp3Decoder decoder);

// A controller's state (XInput's buttons and left stick) as the game's keys,
// as if read from the controller in that slot at `now` (nanoseconds).
void MapPadState(int slot, unsigned buttons, int lx, int ly, long long now);

// The scale the next PlatformInit opens the window at, as --scale N asks
// (1 to 8; 0 for the display's own choice): the benchmark's.
void UseScale(int scale);

// The frame pace's clock, in nanoseconds.
long long MonotonicNow();

// Nanoseconds the last FlipScreen spent waiting for its frame deadline
// (the benchmark takes it off the frame's time).
long long LastFlipWait();

}  // namespace pw::win32

#endif
