// libretro_sound.cpp -- the cabinet's sound in a libretro core: the core's
// own mixer (mix.h: the one effect slot over the music slot, 44.1 kHz
// 16-bit stereo), rendered a frame at a time on the frontend's thread and
// handed over through its batch callback: 735 frames of sound a frame,
// 44100 a second exactly, so the sound never drifts from the picture. WAV
// files are decoded by the core, MP3 files by libmpg123, both trimmed by
// the file's gapless tag so the tune loops with no gap.
//
// Sounds are decoded whole, on the game's thread, the first time they are
// played, and kept by path and content for the process: a new game, a
// content loaded again or a saved state taken up again plays them at once.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "files.h"
#include "libretro_internal.h"
#include "mix.h"
#include "platform.h"

namespace pw::retro {
namespace {

// The longest sound decoded: as much sound as the largest file the core
// reads holds as a CD-quality WAV, a quarter of an hour and more.
constexpr std::size_t kDecodedLimit = core::kFileSizeLimit / sizeof(std::int16_t);

// Decoded sounds, by path and the file's bytes (a file changed on disk is
// decoded again).
struct Decoded {
    std::string path;
    std::vector<unsigned char> bytes;
    core::Mixer::Sound sound;  // null: undecodable
};
std::vector<Decoded> decoded;
constexpr std::size_t kDecodedKept = 2 * core::kEffectSlots;

struct Sound {
    core::Mixer mixer;
    core::Mixer::Sound effects[core::kEffectSlots];
    bool used[core::kEffectSlots] = {};
};
std::unique_ptr<Sound> sound;

// libmpg123 from memory, every frame as decoded (the core trims by the tag).
bool DecodeMp3(const std::vector<unsigned char>& bytes, core::Pcm* out) {
    static const bool ready = mpg123_init() == MPG123_OK;
    if (!ready) return false;
    int err = 0;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> mh(mpg123_new(nullptr, &err),
                                                                mpg123_delete);
    if (!mh) return false;
    mpg123_param(mh.get(), MPG123_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(mh.get());
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(mh.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(mh.get()) != MPG123_OK) return false;
    std::vector<std::int16_t> samples;
    long rate = 0;
    int channels = 0, encoding = 0;
    unsigned char block[1 << 15];
    std::size_t fed = 0;
    for (;;) {
        std::size_t got = 0;
        int r = mpg123_read(mh.get(), block, sizeof block, &got);
        if (r == MPG123_NEW_FORMAT) {
            mpg123_getformat(mh.get(), &rate, &channels, &encoding);
            if (channels < 1 || channels > 2 || encoding != MPG123_ENC_SIGNED_16) return false;
        }
        if (got > 0) {
            if (samples.size() + got / 2 > kDecodedLimit) return false;
            const auto* s = reinterpret_cast<const std::int16_t*>(block);
            try {
                samples.insert(samples.end(), s, s + got / 2);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        if (r == MPG123_NEED_MORE) {
            if (fed >= bytes.size()) break;
            std::size_t n = std::min<std::size_t>(bytes.size() - fed, 1 << 16);
            if (mpg123_feed(mh.get(), bytes.data() + fed, n) != MPG123_OK) return false;
            fed += n;
        } else if (r == MPG123_DONE) {
            break;
        } else if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            return false;
        }
    }
    if (channels == 0 || samples.empty()) return false;
    std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    core::Gapless tag;
    core::Trim trim{0, frames};
    if (core::ReadGaplessTag(bytes.data(), bytes.size(), &tag))
        trim = core::TrimGapless(tag, frames);
    return core::AppendToMix(samples.data() + trim.skip * channels, trim.keep, channels,
                             static_cast<int>(rate), out);
}

// The sound at path, decoded once: null when it cannot be (the reason said
// once, by the core's check or here).
core::Mixer::Sound Load(const char* path) {
    std::vector<unsigned char> bytes;
    core::SoundKind kind = core::ReadSound(path, &bytes);
    if (kind == core::SoundKind::kNone) return nullptr;
    for (const Decoded& d : decoded) {
        if (d.path == path && d.bytes == bytes) return d.sound;
    }
    auto pcm = std::make_shared<core::Pcm>();
    bool ok = kind == core::SoundKind::kWav ? core::DecodeWav(bytes.data(), bytes.size(), pcm.get())
                                            : DecodeMp3(bytes, pcm.get());
    core::Mixer::Sound made;
    if (ok && pcm->Frames() > 0) {
        made = pcm;
    } else {
        core::SayOnce(path,
                      kind == core::SoundKind::kWav ? "broken WAV sound" : "broken MP3 sound");
    }
    if (decoded.size() >= kDecodedKept) decoded.erase(decoded.begin());
    decoded.push_back(Decoded{path, std::move(bytes), made});
    return made;
}

}  // namespace

void OpenSound() { sound.reset(new (std::nothrow) Sound); }

void CloseSound() { sound.reset(); }

void MixFrame(std::int16_t* out) {
    if (sound) {
        sound->mixer.Render(out, kFrameSamples);
    } else {
        std::fill(out, out + kFrameSamples * core::kMixChannels, std::int16_t{0});
    }
}

void PassFrame() {
    if (sound) sound->mixer.Skip(kFrameSamples);
}

void ForgetSounds() { decoded = {}; }

}  // namespace pw::retro

// ---- 6. sound (system.h) ---------------------------------------------------------

namespace pw::core {

// The frontend plays whatever the core hands it.
bool SoundReady() { return retro::sound != nullptr; }

int LoadEffect(const char* path) {
    Mixer::Sound s = retro::Load(path);
    if (!s) return -1;
    for (int i = 0; i < kEffectSlots; ++i) {
        if (retro::sound->used[i]) continue;
        retro::sound->used[i] = true;
        retro::sound->effects[i] = s;
        return i;
    }
    return -1;
}

// Decoded as LoadEffect gave it, or never handed out.
EffectState StateOfEffect(int handle) {
    bool decoded = retro::sound && handle >= 0 && handle < kEffectSlots &&
                   retro::sound->used[handle] && retro::sound->effects[handle] != nullptr;
    return decoded ? EffectState::kDecoded : EffectState::kFailed;
}

void FreeEffect(int handle) {
    if (!retro::sound || handle < 0 || handle >= kEffectSlots) return;
    retro::sound->used[handle] = false;
    retro::sound->effects[handle] = nullptr;
}

// PLAY_WAIT plays in the background too: a frame that waited for its sound
// would hold the frontend's whole loop.
int StartEffect(int handle, int playtype) {
    if (!retro::sound || handle < 0 || handle >= kEffectSlots || !retro::sound->used[handle])
        return -1;
    retro::sound->mixer.PlayEffect(retro::sound->effects[handle], playtype == PLAY_LOOP);
    return 0;
}

void StopEffect() {
    if (retro::sound) retro::sound->mixer.StopEffect();
}

int StartMusic(const char* path, int playtype) {
    if (!retro::sound) return -1;
    retro::sound->mixer.StopMusic();
    Mixer::Sound s = retro::Load(path);
    if (!s) return -1;
    retro::sound->mixer.PlayMusic(s, playtype == PLAY_LOOP);
    return 0;
}

}  // namespace pw::core
