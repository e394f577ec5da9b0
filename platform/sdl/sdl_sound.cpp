// sdl_sound.cpp -- the cabinet's sound on SDL_mixer: the core's effect slot
// is one mixer channel, its music slot SDL_mixer's music. A machine without a sound device plays
// the game in silence; nothing here can stop the game from starting.
#include "platform.h"
#include "core.h"
#include "files.h"
#include "sdl_internal.h"
#include "sdl_platform_testing.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <vector>

// ALSA writes its complaints about a missing card straight to stderr; the
// game prints nothing, so they are dropped.
extern "C" void pw_sdl_discard_alsa_error(const char*, int, const char*, int, const char*, ...) {}

namespace pw::sdl {
namespace {

constexpr int kEffectChannel = 0;
// The decoded effects, by the handle the core keeps for each path.
constexpr int kEffectLimit = core::kEffectSlots;

struct Sound {
    bool subsystem = false;  // SDL's audio started
    bool mixer = false;      // Mix_Init called
    bool open = false;       // a device is playing our mix
    ChunkPtr effects[kEffectLimit];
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
                        core::SoundKind* kind) {
    *kind = core::ReadSound(name, bytes);
    if (*kind == core::SoundKind::kNone) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    if (rw == nullptr) core::SayOnce(name, "out of memory");
    return rw;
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
    core::ForgetEffects();
    sound.music.reset();
    sound.musicbytes = {};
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

namespace pw::core {

bool SoundReady() { return sdl::sound.open; }

int LoadEffect(const char* path) {
    int slot = -1;
    for (int i = 0; i < sdl::kEffectLimit && slot < 0; ++i) {
        if (!sdl::sound.effects[i]) slot = i;
    }
    if (slot < 0) return -1;
    // decoded whole: the chunk keeps samples of its own
    std::vector<unsigned char> bytes;
    SoundKind kind;
    if (SDL_RWops* rw = sdl::CheckedSound(path, &bytes, &kind)) {
        sdl::QuietStderr quiet;
        sdl::sound.effects[slot].reset(Mix_LoadWAV_RW(rw, 1));
        if (!sdl::sound.effects[slot]) SayOnce(path, "the sound cannot be decoded");
    }
    return sdl::sound.effects[slot] ? slot : -1;
}

void FreeEffect(int handle) {
    if (handle >= 0 && handle < sdl::kEffectLimit) sdl::sound.effects[handle].reset();
}

void StopEffect() { Mix_HaltChannel(sdl::kEffectChannel); }

int StartEffect(int handle, int playtype) {
    if (handle < 0 || handle >= sdl::kEffectLimit || !sdl::sound.effects[handle]) return -1;
    Mix_Chunk* chunk = sdl::sound.effects[handle].get();
    if (Mix_PlayChannel(sdl::kEffectChannel, chunk, playtype == PLAY_LOOP ? -1 : 0) < 0) return -1;
    if (playtype == PLAY_WAIT) {
        while (Mix_Playing(sdl::kEffectChannel) != 0) SDL_Delay(1);
    }
    return 0;
}

int StartMusic(const char* path, int playtype) {
    Mix_HaltMusic();
    sdl::sound.music.reset();
    // Streamed as it plays, from the file's bytes kept in memory: nothing is
    // decoded up front. Decoded as the kind the check found, so a WAV
    // header only the check has passed is never read as something else.
    SoundKind kind;
    SDL_RWops* rw = sdl::CheckedSound(path, &sdl::sound.musicbytes, &kind);
    if (rw == nullptr) {
        sdl::sound.musicbytes = {};
        return -1;
    }
    {
        sdl::QuietStderr quiet;
        sdl::sound.music.reset(
            Mix_LoadMUSType_RW(rw, kind == SoundKind::kWav ? MUS_WAV : MUS_MP3, 1));
    }
    if (!sdl::sound.music) {
        sdl::sound.musicbytes = {};
        SayOnce(path, "the sound cannot be decoded");
        return -1;
    }
    if (Mix_PlayMusic(sdl::sound.music.get(), playtype == PLAY_LOOP ? -1 : 1) != 0) return -1;
    if (playtype == PLAY_WAIT) {
        while (Mix_PlayingMusic() != 0) SDL_Delay(1);
    }
    return 0;
}

}  // namespace pw::core
