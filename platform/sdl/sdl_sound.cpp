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
// cabinet no longer decodes the same MP3 frames round after round. That
// thread holds no lock the game's thread or the sound's takes: an MP3 is
// decoded by libmpg123 itself, as SDL_mixer's stream decodes it (SDL_mixer's
// own whole decode holds the mixer's lock throughout), and says nothing on
// stderr, so the game's decoders quiet theirs without waiting for it.
#include "platform.h"
#include "core.h"
#include "system.h"
#include "files.h"
#include "sdl_internal.h"
#include "sdl_platform_testing.h"
#include "system.h"

#include <dlfcn.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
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
    std::vector<Uint8> pcm;  // in the mixer's format
    Uint32 frame = 0;        // bytes a sample frame
    std::size_t at = 0;      // the next byte to play
    bool placed = false;     // `at` taken from the stream
    Uint64 streamed = 0;     // sample frames the stream has given the device
    std::atomic<bool> paused{false};
    std::atomic<bool> hooked{false};   // playing in the music's place
    std::atomic<bool> held{false};     // the decoder kept waiting (for a test)
    std::atomic<bool> waiting{false};  // and waiting now, halfway through the file
    std::atomic<bool> ending{false};   // the decoder let go to end, held or not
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
    const std::vector<Uint8>& pcm = tune.pcm;
    if (pcm.empty() || len <= 0) return;
    if (!tune.placed) {
        std::size_t frames = pcm.size() / tune.frame;
        tune.at = static_cast<std::size_t>(tune.streamed % frames) * tune.frame;
        tune.placed = true;
    }
    if (tune.paused.load()) return;
    // the stream holds silence here: the tune goes in first, the effect on top
    std::size_t left = static_cast<std::size_t>(len);
    while (left > 0) {
        std::size_t n = std::min(left, pcm.size() - tune.at);
        std::memcpy(stream, pcm.data() + tune.at, n);
        stream += n;
        left -= n;
        tune.at = (tune.at + n) % pcm.size();
    }
}

// The song's bytes as the decoder reads them, from memory. While a test
// holds the decoder, the read that takes it over the middle of the file
// waits: the decode is then under way, with as much done as there is to
// come (a look at the tags at the file's end passes).
struct TuneReader {
    std::size_t at = 0;  // the byte read next
};

Sint64 SDLCALL TuneSize(SDL_RWops*) { return static_cast<Sint64>(sound.musicbytes.size()); }

Sint64 SDLCALL TuneSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    auto* r = static_cast<TuneReader*>(rw->hidden.unknown.data1);
    const auto size = static_cast<Sint64>(sound.musicbytes.size());
    Sint64 base = whence == RW_SEEK_CUR ? static_cast<Sint64>(r->at) : 0;
    if (whence == RW_SEEK_END) base = size;
    const Sint64 to = base + offset;
    if (to < 0 || to > size) return SDL_SetError("no such place in the tune");
    r->at = static_cast<std::size_t>(to);
    return to;
}

