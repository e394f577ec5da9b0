// win32_sound.cpp -- the cabinet's sound on Windows: waveOut plays the
// core's mix (the one effect slot over the music slot, 44.1 kHz 16-bit
// stereo) in blocks of about 23 ms fed by a thread of its own. WAV files are
// decoded by the core; MP3 files by Media Foundation, loaded when first
// needed (Windows N editions lack it, and the game must still start there),
// with ACM's MP3 codec in its place where it is missing; both are trimmed by
// the file's gapless tag so the tune loops with no gap. A machine without a
// sound device plays the game in silence.
//
// DEPENDENCIES: winmm (waveOut), msacm32 (ACM), shlwapi (a stream over the
// file's bytes); mfplat.dll and mfreadwrite.dll loaded at run time.
// LIMITATIONS: sounds are decoded whole before they play (the tune is
// about 7 MB of samples); WAV and MP3 only; the output is always 44.1 kHz
// 16-bit stereo through the system's default device, and a device that
// goes away while the game runs is not looked for again.
#include "core.h"
#include "mix.h"
#include "win32_internal.h"
#include "win32_testing.h"

// mmreg.h must come before msacm.h
#include <mmreg.h>
#include <msacm.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

namespace pw::win32 {
namespace {

constexpr int kEffectLimit = 16;
constexpr int kBlocks = 3;  // queued at once: about 70 ms

// Media Foundation's entry points, looked up in its DLLs at run time.
struct MediaFoundation {
    bool tried = false;
    bool started = false;
    Module plat;
    Module readwrite;
    HRESULT(WINAPI* startup)(ULONG, DWORD) = nullptr;
    HRESULT(WINAPI* shutdown)() = nullptr;
    HRESULT(WINAPI* bytestreamonstream)(IStream*, IMFByteStream**) = nullptr;
    HRESULT(WINAPI* createmediatype)(IMFMediaType**) = nullptr;
    HRESULT(WINAPI* readerfrombytestream)(IMFByteStream*, IMFAttributes*, IMFSourceReader**) = nullptr;
};

struct Block {
    WAVEHDR header{};
    std::int16_t samples[core::kMixBlockFrames * core::kMixChannels] = {};
};

struct Sound {
    HWAVEOUT device = nullptr;
    Handle wake;  // set by waveOut as each block finishes
    std::thread feeder;
    std::atomic<bool> stopping{false};
    Block blocks[kBlocks];
    core::Mixer mixer;
    core::Mixer::Sound effects[kEffectLimit];
    MediaFoundation mf;
};
Sound* sound = nullptr;

template <typename F>
bool Find(HMODULE module, const char* name, F* out) {
    *out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *out != nullptr;
}

// Loads and starts Media Foundation once; false where the system has none.
bool StartMediaFoundation(MediaFoundation* mf) {
    if (mf->tried) return mf->started;
    mf->tried = true;
    mf->plat.reset(LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    mf->readwrite.reset(LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!mf->plat || !mf->readwrite) return false;
    if (!Find(mf->plat.get(), "MFStartup", &mf->startup) ||
        !Find(mf->plat.get(), "MFShutdown", &mf->shutdown) ||
        !Find(mf->plat.get(), "MFCreateMFByteStreamOnStream", &mf->bytestreamonstream) ||
        !Find(mf->plat.get(), "MFCreateMediaType", &mf->createmediatype) ||
        !Find(mf->readwrite.get(), "MFCreateSourceReaderFromByteStream", &mf->readerfrombytestream))
        return false;
    mf->started = SUCCEEDED(mf->startup(MF_VERSION, MFSTARTUP_LITE));
    return mf->started;
}

void StopMediaFoundation(MediaFoundation* mf) {
    if (mf->started) mf->shutdown();
    mf->started = false;
}

// 16-bit samples as the decoder gave them, with their shape.
struct Decoded {
    std::vector<std::int16_t> samples;
    int channels = 0;
    int rate = 0;
};

bool Append(Decoded* d, const BYTE* data, DWORD length) {
    const auto* s = reinterpret_cast<const std::int16_t*>(data);
    try {
        d->samples.insert(d->samples.end(), s, s + length / 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool DecodeWithMediaFoundation(MediaFoundation* mf, const std::vector<unsigned char>& bytes,
                               Decoded* out) {
    if (!StartMediaFoundation(mf) || bytes.size() > 0xFFFFFFFFu) return false;
    Com<IStream> memory;
    *memory.put() = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    if (!memory) return false;
    Com<IMFByteStream> stream;
    Com<IMFAttributes> attributes;
    Com<IMFSourceReader> reader;
    Com<IMFMediaType> pcm;
    Com<IMFMediaType> actual;
    if (FAILED(mf->bytestreamonstream(memory.get(), stream.put()))) return false;
    // a stream has no file name to say what it holds
    if (SUCCEEDED(stream->QueryInterface(IID_IMFAttributes, reinterpret_cast<void**>(attributes.put()))))
        attributes->SetString(MF_BYTESTREAM_CONTENT_TYPE, L"audio/mpeg");
    if (FAILED(mf->readerfrombytestream(stream.get(), nullptr, reader.put()))) return false;
    const DWORD audio = static_cast<DWORD>(MF_SOURCE_READER_FIRST_AUDIO_STREAM);
    reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    if (FAILED(reader->SetStreamSelection(audio, TRUE)) || FAILED(mf->createmediatype(pcm.put())) ||
        FAILED(pcm->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio)) ||
        FAILED(pcm->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM)) ||
        FAILED(pcm->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16)) ||
        FAILED(reader->SetCurrentMediaType(audio, nullptr, pcm.get())) ||
        FAILED(reader->GetCurrentMediaType(audio, actual.put())))
        return false;
    UINT32 channels = 0, rate = 0, bits = 0;
    actual->GetUINT32(MF_MT_AUDIO_NUM_CHANNELS, &channels);
    actual->GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, &rate);
    actual->GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, &bits);
    if (bits != 16 || channels < 1 || channels > 2) return false;
    out->channels = static_cast<int>(channels);
    out->rate = static_cast<int>(rate);
    for (;;) {
        DWORD flags = 0;
        Com<IMFSample> sample;
        if (FAILED(reader->ReadSample(audio, 0, nullptr, &flags, nullptr, sample.put()))) return false;
        if (sample) {
            Com<IMFMediaBuffer> buffer;
            BYTE* data = nullptr;
            DWORD length = 0;
            if (FAILED(sample->ConvertToContiguousBuffer(buffer.put())) ||
                FAILED(buffer->Lock(&data, nullptr, &length)))
                return false;
            bool ok = Append(out, data, length);
            buffer->Unlock();
            if (!ok) return false;
        }
        if (flags & (MF_SOURCE_READERF_ENDOFSTREAM | MF_SOURCE_READERF_ERROR)) {
            return (flags & MF_SOURCE_READERF_ERROR) == 0;
        }
    }
}

// An ACM stream, closed when it goes.
struct AcmStream {
    HACMSTREAM h = nullptr;
    ~AcmStream() {
        if (h != nullptr) acmStreamClose(h, 0);
    }
};

bool DecodeWithAcm(const std::vector<unsigned char>& bytes, Decoded* out) {
    core::Mp3Stream s;
    if (!core::FindMp3Stream(bytes.data(), bytes.size(), &s)) return false;
    MPEGLAYER3WAVEFORMAT in{};
    in.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    in.wfx.nChannels = static_cast<WORD>(s.channels);
    in.wfx.nSamplesPerSec = static_cast<DWORD>(s.rate);
    in.wfx.nAvgBytesPerSec = static_cast<DWORD>(s.bitrate * 1000 / 8);
    in.wfx.nBlockAlign = 1;
    in.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    in.wID = MPEGLAYER3_ID_MPEG;
    in.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    in.nBlockSize = static_cast<WORD>(s.framebytes);
    in.nFramesPerBlock = 1;
    in.nCodecDelay = 0;
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = static_cast<WORD>(s.channels);
    pcm.nSamplesPerSec = static_cast<DWORD>(s.rate);
    pcm.wBitsPerSample = 16;
    pcm.nBlockAlign = static_cast<WORD>(2 * s.channels);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
    AcmStream acm;
    if (acmStreamOpen(&acm.h, nullptr, &in.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
        return false;
    out->channels = s.channels;
    out->rate = s.rate;
    // fed in pieces; what the codec leaves of a piece starts the next
    constexpr std::size_t kPiece = 1 << 16;
    std::vector<unsigned char> src(kPiece * 2);
    DWORD dstsize = 0;
    if (acmStreamSize(acm.h, static_cast<DWORD>(src.size()), &dstsize, ACM_STREAMSIZEF_SOURCE) != 0)
        return false;
    std::vector<unsigned char> dst(dstsize + 16 * 1152 * 4);
    std::size_t next = s.start, held = 0;
    bool first = true;
    for (;;) {
        std::size_t take = std::min({kPiece, bytes.size() - next, src.size() - held});
        if (take == 0 && next < bytes.size()) return false;  // the codec takes nothing in
        std::memcpy(src.data() + held, bytes.data() + next, take);
        next += take;
        held += take;
        bool last = next >= bytes.size();
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = src.data();
        h.cbSrcLength = static_cast<DWORD>(held);
        h.pbDst = dst.data();
        h.cbDstLength = static_cast<DWORD>(dst.size());
        if (acmStreamPrepareHeader(acm.h, &h, 0) != 0) return false;
        DWORD flags = (first ? ACM_STREAMCONVERTF_START : 0) | (last ? ACM_STREAMCONVERTF_END : 0);
        MMRESULT r = acmStreamConvert(acm.h, &h, flags);
        DWORD used = h.cbSrcLengthUsed, made = h.cbDstLengthUsed;
        acmStreamUnprepareHeader(acm.h, &h, 0);
        if (r != 0 || used > held) return false;
        if (!Append(out, dst.data(), made)) return false;
        first = false;
        if (last) break;
        std::memmove(src.data(), src.data() + used, held - used);
        held -= used;
    }
    return !out->samples.empty();
}

bool LooksLikeMp3(const std::vector<unsigned char>& b) {
    if (b.size() >= 3 && std::memcmp(b.data(), "ID3", 3) == 0) return true;
    return b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0;
}

// Trimmed by the gapless tag and turned into the mix's format.
bool ToMix(const std::vector<unsigned char>& bytes, const Decoded& d, core::Pcm* out) {
    if (d.channels < 1) return false;
    std::size_t frames = d.samples.size() / static_cast<std::size_t>(d.channels);
    core::Gapless tag;
    core::Trim trim{0, frames};
    if (core::ReadGaplessTag(bytes.data(), bytes.size(), &tag)) trim = core::TrimGapless(tag, frames);
    return core::AppendToMix(d.samples.data() + trim.skip * d.channels, trim.keep, d.channels, d.rate,
                             out);
}

// The feeder: a block comes back from the device, the mix refills it.
void Feed(Sound* s) {
    while (!s->stopping) {
        WaitForSingleObject(s->wake.get(), INFINITE);
        for (Block& b : s->blocks) {
            if (s->stopping) break;
            if ((b.header.dwFlags & WHDR_DONE) == 0) continue;
            s->mixer.Render(b.samples, core::kMixBlockFrames);
            b.header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            waveOutWrite(s->device, &b.header, sizeof b.header);
        }
    }
}

bool OpenDevice(Sound* s) {
    s->wake.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!s->wake) return false;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = core::kMixChannels;
    f.nSamplesPerSec = core::kMixRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = core::kMixChannels * 2;
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    if (waveOutOpen(&s->device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(s->wake.get()), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        s->device = nullptr;
        return false;
    }
    for (Block& b : s->blocks) {
        b.header.lpData = reinterpret_cast<LPSTR>(b.samples);
        b.header.dwBufferLength = sizeof b.samples;
        waveOutPrepareHeader(s->device, &b.header, sizeof b.header);
        b.header.dwFlags |= WHDR_DONE;  // free for the feeder's first round
    }
    try {
        s->feeder = std::thread(Feed, s);
    } catch (const std::system_error&) {
        return false;
    }
    SetEvent(s->wake.get());
    return true;
}

void CloseDevice(Sound* s) {
    if (s->feeder.joinable()) {
        s->stopping = true;
        SetEvent(s->wake.get());
        s->feeder.join();
    }
    if (s->device == nullptr) return;
    waveOutReset(s->device);
    for (Block& b : s->blocks) waveOutUnprepareHeader(s->device, &b.header, sizeof b.header);
    waveOutClose(s->device);
    s->device = nullptr;
}

bool Decode(const char* path, core::Pcm* out) {
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, &bytes)) return false;
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
        return core::DecodeWav(bytes.data(), bytes.size(), out);
    if (!LooksLikeMp3(bytes)) return false;
    Decoded d;
    if (!DecodeWithMediaFoundation(&sound->mf, bytes, &d)) {
        d = Decoded{};
        if (!DecodeWithAcm(bytes, &d)) return false;
    }
    return ToMix(bytes, d, out);
}

core::Mixer::Sound Load(const char* path) {
    auto pcm = std::make_shared<core::Pcm>();
    if (!Decode(path, pcm.get()) || pcm->Frames() == 0) return nullptr;
    return pcm;
}

void WaitForEffect() {
    while (sound->mixer.EffectPlaying()) Sleep(5);
}

}  // namespace

