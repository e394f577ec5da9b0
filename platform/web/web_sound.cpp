// web_sound.cpp -- the cabinet's sound on WebAudio: the core's effect slot
// and music slot are one buffer source each, started from sounds decoded by
// the browser. The page fetches the sound files only after the game's first
// frame (pre.js), so the cabinet shows as soon as its pictures are there;
// every sound is decoded the moment it arrives (the browser decodes on its
// own threads), before the game asks for it as a rule. A sound the game asks
// for before it has arrived or been decoded starts late: an effect by the
// core's rule for the effect slot (StateOfEffect), the tune as soon as it
// is decoded; the game never waits for a sound. A page without WebAudio
// plays the game in silence; nothing here can stop the game from starting.
//
// DEPENDENCIES: library_pinchwell.js (WebAudio, the sounds on their way),
// the core's checks of a sound file (files.h) and its reading of an MP3's
// frames (mix.h), the files pre.js fetched.
// LIMITATIONS: sound starts with the page's first key press or tap (the
// browsers' autoplay rule). Only files the core takes for WAV or MP3 are
// handed to the browser, which decodes them; the one line about a file
// that is not is said when the game first asks for it (or when it arrives,
// if the game has asked already). PlayEffectFile and PlayMusicFile return 0
// for a file that looks like a sound but then fails to decode, or is still
// on its way; the slot stays silent.
#include "core.h"
#include "files.h"
#include "mix.h"
#include "system.h"
#include "platform.h"
#include "system.h"
#include "web_internal.h"

#include <emscripten/emscripten.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace pw::web {
namespace {

constexpr const char* kData = "Data";

// A sound file, by its path as normalised below, and the library's handle
// for its decode (-1: not a sound, or unreadable; looked at only once),
// with what is wrong with it until that has been said.
struct Sound {
    std::string path;
    int handle = -1;
    std::string why;
    bool coming = false;  // on its way from the host: handle waits for its bytes
    bool asked = false;
};
constexpr int kSoundLimit = 64;
Sound sounds[kSoundLimit];
int soundcount = 0;
bool ready = false;

// "./Data/x.wav", "Data/x.wav" and "/Data/x.wav" are one file: the program's
// working folder is the root.
const char* Normalised(const char* path) {
    for (;;) {
        if (path[0] == '/') {
            ++path;
        } else if (path[0] == '.' && path[1] == '/') {
            path += 2;
        } else {
            return path;
        }
    }
}

// A file of 256 KB or more (the tune) is long enough for the browser's
// decode of it whole to hold the frames up: the page decodes it in pieces
// of whole frames, by their table, when it is a 44.1 kHz MP3 whose gapless
// tag counts them (the browser trims the first piece by the tag, and the
// tag gives the length of the whole). Any other file is decoded whole, and
// *frames is left empty.
void PiecesOf(const std::vector<unsigned char>& bytes, core::Mp3Frames* frames) {
    constexpr std::size_t kLong = 256 * 1024;
    if (bytes.size() < kLong || !core::ReadMp3Frames(bytes.data(), bytes.size(), frames) ||
        frames->stream.rate != 44100 || !frames->gapless ||
        frames->tag.frames != static_cast<std::int64_t>(frames->Count()))
        *frames = core::Mp3Frames{};
}

// Only a file the core's checks take for a WAV or MP3 goes to the browser's
// decoder. Files looked at before the game asks for them are looked at
// quietly: Data/ holds pictures too, and a sound the game never plays is
// nothing to speak of. into is the library's handle that waits for the
// bytes, or -1 for a new one.
int StartDecode(Sound* s, bool asked, int into) {
    std::vector<unsigned char> bytes;
    core::SoundKind kind = core::SoundKind::kNone;
    if (asked) {
        kind = core::ReadSound(s->path.c_str(), &bytes);
    } else if (core::ReadWholeFile(s->path.c_str(), core::kFileSizeLimit, &bytes, &s->why) ==
               core::ReadResult::kRead) {
        kind = core::CheckSound(bytes.data(), bytes.size(), &s->why);
    }
    if (kind == core::SoundKind::kNone) {
        if (into >= 0) pw_web_sound_fail(into);
        return -1;
    }
    s->why.clear();
    int size = static_cast<int>(bytes.size());
    core::Mp3Frames frames;
    if (kind == core::SoundKind::kMp3) PiecesOf(bytes, &frames);
    const std::uint32_t* starts = frames.starts.data();
    int count = static_cast<int>(frames.Count());
    auto length = static_cast<int>(frames.tag.Length());
    if (into >= 0) {
        pw_web_sound_decode_into(into, bytes.data(), size, starts, count, length);
        return into;
    }
    return pw_web_sound_decode(bytes.data(), size, starts, count, length);
}

// A sound still on its way gets a handle that waits for its bytes; any
// other is read (and checked) now.
int Open(Sound* s, bool asked) {
    s->asked = asked;
    if (pw_web_sound_arrival(s->path.c_str()) == 0) {
        s->coming = true;
        return pw_web_sound_expect();
    }
    return StartDecode(s, asked, -1);
}

Sound* Find(const char* path) {
    for (int i = 0; i < soundcount; ++i) {
        if (sounds[i].path == path) return &sounds[i];
    }
    return nullptr;
}

Sound* Add(const char* path, bool asked) {
    if (soundcount >= kSoundLimit) return nullptr;
    Sound& s = sounds[soundcount++];
    s.path = path;
    s.handle = Open(&s, asked);
    return &s;
}

// The library's handle for a file's sound, its decode started if it was not
// among those found at the start; -1 for a file that is no sound.
int SoundOf(const char* path) {
    const char* name = Normalised(path);
    Sound* s = Find(name);
    if (s == nullptr) return (s = Add(name, true)) == nullptr ? -1 : s->handle;
    s->asked = true;
    if (s->handle < 0 && !s->why.empty()) core::SayOnce(path, s->why);
    return s->handle;
}

// The same, unless its bytes are known to be no playable sound: a sound
// still decoding, or on its way, is not waited for.
int Playable(const char* path) {
    int sound = SoundOf(path);
    if (sound < 0 || pw_web_sound_state(sound) == 2) return -1;
    return sound;
}

void DecodeData() {
    DIR* dir = opendir(kData);
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir)) {
        std::string path = std::string(kData) + "/" + e->d_name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (Find(path.c_str()) == nullptr) Add(path.c_str(), false);
    }
    closedir(dir);
}