size_t SDLCALL TuneRead(SDL_RWops* rw, void* to, size_t size, size_t count) {
    auto* r = static_cast<TuneReader*>(rw->hidden.unknown.data1);
    const std::size_t total = sound.musicbytes.size();
    if (size == 0 || r->at >= total) return 0;
    const std::size_t n = std::min(count, (total - r->at) / size);
    if (r->at <= total / 2 && r->at + n * size > total / 2 && tune.held.load()) {
        tune.waiting = true;
        while (tune.held.load() && !tune.ending.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tune.waiting = false;
    }
    std::memcpy(to, sound.musicbytes.data() + r->at, n * size);
    r->at += n * size;
    return n;
}

size_t SDLCALL TuneWrite(SDL_RWops*, const void*, size_t, size_t) { return 0; }

int SDLCALL TuneClose(SDL_RWops* rw) {
    delete static_cast<TuneReader*>(rw->hidden.unknown.data1);
    SDL_FreeRW(rw);
    return 0;
}

SDL_RWops* TuneBytes() {
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = new (std::nothrow) TuneReader;
    if (rw->hidden.unknown.data1 == nullptr) {
        SDL_FreeRW(rw);
        return nullptr;
    }
    rw->size = TuneSize;
    rw->seek = TuneSeek;
    rw->read = TuneRead;
    rw->write = TuneWrite;
    rw->close = TuneClose;
    return rw;
}

// Whether SDL_mixer streams an MP3 through libmpg123 alone, so that the
// tune decoded whole here is sample for sample what its stream plays.
bool StreamedByMpg123() {
    return Mix_HasMusicDecoder("MPG123") == SDL_TRUE &&
           Mix_HasMusicDecoder("MINIMP3") == SDL_FALSE && Mix_HasMusicDecoder("DRMP3") == SDL_FALSE;
}

// libmpg123 reads the file through these.
ssize_t ReadForMpg123(void* rw, void* to, size_t n) {
    return static_cast<ssize_t>(SDL_RWread(static_cast<SDL_RWops*>(rw), to, 1, n));
}
off_t SeekForMpg123(void* rw, off_t offset, int whence) {
    int from = whence == SEEK_CUR ? RW_SEEK_CUR : whence == SEEK_END ? RW_SEEK_END : RW_SEEK_SET;
    return static_cast<off_t>(SDL_RWseek(static_cast<SDL_RWops*>(rw), offset, from));
}

using Mpg123Ptr = std::unique_ptr<mpg123_handle, Deleter<mpg123_handle, mpg123_delete>>;
using AudioStreamPtr =
    std::unique_ptr<SDL_AudioStream, Deleter<SDL_AudioStream, SDL_FreeAudioStream>>;

SDL_AudioFormat SdlFormat(int encoding) {
    switch (encoding) {
    case MPG123_ENC_SIGNED_8: return AUDIO_S8;
    case MPG123_ENC_UNSIGNED_8: return AUDIO_U8;
    case MPG123_ENC_UNSIGNED_16: return AUDIO_U16SYS;
    case MPG123_ENC_SIGNED_32: return AUDIO_S32SYS;
    case MPG123_ENC_FLOAT_32: return AUDIO_F32SYS;
    default: return AUDIO_S16SYS;
    }
}

// The MP3 song decoded whole by libmpg123 into the mixer's format, sample
// for sample as the stream plays it: SDL_mixer streams MP3s through the
// same library, set up in the same way, its output converted by the same
// SDL audio stream (the suite compares the two). SDL_mixer's own whole
// decode would do as well, but it holds the mixer's lock all the while,
// so that the sound's thread and every effect started, stopped or paused
// on the game's thread would wait for it. The decoder here is told to say
// nothing on stderr: the stream has said what there is to say about the
// file. Empty when the file gives nothing.
std::vector<Uint8> DecodeMp3(SDL_RWops* rw) {
    std::vector<Uint8> out;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0) return out;
    int err = MPG123_OK;
    Mpg123Ptr mh(mpg123_new(nullptr, &err));
    if (!mh || mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK ||
        mpg123_replace_reader_handle(mh.get(), ReadForMpg123, SeekForMpg123, nullptr) !=
            MPG123_OK ||
        mpg123_format_none(mh.get()) != MPG123_OK)
        return out;
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) {
        mpg123_format(mh.get(), rates[i], MPG123_MONO | MPG123_STEREO,
                      MPG123_ENC_SIGNED_8 | MPG123_ENC_UNSIGNED_8 | MPG123_ENC_SIGNED_16 |
                          MPG123_ENC_UNSIGNED_16 | MPG123_ENC_SIGNED_32 | MPG123_ENC_FLOAT_32);
    }
    long inrate = 0;
    int inchannels = 0, encoding = 0;
    if (mpg123_open_handle(mh.get(), rw) != MPG123_OK ||
        mpg123_getformat(mh.get(), &inrate, &inchannels, &encoding) != MPG123_OK)
        return out;
    auto convert = [&] {
        return AudioStreamPtr(SDL_NewAudioStream(
            SdlFormat(encoding), static_cast<Uint8>(inchannels), static_cast<int>(inrate), format,
            static_cast<Uint8>(channels), rate));
    };
    AudioStreamPtr stream = convert();
    if (!stream || mpg123_seek(mh.get(), 0, SEEK_SET) < 0) return out;
    // room for the whole song at once, where its length is known
    const off_t length = mpg123_length(mh.get());
    if (length > 0 && inrate > 0) {
        const auto frames = static_cast<std::size_t>(length) * static_cast<std::size_t>(rate) /
                                static_cast<std::size_t>(inrate) +
                            4096;
        out.reserve(frames * static_cast<std::size_t>(SDL_AUDIO_BITSIZE(format) / 8 * channels));
    }
    std::vector<Uint8> piece(4096);
    auto take = [&] {
        for (int got; (got = SDL_AudioStreamGet(stream.get(), piece.data(),
                                                static_cast<int>(piece.size()))) > 0;)
            out.insert(out.end(), piece.begin(), piece.begin() + got);
    };
    for (bool more = true; more && !tune.ending.load();) {
        std::size_t done = 0;
        int result = mpg123_read(mh.get(), piece.data(), piece.size(), &done);
        switch (result) {
        case MPG123_OK:
        case MPG123_DONE:
            if (done > 0 &&
                SDL_AudioStreamPut(stream.get(), piece.data(), static_cast<int>(done)) != 0) {
                more = false;
                break;
            }
            if (result == MPG123_DONE) {
                SDL_AudioStreamFlush(stream.get());
                more = false;
            }
            break;
        case MPG123_NEW_FORMAT:
            // what the stream holds of the old format is given up, as
            // SDL_mixer's stream gives it up
            take();
            if (mpg123_getformat(mh.get(), &inrate, &inchannels, &encoding) != MPG123_OK ||
                !(stream = convert()))
                more = false;
            break;
        default: more = false;  // a file broken here ends here, as its stream does
        }
        take();
    }
    return out;
}

