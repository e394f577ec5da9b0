// sdl_sound.cpp -- the cabinet's sound on SDL_mixer: the core's effect slot
// is one mixer channel, its music slot SDL_mixer's music. A machine without a sound device plays
// the game in silence; nothing here can stop the game from starting.
//
// A machine that had no device as the game started opens one when SDL
// tells of a device added (a USB headset or sound card plugged in, where
// SDL's backend watches for them); the tune asked for meanwhile then starts.
// A device that goes away under the game (pulled out, where no sound
// server moves the stream elsewhere) closes the mix; the default device
// is opened at once, else the next one added, and the tune starts again on
// it from its beginning.
//
// A looping tune starts at once, decoded as it plays; meanwhile a thread of
// its own decodes it whole, and the decoded sound then plays in the
// stream's place from the very sample the stream had reached, so an idle
// cabinet no longer decodes the same MP3 frames round after round.
#include "platform.h"
#include "core.h"
#include "system.h"
#include "files.h"
#include "sdl_internal.h"
#include "sdl_platform_testing.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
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
    std::thread decoder;  // decodes the looping song whole while it streams
    void* asound = nullptr;
};
Sound sound;
// The tune's taking over from the stream against its ending.
std::mutex lock;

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

// The tune decoded whole, played in the mixer's place for its music: from
// the sample the stream had reached when it took over (the stream stands
// still from then on), round and round, nothing while the sound is paused.
struct Tune {
    ChunkPtr chunk;
    Uint32 frame = 0;     // bytes a sample frame
    Uint32 at = 0;        // the next byte to play
    bool placed = false;  // `at` taken from the stream
    Uint64 streamed = 0;  // sample frames the stream has given the device
    std::atomic<bool> paused{false};
    std::atomic<bool> hooked{false};  // playing in the music's place
    std::atomic<bool> held{false};    // the decoder kept waiting (for a test)
};
Tune tune;

// After each mix: the frames the stream played in it. (The stream's own
// account of its place runs ahead of what was heard by what it has read
// ahead.) Called with the mixer's lock held, which this thread may take
// again.
void SDLCALL CountStreamed(int, void*, int len, void*) {
    if (!tune.hooked && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0 && tune.frame > 0)
        tune.streamed += static_cast<Uint32>(len) / tune.frame;
}

void SDLCALL PlayTune(void*, Uint8* stream, int len) {
    Mix_Chunk* c = tune.chunk.get();
    if (c == nullptr || len <= 0) return;
    if (!tune.placed) {
        Uint32 frames = c->alen / tune.frame;
        tune.at = static_cast<Uint32>(tune.streamed % frames) * tune.frame;
        tune.placed = true;
    }
    if (tune.paused.load()) return;
    // the stream holds silence here: the tune goes in first, the effect on top
    Uint32 left = static_cast<Uint32>(len);
    while (left > 0) {
        Uint32 n = std::min(left, c->alen - tune.at);
        std::memcpy(stream, c->abuf + tune.at, n);
        stream += n;
        left -= n;
        tune.at = (tune.at + n) % c->alen;
    }
}

// On the decoder's thread: the song decoded whole, then put in the stream's
// place; the next sample heard is the one the stream would have given.
void DecodeTune() {
    while (tune.held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SDL_RWops* rw =
        SDL_RWFromConstMem(sound.musicbytes.data(), static_cast<int>(sound.musicbytes.size()));
    if (rw == nullptr) return;
    ChunkPtr chunk;
    {
        // the stream has said what there is to say about the file
        QuietStderr quiet(QuietStderr::DecoderNote);
        chunk.reset(Mix_LoadWAV_RW(rw, 1));
    }
    if (!chunk || chunk->alen == 0 || chunk->alen % tune.frame != 0) return;
    std::lock_guard<std::mutex> hold(lock);
    if (Mix_PlayingMusic() == 0) return;
    tune.chunk = std::move(chunk);
    tune.placed = false;
    tune.hooked = true;
    Mix_HookMusic(PlayTune, nullptr);
}

// The stream about to start: its frames counted from its first.
bool CountTheStream() {
    int rate = 0;
    int channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) return false;
    tune.frame = static_cast<Uint32>(SDL_AUDIO_BITSIZE(format) / 8 * channels);
    tune.streamed = 0;
    return tune.frame > 0 &&
           Mix_RegisterEffect(MIX_CHANNEL_POST, CountStreamed, nullptr, nullptr) != 0;
}