// A waiting play waits while its sound plays (not at all while the page's
// sound has not been allowed to start: it would never end).
void WaitWhile(int (*playing)(void)) {
    while (playing() != 0) pw_web_sleep(10, 0);
}

}  // namespace

void OpenSound() {
    ready = pw_web_audio_open() != 0;
    if (ready) DecodeData();
}

void SoundsArrived() {
    if (!ready) return;
    for (int i = 0; i < soundcount; ++i) {
        Sound& s = sounds[i];
        if (!s.coming || pw_web_sound_arrival(s.path.c_str()) == 0) continue;
        s.coming = false;
        s.handle = StartDecode(&s, false, s.handle);
        // asked for already: what is wrong with it is said now
        if (s.handle < 0 && s.asked && !s.why.empty()) {
            core::SayOnce(s.path.c_str(), s.why);
            s.why.clear();
        }
    }
    // arrived before the game asked for them
    DecodeData();
}

// The page's scripts (pre.js) say that sound files fetched after the first
// frame have arrived; called between the game's frames, while its thread
// waits as for any page event.
extern "C" EMSCRIPTEN_KEEPALIVE void pw_web_sounds_arrived(void) { SoundsArrived(); }

void CloseSound() {
    if (ready) {
        pw_web_effect_stop();
        pw_web_music_stop();
    }
    core::ForgetEffects();
    pw_web_audio_close();
    for (Sound& s : sounds) s = Sound{};
    soundcount = 0;
    ready = false;
}

}  // namespace pw::web

namespace pw::core {

void PauseSound() {
    if (web::ready) pw_web_audio_pause();
}

void ResumeSound() {
    if (web::ready) pw_web_audio_resume();
}

bool SoundReady() { return web::ready; }

int LoadEffect(const char* path) { return web::Playable(path); }

EffectState StateOfEffect(int sound) {
    switch (pw_web_sound_state(sound)) {
    case 0: return EffectState::kDecoding;
    case 1: return EffectState::kDecoded;
    default: return EffectState::kFailed;
    }
}

// Decoded sounds stay with the platform until it closes: a sound let go by
// the core and asked for again is not decoded twice.
void FreeEffect(int) {}

void StopEffect() { pw_web_effect_stop(); }

int StartEffect(int sound, int playtype) {
    if (pw_web_effect_start(sound, playtype == PLAY_LOOP ? 1 : 0) != 0) return -1;
    if (playtype == PLAY_WAIT) web::WaitWhile(pw_web_effect_playing);
    return 0;
}

int StartMusic(const char* path, int playtype) {
    pw_web_music_stop();
    // The tune starts once decoded: the first frame does not wait for it.
    int sound = web::SoundOf(path);
    if (sound < 0 || pw_web_music_start(sound, playtype == PLAY_LOOP ? 1 : 0) != 0) return -1;
    if (playtype == PLAY_WAIT) web::WaitWhile(pw_web_music_playing);
    return 0;
}

}  // namespace pw::core
