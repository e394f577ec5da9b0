// The cabinet's own mixer, for the systems that give it only a sound device
// (a shared stream of Windows' audio engine): the one effect slot over the
// music slot, each a whole decoded sound, into 44.1 kHz 16-bit stereo
// blocks. The rules of the slots themselves (which call stops what) are
// sound.cpp's, the same everywhere.
#include "mix.h"

#include <algorithm>
#include <new>

namespace pw::core {

bool AppendToMix(const std::int16_t* in, std::size_t frames, int channels, int rate, Pcm* out) {
    if (channels < 1 || channels > 2 || rate < 8000 || rate > 192000) return false;
    auto sample = [&](std::size_t frame, int channel) -> std::int32_t {
        return in[frame * channels + (channels == 2 ? channel : 0)];
    };
    std::size_t made =
        rate == kMixRate
            ? frames
            : static_cast<std::size_t>(
                  (static_cast<unsigned long long>(frames) * kMixRate + rate - 1) / rate);
    std::size_t base = out->samples.size();
    try {
        out->samples.resize(base + made * kMixChannels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::int16_t* o = out->samples.data() + base;
    for (std::size_t i = 0; i < made; ++i) {
        for (int c = 0; c < kMixChannels; ++c) {
            std::int32_t v;
            if (rate == kMixRate) {
                v = sample(i, c);
            } else {
                // the source position of output frame i, in 1/kMixRate steps
                unsigned long long pos = static_cast<unsigned long long>(i) * rate;
                std::size_t a = static_cast<std::size_t>(pos / kMixRate);
                auto frac = static_cast<std::int64_t>(pos % kMixRate);
                std::size_t b = std::min(a + 1, frames - 1);
                std::int64_t s0 = sample(a, c), s1 = sample(b, c);
                v = static_cast<std::int32_t>(s0 + (s1 - s0) * frac / kMixRate);
            }
            *o++ = static_cast<std::int16_t>(v);
        }
    }
    return true;
}

void Mixer::Set(Voice* voice, Sound sound, bool loop, Sound* old) {
    *old = std::move(voice->sound);
    voice->sound = std::move(sound);
    voice->position = 0;
    voice->loop = loop;
    voice->playing = voice->sound != nullptr && voice->sound->Frames() > 0;
}

// The sounds let go of here are freed once the lock is open again, so the
// device's thread never waits for a large free.
void Mixer::PlayEffect(Sound sound, bool loop) {
    Sound old;
    std::lock_guard<std::mutex> hold(lock_);
    Set(&effect_, std::move(sound), loop, &old);
}

void Mixer::StopEffect() { PlayEffect(nullptr, false); }

bool Mixer::EffectPlaying() const {
    std::lock_guard<std::mutex> hold(lock_);
    return effect_.playing;
}

void Mixer::PlayMusic(Sound sound, bool loop) {
    Sound old;
    std::lock_guard<std::mutex> hold(lock_);
    Set(&music_, std::move(sound), loop, &old);
}

void Mixer::StopMusic() { PlayMusic(nullptr, false); }

bool Mixer::MusicPlaying() const {
    std::lock_guard<std::mutex> hold(lock_);
    return music_.playing;
}

void Mixer::AddVoice(Voice* voice, std::int32_t* acc, std::size_t frames) {
    if (!voice->playing) return;
    const std::vector<std::int16_t>& s = voice->sound->samples;
    std::size_t total = voice->sound->Frames();
    std::size_t done = 0;
    while (done < frames) {
        if (voice->position >= total) {
            if (!voice->loop) break;
            voice->position = 0;  // the loop closes with no gap
        }
        std::size_t take = std::min(frames - done, total - voice->position);
        const std::int16_t* in = s.data() + voice->position * kMixChannels;
        std::int32_t* o = acc + done * kMixChannels;
        for (std::size_t i = 0; i < take * kMixChannels; ++i) o[i] += in[i];
        voice->position += take;
        done += take;
    }
    if (!voice->loop && voice->position >= total) voice->playing = false;
}

void Mixer::Pass(Voice* voice, std::size_t frames) {
    if (!voice->playing) return;
    std::size_t total = voice->sound->Frames();
    std::size_t at = voice->position + frames;
    if (voice->loop) {
        voice->position = at % total;
        return;
    }
    voice->position = std::min(at, total);
    if (voice->position >= total) voice->playing = false;
}

void Mixer::Skip(std::size_t frames) {
    std::lock_guard<std::mutex> hold(lock_);
    Pass(&music_, frames);
    Pass(&effect_, frames);
}

void Mixer::Render(std::int16_t* out, std::size_t frames) {
    std::lock_guard<std::mutex> hold(lock_);
    while (frames > 0) {
        std::size_t n = std::min(frames, kMixBlockLimit);
        std::fill(acc_, acc_ + n * kMixChannels, 0);
        AddVoice(&music_, acc_, n);
        AddVoice(&effect_, acc_, n);
        for (std::size_t i = 0; i < n * kMixChannels; ++i)
            out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(acc_[i], -32768, 32767));
        out += n * kMixChannels;
        frames -= n;
    }
}

}  // namespace pw::core
