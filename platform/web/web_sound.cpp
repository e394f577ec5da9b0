// web_sound.cpp -- the cabinet's sound on WebAudio: the core's effect slot
// and music slot are one buffer source each, started from sounds decoded by
// the browser. Every sound file of Data/ is decoded as the game starts (the
// browser decodes on its own threads, while the pictures load), so a coin
// or a fall never waits for a decode; an effect asked for before its decode
// has finished waits for it, the tune starts when its decode is done. A
// page without WebAudio plays the game in silence; nothing here can stop
// the game from starting.
//
// DEPENDENCIES: library_pinchwell.js (WebAudio), the core's checks of a
// sound file (files.h), the files pre.js fetched.
// LIMITATIONS: sound starts with the page's first key press or click (the
// browsers' autoplay rule). Only files the core takes for WAV or MP3 are
// handed to the browser, which decodes them; the one line about a file
// that is not is said when the game first asks for it. PlayMusicFile
// returns 0 for a file that looks like a sound but then fails to decode
// (its decode is not waited for); the music slot stays silent.
#include "core.h"
#include "files.h"
#include "platform.h"
#include "web_internal.h"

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

// Only a file the core's checks take for a WAV or MP3 goes to the browser's
// decoder. Files looked at before the game asks for them are looked at
// quietly: Data/ holds pictures too, and a sound the game never plays is
// nothing to speak of.
int StartDecode(Sound* s, bool asked) {
    std::vector<unsigned char> bytes;
    core::SoundKind kind = core::SoundKind::kNone;
    if (asked) {
        kind = core::ReadSound(s->path.c_str(), &bytes);
    } else if (core::ReadWholeFile(s->path.c_str(), core::kFileSizeLimit, &bytes, &s->why) ==
               core::ReadResult::kRead) {
        kind = core::CheckSound(bytes.data(), bytes.size(), &s->why);
    }
    if (kind == core::SoundKind::kNone) return -1;
    s->why.clear();
    return pw_web_sound_decode(bytes.data(), static_cast<int>(bytes.size()));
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
    s.handle = StartDecode(&s, asked);
    return &s;
}

// The library's handle for a file's sound, its decode started if it was not
// among those found at the start; -1 for a file that is no sound.
int SoundOf(const char* path) {
    const char* name = Normalised(path);
    Sound* s = Find(name);
    if (s == nullptr) return (s = Add(name, true)) == nullptr ? -1 : s->handle;
    if (s->handle < 0 && !s->why.empty()) core::SayOnce(path, s->why);
    return s->handle;
}

// The same once decoded, waiting for the decode; -1 for a file that is no
// playable sound.
int Decoded(const char* path) {
    int sound = SoundOf(path);
    if (sound < 0) return -1;
    while (pw_web_sound_state(sound) == 0) pw_web_sleep(250, 1);
    return pw_web_sound_state(sound) == 1 ? sound : -1;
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

void PauseSound() {
    if (ready) pw_web_audio_pause();
}

void ResumeSound() {
    if (ready) pw_web_audio_resume();
}

}  // namespace pw::web

namespace pw::core {

bool SoundReady() { return web::ready; }

int LoadEffect(const char* path) { return web::Decoded(path); }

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
