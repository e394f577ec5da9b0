// mix.h -- the cabinet's sound for a system that has a sound device but no
// mixer of its own (a shared stream of Windows' audio engine is one, a
// libretro frontend's batch of samples each frame another): the
// decoding of WAV files, the frames and gapless tag of MP3 files, and the
// mix of the one effect slot over the looping music slot, always 44.1 kHz,
// 16 bits, stereo. SDL_mixer does all of this itself on Linux, so only such
// systems link it, and the browser, whose decoder is given a long tune in
// pieces of whole frames.
//
// Never included by the game.
#ifndef PINCHWELL_MIX_H
#define PINCHWELL_MIX_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pw::core {

// The one format every sound is turned into before it is mixed: the
// cabinet's own sounds are already in it, so nothing is resampled for them.
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
// A device block: about 23 ms, so an effect starts within a block or two of
// its call (the game's coin and grip sounds must feel immediate), and never
// more than 50 ms of sound is queued in one block.
constexpr std::size_t kMixBlockFrames = 1024;
constexpr std::size_t kMixBlockLimit = kMixRate / 20;
static_assert(kMixBlockFrames <= kMixBlockLimit, "a block holds at most 50 ms");

// Decoded sound, interleaved left and right.
struct Pcm {
    std::vector<std::int16_t> samples;
    std::size_t Frames() const { return samples.size() / kMixChannels; }
};

// Appends frames of 16-bit samples (1 or 2 channels, interleaved, at any
// rate from 8000 to 192000 Hz) to *out in the mix's format: mono is doubled,
// another rate is resampled by straight-line interpolation (enough for
// effects; the game's own files never need it). False for a shape it does
// not take, or when out of memory.
bool AppendToMix(const std::int16_t* in, std::size_t frames, int channels, int rate, Pcm* out);

// Decodes a whole WAV file from its bytes into the mix's format: PCM of 8,
// 16, 24 or 32 bits or 32-bit float, 1 or 2 channels, 8000 to 192000 Hz,
// the data chunk within the file. Anything else, or a header that claims
// more than the file holds, is false and leaves *out empty.
bool DecodeWav(const unsigned char* bytes, std::size_t size, Pcm* out);

// An MP3 file's first frame (after an ID3v2 tag, if there is one) and the
// shape of its sound, as a system decoder must be told it.
struct Mp3Stream {
    std::size_t start = 0;  // the first frame's offset in the file
    int version = 1;        // 1: MPEG-1, 2: MPEG-2, 25: MPEG-2.5
    int rate = 0;
    int channels = 0;
    int bitrate = 0;     // of the first frame, in kbit/s
    int framebytes = 0;  // the first frame's length
    bool crc = false;
};
// False when the file does not start with a Layer III frame there.
bool FindMp3Stream(const unsigned char* bytes, std::size_t size, Mp3Stream* out);

// An MP3 file's gapless tag (the "Xing"/"Info" frame LAME writes first): how
// many audio frames follow it, and the samples the encoder put before the
// sound (delay) and after it (padding). A system decoder may give all of
// them, the tag frame's silence included, or may have trimmed them already;
// TrimGapless tells which from the length it gave.
struct Gapless {
    std::int64_t frames = 0;     // audio frames after the tag's own frame
    int samplesperframe = 1152;  // 1152 (MPEG-1) or 576 (MPEG-2 and 2.5)
    int delay = 0;
    int padding = 0;
    std::int64_t Length() const;  // the sound as encoded, in sample frames
};
// False when the file has no such tag (then nothing is trimmed) or a tag
// whose numbers do not fit its file.
bool ReadGaplessTag(const unsigned char* bytes, std::size_t size, Gapless* out);

// An MP3 file's frames of sound, for a decoder given a few at a time (the
// browser's, for a long tune): where each starts, the tag's frame (which
// holds no sound) left out, and where the last ends; with the first
// frame's shape and the gapless tag, if the file has one.
struct Mp3Frames {
    Mp3Stream stream;
    bool gapless = false;  // tag is the file's gapless tag
    Gapless tag;
    std::vector<std::uint32_t> starts;  // then the end of the last
    std::size_t Count() const { return starts.empty() ? 0 : starts.size() - 1; }
};
// False unless the file is, after its ID3v2 tag, one run of whole frames
// of the first one's version and sample rate, up to its end or to an ID3v1
// tag of 128 bytes there.
bool ReadMp3Frames(const unsigned char* bytes, std::size_t size, Mp3Frames* out);

// Of `decoded` sample frames a decoder gave for a file with that tag, the
// first to keep and how many: the decoder's own delay of 529 samples and the
// encoder's delay go at the front, the padding at the end. A decode already
// of the encoded length is kept whole.
struct Trim {
    std::size_t skip = 0;
    std::size_t keep = 0;
};
Trim TrimGapless(const Gapless& tag, std::size_t decoded);

// The two slots as the device hears them: the effect over the music, added
// with clipping. The game's thread starts and stops sounds; the device's
// thread calls Render for each block. The sounds are shared, so a sound let
// go by the game while it is still being heard lives until the mix drops it.
class Mixer {
public:
    using Sound = std::shared_ptr<const Pcm>;

    void PlayEffect(Sound sound, bool loop);
    void StopEffect();
    bool EffectPlaying() const;
    void PlayMusic(Sound sound, bool loop);
    void StopMusic();
    bool MusicPlaying() const;

    // Fills frames x 2 samples; silence where nothing plays. Allocates and
    // frees nothing: a finished sound is dropped by the game's next call.
    void Render(std::int16_t* out, std::size_t frames);
    // Moves both slots on by frames as if they had been heard, at no cost:
    // for frames run unseen and unheard (a saved game taken up again), so
    // that the tune and an effect go on where they would be.
    void Skip(std::size_t frames);

private:
    struct Voice {
        Sound sound;
        std::size_t position = 0;
        bool loop = false;
        bool playing = false;
    };
    static void Set(Voice* voice, Sound sound, bool loop, Sound* old);
    static void AddVoice(Voice* voice, std::int32_t* acc, std::size_t frames);
    static void Pass(Voice* voice, std::size_t frames);

    mutable std::mutex lock_;
    Voice effect_;
    Voice music_;
    std::int32_t acc_[kMixBlockLimit * kMixChannels] = {};
};

}  // namespace pw::core

#endif