void OpenSound() {
    sound = new (std::nothrow) Sound;
    if (sound == nullptr) return;
    if (!OpenDevice(sound)) CloseDevice(sound);
}

void CloseSound() {
    if (sound == nullptr) return;
    CloseDevice(sound);
    core::ForgetEffects();
    StopMediaFoundation(&sound->mf);
    delete sound;
    sound = nullptr;
}

void PauseSound() {
    if (sound != nullptr && sound->device != nullptr) waveOutPause(sound->device);
}

void ResumeSound() {
    if (sound != nullptr && sound->device != nullptr) waveOutRestart(sound->device);
}

// ---- for the tests: each decoder on its own --------------------------------

long long DecodedFrames(const char* path, Mp3Decoder decoder) {
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, &bytes)) return -1;
    MediaFoundation mf;
    Decoded d;
    bool ok = decoder == Mp3Decoder::kMediaFoundation ? DecodeWithMediaFoundation(&mf, bytes, &d)
                                                      : DecodeWithAcm(bytes, &d);
    core::Pcm pcm;
    ok = ok && ToMix(bytes, d, &pcm);
    StopMediaFoundation(&mf);
    return ok ? static_cast<long long>(pcm.Frames()) : -1;
}

bool SoundPlaying() { return sound != nullptr && sound->device != nullptr; }

}  // namespace pw::win32

