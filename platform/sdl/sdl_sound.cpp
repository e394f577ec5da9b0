// sdl_sound.cpp -- the cabinet's sound on SDL_mixer: the core's effect slot
// is one mixer channel, its music slot SDL_mixer's music. A machine without a sound device plays
// the game in silence; nothing here can stop the game from starting.
#include "platform.h"
#include "core.h"
#include "sdl_internal.h"
#include "sdl_platform_testing.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

// ALSA writes its complaints about a missing card straight to stderr; the
// game prints nothing, so they are dropped.
extern "C" void pw_sdl_discard_alsa_error(const char*, int, const char*, int, const char*, ...) {}

namespace pw::sdl {
namespace {

constexpr int kEffectChannel = 0;
// The decoded effects, by the handle the core keeps for each path.
constexpr int kEffectLimit = 16;

struct Sound {
    bool subsystem = false;  // SDL's audio started
    bool mixer = false;      // Mix_Init called
    bool open = false;       // a device is playing our mix
    ChunkPtr effects[kEffectLimit];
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

// The game's sounds are WAV or MP3 files. Anything else is not handed to the
// mixer, which would try every decoder it has on it, and its tracker-module
// decoder takes some garbage for a song that never ends.
bool LooksLikeWavOrMp3(const char* name) {
    unsigned char head[12] = {0};
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return false;
    std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return true;
    if (n >= 3 && std::memcmp(head, "ID3", 3) == 0) return true;
    // an MPEG audio frame header: 11 sync bits
    return n >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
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
    if (slot < 0 || !sdl::LooksLikeWavOrMp3(path)) return -1;
    sdl::QuietStderr quiet;
    sdl::sound.effects[slot].reset(Mix_LoadWAV(path));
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
    // Streamed from the file as it plays: nothing is decoded up front.
    if (!sdl::LooksLikeWavOrMp3(path)) return -1;
    {
        sdl::QuietStderr quiet;
        sdl::sound.music.reset(Mix_LoadMUS(path));
    }
    if (!sdl::sound.music) return -1;
    if (Mix_PlayMusic(sdl::sound.music.get(), playtype == PLAY_LOOP ? -1 : 1) != 0) return -1;
    if (playtype == PLAY_WAIT) {
        while (Mix_PlayingMusic() != 0) SDL_Delay(1);
    }
    return 0;
}

}  // namespace pw::core
