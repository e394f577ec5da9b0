// What the parts of the web platform share: the page and its events
// (web_platform.cpp), pictures and glyphs (web_draw.cpp), the sound
// (web_sound.cpp), and the calls into the platform's own JavaScript
// (library_pinchwell.js). Never included by the game.
#ifndef PINCHWELL_WEB_INTERNAL_H
#define PINCHWELL_WEB_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

// library_pinchwell.js. Handles of sounds are the library's own numbers.
extern "C" {
// The part (x, y, w, h) of the finished picture, width x height RGBA bytes,
// onto the page's canvas.
void pw_web_present(const void* rgba, int width, int height, int x, int y, int w, int h);
// After the frame's last part: the page's scaled view is brought up to date.
void pw_web_presented(void);
// The sizing rule's mode changed (whole scales only, or not): the page fits
// the picture again (its Module.pinchwellRefit).
void pw_web_refit(void);
// Whether the canvas lost its picture since the last call (its 2D context
// lost and given back): the next frame is shown whole.
int pw_web_picture_lost(void);
// One more frame has run (window.pinchwellFrames).
void pw_web_frame(void);
// The page's title.
void pw_web_title(const char* utf8);
// The game has ended: the page says so.
void pw_web_ended(void);
// F11 or Alt+Enter: the page's own full screen, in or out (index.html's).
void pw_web_toggle_fullscreen(void);
// Gives the page back to the browser for ms milliseconds: the one place the
// game's thread waits (Asyncify unwinds the game's stack and winds it back).
// A wakeable sleep also ends early at pw_web_wake or when a sound decode
// settles.
void pw_web_sleep(double ms, int wakeable);
void pw_web_wake(void);

// The later parts of the pictures, which come after the first frame
// (core.h, PartArrived): one fetched into the file system (pre.js), by its
// path as the game names its files ("./Data/name"); and the path of one
// that has arrived (or failed) since the last call, into path; 0 when none
// has.
void pw_web_fetch_part(const char* path);
int pw_web_part_arrived(char* path, int size);

// WebAudio. open: 1 when the page can play sound at all.
int pw_web_audio_open(void);
void pw_web_audio_close(void);
void pw_web_audio_pause(void);
void pw_web_audio_resume(void);
// Starts decoding a copy of the bytes; the sound's handle. A long MP3 comes
// with its frame table (count > 0: a 44.1 kHz MPEG-1 file with a gapless
// tag, whose count frames of sound start at starts[0..count-1], the last
// ending at starts[count], and make length samples once trimmed), and the
// page decodes it in pieces; otherwise count is 0.
int pw_web_sound_decode(const void* bytes, int size, const std::uint32_t* starts, int count,
                        int length);
// A sound file the page fetches after the first frame: 0 while it is on its
// way, 1 once it is in Data/, 2 for a file that is not coming (never listed,
// or the host did not give it).
int pw_web_sound_arrival(const char* path);
// A handle for a sound whose bytes are on their way (decoding, as far as
// its state tells), later given them by decode_into, or failed.
int pw_web_sound_expect(void);
void pw_web_sound_decode_into(int sound, const void* bytes, int size, const std::uint32_t* starts,
                              int count, int length);
void pw_web_sound_fail(int sound);
// 0 while decoding (or on its way), 1 decoded, 2 not a sound the browser can
// decode.
int pw_web_sound_state(int sound);
int pw_web_effect_start(int sound, int loop);  // a decoded sound; 0, or -1
void pw_web_effect_stop(void);
int pw_web_effect_playing(void);
int pw_web_music_start(int sound, int loop);  // 0, or -1
void pw_web_music_stop(void);
int pw_web_music_playing(void);
}

namespace pw::web {

// web_draw.cpp: the face, from the copy built into the program.
void OpenFont();
void CloseFont();
// At the end of every frame: the later parts of the pictures fetched, a few
// a frame from the fifth frame on, and one that has arrived put in place.
void TakeParts();

// web_sound.cpp: never fails; without WebAudio every sound call is silent.
// OpenSound starts decoding every sound of Data/ at once.
void OpenSound();
void CloseSound();
// The page has fetched more sound files (or learnt they are not coming).
void SoundsArrived();

}  // namespace pw::web

#endif