namespace pw::core {

bool SoundReady() { return win32::sound != nullptr && win32::sound->device != nullptr; }

int LoadEffect(const char* path) {
    using win32::sound;
    int slot = -1;
    for (int i = 0; i < win32::kEffectLimit && slot < 0; ++i) {
        if (!sound->effects[i]) slot = i;
    }
    if (slot < 0) return -1;
    sound->effects[slot] = win32::Load(path);
    return sound->effects[slot] ? slot : -1;
}

void FreeEffect(int handle) {
    if (handle >= 0 && handle < win32::kEffectLimit) win32::sound->effects[handle].reset();
}

void StopEffect() { win32::sound->mixer.StopEffect(); }

int StartEffect(int handle, int playtype) {
    using win32::sound;
    if (handle < 0 || handle >= win32::kEffectLimit || !sound->effects[handle]) return -1;
    sound->mixer.PlayEffect(sound->effects[handle], playtype == PLAY_LOOP);
    if (playtype == PLAY_WAIT) win32::WaitForEffect();
    return 0;
}

int StartMusic(const char* path, int playtype) {
    using win32::sound;
    sound->mixer.StopMusic();
    core::Mixer::Sound music = win32::Load(path);
    if (!music) return -1;
    sound->mixer.PlayMusic(music, playtype == PLAY_LOOP);
    if (playtype == PLAY_WAIT) {
        // the music slot played once to its end, then let go
        while (sound->mixer.MusicPlaying()) Sleep(5);
    }
    return 0;
}

}  // namespace pw::core