// The decoder's thread ended, and the tune it made let go with the stream.
void EndTune() {
    if (sound.decoder.joinable()) {
        tune.held = false;
        sound.decoder.join();
    }
    std::lock_guard<std::mutex> hold(lock);
    if (tune.hooked) {
        Mix_HaltMusic();
        Mix_HookMusic(nullptr, nullptr);
        tune.hooked = false;
    }
    if (sound.open) Mix_UnregisterEffect(MIX_CHANNEL_POST, CountStreamed);
    tune.chunk.reset();
}

// The mix on the default device, when there is one.
void OpenDevice() {
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) return;
    sound.open = true;
    Mix_AllocateChannels(1);
}

// The mix closed with all that was decoded for its device: the next device
// may want another format.
void CloseDevice() {
    EndTune();
    if (sound.open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    core::ForgetEffects();
    sound.music.reset();
    sound.musicbytes = {};
    if (sound.open) Mix_CloseAudio();
    sound.open = false;
}

}  // namespace

void OpenSound() {
    tune.paused = false;
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    sound.subsystem = true;
    Mix_Init(MIX_INIT_MP3);
    sound.mixer = true;
    OpenDevice();
}

void SoundDeviceAdded() {
    if (!sound.mixer || sound.open) return;
    // (while the game is away the mix is empty: the tune starts after it)
    OpenDevice();
}

void SoundDeviceRemoved() {
    if (!sound.open) return;
    CloseDevice();
    core::TuneLost();
    OpenDevice();
}

void CloseSound() {
    CloseDevice();
    if (sound.mixer) Mix_Quit();
    if (sound.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ReleaseAlsa();
    sound = Sound{};
}

void PauseSound() {
    if (!sound.open) return;
    tune.paused = true;
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void ResumeSound() {
    if (!sound.open) return;
    tune.paused = false;
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

void HoldTuneDecoder(bool held) { tune.held = held; }

bool TuneDecoded() {
    std::lock_guard<std::mutex> hold(lock);
    return tune.hooked;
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
        {
            sdl::QuietStderr quiet(sdl::QuietStderr::DecoderNote);
            sdl::sound.effects[slot].reset(Mix_LoadWAV_RW(rw, 1));
        }
        // said once the decoder's notes are held back no more
        if (!sdl::sound.effects[slot]) SayOnce(path, "the sound cannot be decoded");
    }
    return sdl::sound.effects[slot] ? slot : -1;
}

// LoadEffect decodes the whole file before it returns.
EffectState StateOfEffect(int handle) {
    bool kept = handle >= 0 && handle < sdl::kEffectLimit && sdl::sound.effects[handle];
    return kept ? EffectState::kDecoded : EffectState::kFailed;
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
    sdl::EndTune();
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
        sdl::QuietStderr quiet(sdl::QuietStderr::DecoderNote);
        sdl::sound.music.reset(
            Mix_LoadMUSType_RW(rw, kind == SoundKind::kWav ? MUS_WAV : MUS_MP3, 1));
    }
    if (!sdl::sound.music) {
        sdl::sound.musicbytes = {};
        SayOnce(path, "the sound cannot be decoded");
        return -1;
    }
    bool decode = playtype == PLAY_LOOP && sdl::sound.open && sdl::CountTheStream();
    if (Mix_PlayMusic(sdl::sound.music.get(), playtype == PLAY_LOOP ? -1 : 1) != 0) return -1;
    if (playtype == PLAY_WAIT) {
        while (Mix_PlayingMusic() != 0) SDL_Delay(1);
    }
    if (decode) {
        try {
            sdl::sound.decoder = std::thread(sdl::DecodeTune);
        } catch (const std::system_error&) {
            // no thread to be had: the tune goes on streaming
        }
    }
    return 0;
}

}  // namespace pw::core