// On the decoder's thread: the song decoded whole, then put in the stream's
// place; the next sample heard is the one the stream would have given. Its
// thread holds nothing the game's thread or the sound's would wait for.
void DecodeTune(core::SoundKind kind) {
    SDL_RWops* rw = TuneBytes();
    if (rw == nullptr) return;
    std::vector<Uint8> pcm;
    try {
        if (kind == core::SoundKind::kMp3) {
            pcm = DecodeMp3(rw);
        } else {
            // SDL's own WAV reading: no lock of the mixer's, nothing on stderr
            ChunkPtr chunk(Mix_LoadWAV_RW(rw, 0));
            if (chunk) pcm.assign(chunk->abuf, chunk->abuf + chunk->alen);
        }
    } catch (const std::bad_alloc&) {
        pcm = {};  // no room for the whole song: the tune goes on streaming
    }
    SDL_RWclose(rw);
    if (pcm.empty() || pcm.size() % tune.frame != 0 || tune.ending.load()) return;
    std::lock_guard<std::mutex> hold(lock);
    if (Mix_PlayingMusic() == 0) return;
    tune.pcm = std::move(pcm);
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
        tune.ending = true;
        sound.decoder.join();
        tune.ending = false;
    }
    std::lock_guard<std::mutex> hold(lock);
    if (tune.hooked) {
        Mix_HaltMusic();
        Mix_HookMusic(nullptr, nullptr);
        tune.hooked = false;
    }
    if (sound.open) Mix_UnregisterEffect(MIX_CHANNEL_POST, CountStreamed);
    tune.pcm = {};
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

void HoldTuneDecoder(bool held) { tune.held = held; }

bool TuneDecoderHeld() { return tune.waiting; }

std::vector<unsigned char> DecodedTune() {
    std::lock_guard<std::mutex> hold(lock);
    return tune.hooked ? tune.pcm : std::vector<unsigned char>{};
}

bool TuneDecoded() {
    std::lock_guard<std::mutex> hold(lock);
    return tune.hooked;
}

bool HasAudio() { return sound.open; }

}  // namespace pw::sdl

namespace pw::core {

void PauseSound() {
    using sdl::sound, sdl::tune;
    if (!sound.open) return;
    tune.paused = true;
    Mix_Pause(-1);
    Mix_PauseMusic();
}

void ResumeSound() {
    using sdl::sound, sdl::tune;
    if (!sound.open) return;
    tune.paused = false;
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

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
    // (an MP3 another decoder streams is left to it: the tune streams on)
    bool decode = playtype == PLAY_LOOP && sdl::sound.open &&
                  (kind == SoundKind::kWav || sdl::StreamedByMpg123()) && sdl::CountTheStream();
    if (Mix_PlayMusic(sdl::sound.music.get(), playtype == PLAY_LOOP ? -1 : 1) != 0) return -1;
    if (playtype == PLAY_WAIT) {
        while (Mix_PlayingMusic() != 0) SDL_Delay(1);
    }
    if (decode) {
        try {
            sdl::sound.decoder = std::thread(sdl::DecodeTune, kind);
        } catch (const std::system_error&) {
            // no thread to be had: the tune goes on streaming
        }
    }
    return 0;
}

}  // namespace pw::core
