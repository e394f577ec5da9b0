// sdl_sound.cpp -- the cabinet's sound on SDL_mixer: one effect slot (one
// mixer channel) and the music slot. A machine without a sound device plays
// the game in silence; nothing here can stop the game from starting.
#include "platform.h"
#include "core.h"
#include "files.h"
#include "sdl_internal.h"
#include "sdl_platform_testing.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

// ALSA writes its complaints about a missing card straight to stderr; the
// game prints nothing, so they are dropped.
extern "C" void pw_sdl_discard_alsa_error(const char*, int, const char*, int, const char*, ...) {}

namespace pw::sdl {
namespace {

constexpr int kEffectChannel = 0;
// Decoded effects kept by path: the game plays five different ones, and a
// coin or a fall must not wait for a decode again. A file that could not be
// played is remembered too, so an incomplete Data/ costs one look per sound.
constexpr int kEffectSlots = 16;

struct Effect {
    std::string path;  // as the game passed it (cp932)
    ChunkPtr chunk;
    bool failed = false;  // missing, or not a sound the mixer can play
    bool Used() const { return chunk || failed; }
};

struct Sound {
    bool subsystem = false;  // SDL's audio started
    bool mixer = false;      // Mix_Init called
    bool open = false;       // a device is playing our mix
    Effect effects[kEffectSlots];
    int nexteffect = 0;  // the slot a new effect takes when all are used
    std::vector<unsigned char> musicbytes;  // the song streams from these
    MusicPtr music;
    void* asound = nullptr;
};
Sound sound;

using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetHandler = int (*)(AlsaHandler);

void QuietAlsa() {
    sound.asound = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (sound.asound == nullptr) return;
    auto set = reinterpret_cast<AlsaSetHandler>(dlsym(sound.asound, "snd_lib_error_set_handler"));
    if (set != nullptr) set(pw_sdl_discard_alsa_error);
}

void ReleaseAlsa() {
    if (sound.asound == nullptr) return;
    auto set = reinterpret_cast<AlsaSetHandler>(dlsym(sound.asound, "snd_lib_error_set_handler"));
    if (set != nullptr) set(nullptr);
    dlclose(sound.asound);
    sound.asound = nullptr;
}

// The bytes of a checked WAV or MP3 file handed to the mixer from memory, or
// null after saying why not. The mixer never sees anything else: it would
// try every decoder it has, and its tracker-module decoder takes some
// garbage for a song that never ends.
SDL_RWops* CheckedSound(const char* name, std::vector<unsigned char>* bytes,
                        pw::core::SoundKind* kind) {
    *kind = pw::core::ReadSound(name, bytes);
    if (*kind == pw::core::SoundKind::kNone) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    if (rw == nullptr) pw::core::SayOnce(name, "out of memory");
    return rw;
}

const Effect* CachedEffect(const char* path) {
    for (const Effect& e : sound.effects) {
        if (e.Used() && e.path == path) return &e;
    }
    return nullptr;
}

// Keeps what became of the file at `path`: its decoded sound, or null when
// it could not be played.
Mix_Chunk* KeepEffect(const char* path, Mix_Chunk* chunk) {
    int slot = -1;
    for (int i = 0; i < kEffectSlots; ++i) {
        if (!sound.effects[i].Used()) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        slot = sound.nexteffect;
        sound.nexteffect = (sound.nexteffect + 1) % kEffectSlots;
    }
    sound.effects[slot].chunk.reset(chunk);
    sound.effects[slot].failed = chunk == nullptr;
    sound.effects[slot].path = path;
    return chunk;
}

}  // namespace

void OpenSound() {
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    sound.subsystem = true;
    Mix_Init(MIX_INIT_MP3);
    sound.mixer = true;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) return;
    sound.open = true;
    Mix_AllocateChannels(1);
}

void CloseSound() {
    if (sound.open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    for (Effect& e : sound.effects) e.chunk.reset();
    sound.music.reset();
    if (sound.open) Mix_CloseAudio();
    if (sound.mixer) Mix_Quit();
    if (sound.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ReleaseAlsa();
    sound = Sound{};
}

void PauseSound() {
    if (!sound.open) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void ResumeSound() {
    if (!sound.open) return;
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

bool HasAudio() { return sound.open; }

}  // namespace pw::sdl

using namespace pw::sdl;

int PlayEffectFile(const char* path, int playtype) {
    if (sound.open) Mix_HaltChannel(kEffectChannel);
    if (path == nullptr) return -1;
    const Effect* kept = sound.open ? CachedEffect(path) : nullptr;
    if (kept != nullptr && kept->failed) return -1;
    Mix_Chunk* chunk = kept != nullptr ? kept->chunk.get() : nullptr;
    if (chunk == nullptr) {
        static char name[kUtf8Limit];
        pw::DecodeCp932(path, name, sizeof name);
        if (!sound.open) return pw::core::FileIsThere(name) ? 0 : -1;
        Mix_Chunk* loaded = nullptr;
        {
            // decoded whole: the chunk keeps samples of its own
            std::vector<unsigned char> bytes;
            pw::core::SoundKind kind;
            if (SDL_RWops* rw = CheckedSound(name, &bytes, &kind)) {
                QuietStderr quiet;
                loaded = Mix_LoadWAV_RW(rw, 1);
            }
            if (loaded == nullptr && !bytes.empty()) pw::core::SayOnce(name, "the sound cannot be decoded");
        }
        chunk = KeepEffect(path, loaded);
        if (chunk == nullptr) return -1;
    }
    if (Mix_PlayChannel(kEffectChannel, chunk, playtype == PLAY_LOOP ? -1 : 0) < 0) return -1;
    if (playtype == PLAY_WAIT) {
        while (Mix_Playing(kEffectChannel) != 0) SDL_Delay(1);
    }
    return 0;
}

int PlayMusicFile(const char* path, int playtype) {
    if (path == nullptr) return -1;
    static char name[kUtf8Limit];
    pw::DecodeCp932(path, name, sizeof name);
    if (!sound.open) return pw::core::FileIsThere(name) ? 0 : -1;
    Mix_HaltMusic();
    sound.music.reset();
    // Streamed as it plays, from the file's bytes kept in memory: nothing is
    // decoded up front. Decoded as the kind the check found, so a WAV
    // header only the check has passed is never read as something else.
    pw::core::SoundKind kind;
    SDL_RWops* rw = CheckedSound(name, &sound.musicbytes, &kind);
    if (rw == nullptr) {
        sound.musicbytes = {};
        return -1;
    }
    {
        QuietStderr quiet;
        sound.music.reset(
            Mix_LoadMUSType_RW(rw, kind == pw::core::SoundKind::kWav ? MUS_WAV : MUS_MP3, 1));
    }
    if (!sound.music) {
        sound.musicbytes = {};
        pw::core::SayOnce(name, "the sound cannot be decoded");
        return -1;
    }
    if (Mix_PlayMusic(sound.music.get(), playtype == PLAY_LOOP ? -1 : 1) != 0) return -1;
    if (playtype == PLAY_WAIT) {
        while (Mix_PlayingMusic() != 0) SDL_Delay(1);
    }
    return 0;
}
