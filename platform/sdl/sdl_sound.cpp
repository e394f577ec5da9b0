// sdl_sound.cpp -- the cabinet's sound on SDL_mixer: one effect slot (one
// mixer channel) and the music slot. A machine without a sound device plays
// the game in silence; nothing here can stop the game from starting.
#include "platform.h"
#include "core.h"
#include "sdl_internal.h"
#include "sdl_platform_testing.h"

#include <dlfcn.h>
#include <sys/stat.h>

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

// Without a device the game still learns whether its file is there.
int FileThere(const char* name) {
    struct stat st {};
    return stat(name, &st) == 0 && !S_ISDIR(st.st_mode) ? 0 : -1;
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
        if (!sound.open) return FileThere(name);
        Mix_Chunk* loaded = nullptr;
        if (LooksLikeWavOrMp3(name)) {
            QuietStderr quiet;
            loaded = Mix_LoadWAV(name);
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
    if (!sound.open) return FileThere(name);
    Mix_HaltMusic();
    sound.music.reset();
    // Streamed from the file as it plays: nothing is decoded up front.
    if (!LooksLikeWavOrMp3(name)) return -1;
    {
        QuietStderr quiet;
        sound.music.reset(Mix_LoadMUS(name));
    }
    if (!sound.music) return -1;
    if (Mix_PlayMusic(sound.music.get(), playtype == PLAY_LOOP ? -1 : 1) != 0) return -1;
    if (playtype == PLAY_WAIT) {
        while (Mix_PlayingMusic() != 0) SDL_Delay(1);
    }
    return 0;
}
