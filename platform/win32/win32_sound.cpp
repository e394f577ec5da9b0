// win32_sound.cpp -- the cabinet's sound on Windows: a shared stream of the
// system's audio engine (WASAPI) plays the core's mix (the one effect slot
// over the music slot, 44.1 kHz 16-bit stereo, converted by the engine to
// the device's own format). A thread of its own wakes every 32 ms (on a
// periodic timer; under wine on its plain sleep, see WineDelay) and tops
// the stream up to about 70 ms of sound, so an effect is heard about 40
// to 70 ms after its call; the feeder does not ask for the engine's wake
// at every 10 ms period, which an idle cabinet would pay for in wake-ups.
// WAV files are decoded by the core; MP3 files by Media Foundation, loaded
// when first needed (Windows N editions lack it, and the game must still
// start there), with ACM's MP3 codec in its place where it is missing; both
// are trimmed by the file's gapless tag so the tune loops with no gap. A
// machine without a sound device plays the game in silence. MP3 files are
// decoded on a thread of their own (see Sound), so no frame waits for a
// decoder.
//
// DEPENDENCIES: ole32 and the audio engine's MMDevice API, msacm32 (ACM),
// shlwapi (a stream over the file's bytes); mfplat.dll and mfreadwrite.dll
// loaded at run time.
// LIMITATIONS: sounds are decoded whole before they play (the tune is
// about 7 MB of samples); WAV and MP3 only; the output is always the
// system's default device, and a device that fails while the game runs is
// said once and not looked for again: the game plays on in silence. One
// that goes away (unplugged) is replaced by the next default device,
// looked for every second, and a new default device (headphones plugged
// in, also on a machine that had none) takes the sound at once. The
// engine's conversion of the mix's format needs Windows 7 or later.
#include "core.h"
#include "files.h"
#include "mix.h"
#include "system.h"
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
// the audio engine's headers must come after Media Foundation's
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace pw::win32 {
namespace {

constexpr int kEffectLimit = core::kEffectSlots;
// Kept queued on the device: three of the mix's blocks, about 70 ms. The
// feeder tops the stream up every 32 ms, so a feeder late by up to 38 ms is
// not heard.
constexpr std::uint32_t kQueued = 3 * core::kMixBlockFrames;
constexpr LONG kFeedMs = 32;
// The feeder's stream ends: the system's default output is another device.
constexpr HRESULT kDefaultMoved = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x201);
constexpr REFERENCE_TIME kStreamLength = 100 * 10000;  // 100 ms, in 100 ns
// the engine converts the mix's rate and format to the device's
constexpr DWORD kAutoConvert = 0x80000000 | 0x08000000;

struct Sound;
void DefaultMoved(Sound* s);
bool Awaiting(const Sound* s);

// Hears the system change its default output (headphones plugged in beside
// the speakers) and tells the feeder, which moves the sound there. Called
// on a thread of the system's: it only sets the feeder's flag.
class DefaultWatch final : public IMMNotificationClient {
public:
    Sound* owner = nullptr;  // set by the feeder before it opens the stream

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IMMNotificationClient)) {
            *out = static_cast<IMMNotificationClient*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // lives as long as the program: nothing to count
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
        if (flow == eRender && role == eConsole && owner != nullptr) DefaultMoved(owner);
        return S_OK;
    }
    // a machine that had no output: any device that comes is worth a look
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD state) override {
        if (state == DEVICE_STATE_ACTIVE && owner != nullptr && Awaiting(owner))
            DefaultMoved(owner);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override {
        return S_OK;
    }
};

// The engine's stream, held by the feeder's thread, which alone uses it.
struct Wasapi {
    Com<IMMDeviceEnumerator> devices;
    Com<IMMDevice> device;
    Com<IAudioClient> client;
    Com<IAudioRenderClient> render;
    DefaultWatch watch;
    bool watching = false;  // watch is told of the default's changes
} wasapi;

HRESULT WasapiOpen(std::uint32_t* frames, const char** call) {
    *call = "MMDeviceEnumerator";
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                  IID_PPV_ARGS(wasapi.devices.put()));
    // a system that cannot tell of a new default keeps the sound where it is
    if (SUCCEEDED(hr))
        wasapi.watching =
            SUCCEEDED(wasapi.devices->RegisterEndpointNotificationCallback(&wasapi.watch));
    if (SUCCEEDED(hr))
        hr = wasapi.devices->GetDefaultAudioEndpoint(eRender, eConsole, wasapi.device.put());
    // no engine, or no device in it: a machine without sound
    if (FAILED(hr)) return S_FALSE;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = core::kMixChannels;
    f.nSamplesPerSec = core::kMixRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = core::kMixChannels * 2;
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    *call = "IMMDevice::Activate";
    hr = wasapi.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                 reinterpret_cast<void**>(wasapi.client.put()));
    if (FAILED(hr)) return hr;
    *call = "IAudioClient::Initialize";
    hr = wasapi.client->Initialize(AUDCLNT_SHAREMODE_SHARED, kAutoConvert, kStreamLength, 0, &f,
                                   nullptr);
    if (FAILED(hr)) return hr;
    *call = "IAudioClient::GetBufferSize";
    UINT32 size = 0;
    hr = wasapi.client->GetBufferSize(&size);
    if (FAILED(hr)) return hr;
    *frames = size;
    *call = "IAudioClient::GetService";
    return wasapi.client->GetService(IID_PPV_ARGS(wasapi.render.put()));
}
HRESULT WasapiQueued(std::uint32_t* frames) {
    UINT32 n = 0;
    HRESULT hr = wasapi.client->GetCurrentPadding(&n);
    *frames = n;
    return hr;
}
HRESULT WasapiRoom(std::uint32_t frames, std::int16_t** samples) {
    BYTE* p = nullptr;
    HRESULT hr = wasapi.render->GetBuffer(frames, &p);
    *samples = reinterpret_cast<std::int16_t*>(p);
    return hr;
}
HRESULT WasapiWritten(std::uint32_t frames) { return wasapi.render->ReleaseBuffer(frames, 0); }
HRESULT WasapiStart() { return wasapi.client->Start(); }
HRESULT WasapiStop() { return wasapi.client->Stop(); }
void WasapiClose() {
    if (wasapi.client) wasapi.client->Stop();
    wasapi.render.reset();
    wasapi.client.reset();
    wasapi.device.reset();
    if (wasapi.watching) wasapi.devices->UnregisterEndpointNotificationCallback(&wasapi.watch);
    wasapi.watching = false;
    wasapi.devices.reset();
}

const StreamCalls kSystemStream = {WasapiOpen,  WasapiQueued, WasapiRoom, WasapiWritten,
                                   WasapiStart, WasapiStop,   WasapiClose};
StreamCalls stream = kSystemStream;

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
    HRESULT(WINAPI* readerfrombytestream)
    (IMFByteStream*, IMFAttributes*, IMFSourceReader**) = nullptr;
};

// A kept effect: decoded, or being decoded by the decoder's thread.
struct Effect {
    bool used = false;
    bool pending = false;
    unsigned generation = 0;  // a decode finished for an older use is dropped
    core::Mixer::Sound sound;
};

// A file for the decoder's thread: an effect's, or the music's.
struct Job {
    bool music = false;
    int handle = 0;
    unsigned generation = 0;
    bool loop = false;
    core::SoundKind kind = core::SoundKind::kNone;
    std::vector<unsigned char> bytes;
};

struct Sound {
    Sound() = default;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    ~Sound();  // stops both threads and closes the device

    std::atomic<bool> playing{false};  // the stream opened and started
    std::atomic<bool> failed{false};   // the device failed under the game: silence
    std::thread feeder;
    Handle wake;    // for the feeder: pause, resume or stop
    Handle opened;  // by the feeder, once the stream has started or cannot
    std::atomic<bool> stopping{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> moved{false};     // the system's default output changed
    std::atomic<bool> awaiting{false};  // no device yet: the first that comes plays
    core::Mixer mixer;
    // Decoding MP3 can take long (under wine a tenth of a second for an
    // effect, half a second for the tune, more for Media Foundation's first
    // use): it is done on a thread of its own, so that no frame waits for it.
    // An effect asked for while its decode runs is the core's to start once
    // it is done (StateOfEffect); the tune starts the moment it is decoded.
    std::thread decoder;
    std::mutex lock;  // what follows, between the game and the decoder
    std::condition_variable work;
    std::deque<Job> jobs;
    bool jobrunning = false;
    Effect effects[kEffectLimit];
    unsigned musicgeneration = 0;
    MediaFoundation mf;  // the decoder thread's
};
std::unique_ptr<Sound> sound;

void DefaultMoved(Sound* s) {
    s->moved = true;
    SetEvent(s->wake.get());
}

bool Awaiting(const Sound* s) { return s->awaiting; }

// The device failed, as it opened or later: said once (by whichever thread
// saw it first), and from then on the game is silent.
void DeviceFailed(Sound* s, const char* call, HRESULT result) {
    if (s->failed.exchange(true)) return;
    // the engine's own errors have no text in the system's tables
    std::string why;
    switch (result) {
    case AUDCLNT_E_DEVICE_INVALIDATED: why = "the device is gone"; break;
    case AUDCLNT_E_SERVICE_NOT_RUNNING: why = "the audio service is not running"; break;
    case AUDCLNT_E_UNSUPPORTED_FORMAT: why = "the device cannot play the mix's format"; break;
    case AUDCLNT_E_DEVICE_IN_USE: why = "the device is held by another program"; break;
    default: why = SystemMessage(static_cast<DWORD>(result));
    }
    std::fprintf(stderr,
                 "pinchwell: the sound device failed (%s: %s); the game goes on without sound\n",
                 call, why.c_str());
    std::fflush(stderr);
}

template <typename F>
bool Find(HMODULE module, const char* name, F* out) {
    *out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return *out != nullptr;
}

// The sound's threads carry names (short enough for a Linux thread's name
// under wine), for a debugger's or a profiler's list of the game's threads,
// told from the system's own threads in the same process. Windows before
// 10 has no names: nothing is lost there.
void NameThisThread(const wchar_t* name) {
    HRESULT(WINAPI * describe)(HANDLE, PCWSTR) = nullptr;
    if (Find(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription", &describe))
        describe(GetCurrentThread(), name);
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
    if (SUCCEEDED(
            stream->QueryInterface(IID_IMFAttributes, reinterpret_cast<void**>(attributes.put()))))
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
        if (FAILED(reader->ReadSample(audio, 0, nullptr, &flags, nullptr, sample.put())))
            return false;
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
    if (acmStreamOpen(&acm.h, nullptr, &in.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
        0)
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

// Trimmed by the gapless tag and turned into the mix's format.
bool ToMix(const std::vector<unsigned char>& bytes, const Decoded& d, core::Pcm* out) {
    if (d.channels < 1) return false;
    std::size_t frames = d.samples.size() / static_cast<std::size_t>(d.channels);
    core::Gapless tag;
    core::Trim trim{0, frames};
    if (core::ReadGaplessTag(bytes.data(), bytes.size(), &tag))
        trim = core::TrimGapless(tag, frames);
    return core::AppendToMix(d.samples.data() + trim.skip * d.channels, trim.keep, d.channels,
                             d.rate, out);
}

// Tops the stream up to kQueued frames of the mix (or all it holds).
HRESULT TopUp(Sound* s, std::uint32_t size, const char** call) {
    std::uint32_t queued = 0;
    *call = "IAudioClient::GetCurrentPadding";
    HRESULT hr = stream.queued(&queued);
    std::uint32_t want = std::min(kQueued, size);
    if (FAILED(hr) || queued >= want) return hr;
    std::uint32_t frames = want - queued;
    std::int16_t* samples = nullptr;
    *call = "IAudioRenderClient::GetBuffer";
    hr = stream.room(frames, &samples);
    if (FAILED(hr)) return hr;
    for (std::uint32_t done = 0; done < frames;) {
        std::uint32_t n = std::min<std::uint32_t>(frames - done, core::kMixBlockFrames);
        s->mixer.Render(samples + done * core::kMixChannels, n);
        done += n;
    }
    *call = "IAudioRenderClient::ReleaseBuffer";
    return stream.written(frames);
}

// A stream on the default device, filled, and started unless the game is
// paused; S_FALSE when there is no device.
HRESULT OpenStream(Sound* s, bool paused, std::uint32_t* size, const char** call) {
    HRESULT hr = stream.open(size, call);
    if (hr == S_OK) hr = TopUp(s, *size, call);
    if (hr == S_OK && !paused) {
        *call = "IAudioClient::Start";
        hr = stream.start();
    }
    return hr;
}

// Keeps the stream fed every kFeedMs (not while the game is paused) until
// the game stops the sound (S_OK), the default output moves to another
// device (kDefaultMoved) or the stream fails (its failure). Under
// wine the feeder sleeps on wine's plain sleep between top-ups, and hears
// the game's pause or stop at the next one.
HRESULT FeedStream(Sound* s, HANDLE timer, std::uint32_t size, bool* paused, const char** call) {
    const DelayCall delay = WineDelay();
    LARGE_INTEGER period;
    period.QuadPart = -static_cast<LONGLONG>(kFeedMs) * 10000;  // relative, in 100 ns
    auto arm = [&] {
        return delay != nullptr ||
               SetWaitableTimer(timer, &period, kFeedMs, nullptr, nullptr, FALSE) != 0;
    };
    *call = "SetWaitableTimer";
    if (!*paused && !arm()) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr) && !s->stopping) {
        if (delay != nullptr && !*paused) {
            delay(FALSE, &period);
        } else {
            HANDLE waits[] = {s->wake.get(), timer};
            WaitForMultipleObjects(*paused ? 1 : 2, waits, FALSE, INFINITE);
        }
        if (s->stopping) break;
        if (s->moved.exchange(false)) {
            hr = kDefaultMoved;
            break;
        }
        if (s->paused != *paused) {
            *paused = s->paused;
            *call = *paused ? "IAudioClient::Stop" : "IAudioClient::Start";
            hr = *paused ? stream.stop() : stream.start();
            if (*paused) {
                if (timer != nullptr) CancelWaitableTimer(timer);
            } else if (SUCCEEDED(hr) && !arm()) {
                *call = "SetWaitableTimer";
                hr = HRESULT_FROM_WIN32(GetLastError());
            }
        }
        if (SUCCEEDED(hr) && !*paused) hr = TopUp(s, size, call);
    }
    if (timer != nullptr) CancelWaitableTimer(timer);
    return s->stopping ? S_OK : hr;
}

// Opens the stream, says how that went, and keeps it fed until the game
// stops the sound or the device fails; the stream is the feeder's alone. A
// device that goes away (a headset unplugged) is said once, and the next
// default device is looked for every second, not waited for: a device whose
// format is changed in the system's settings is taken from the stream too,
// with no word of any device after it. The mix waits meanwhile, the tune
// where it was. A new default output (headphones plugged in) takes
// the sound at once, the tune going on where it was, and nothing is said;
// so does the first device of a machine that had none as the game started.
void Feed(Sound* s) {
    NameThisThread(L"pinchwell sound");
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // under wine the feeder only sleeps (WineDelay) and needs no timer
    const bool timed = WineDelay() == nullptr;
    Handle timer;
    if (timed)
        timer.reset(
            CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS));
    if (timed && !timer) timer.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
    const char* call = "CoInitializeEx";
    std::uint32_t size = 0;
    bool paused = s->paused;
    wasapi.watch.owner = s;
    HRESULT hr = com;
    if (SUCCEEDED(hr) && timed && !timer) {
        call = "CreateWaitableTimerExW";
        hr = HRESULT_FROM_WIN32(GetLastError());
    }
    // S_FALSE: no device, a machine without sound, and nothing to say
    if (SUCCEEDED(hr)) hr = OpenStream(s, paused, &size, &call);
    s->playing = hr == S_OK;
    if (FAILED(hr)) DeviceFailed(s, call, hr);
    // the system's word of a device keeps the engine's watch (from the open
    // that found none) until one comes; the thread sleeps till then
    s->awaiting = hr == S_FALSE;
    SetEvent(s->opened.get());
    while (s->awaiting && !s->stopping) {
        WaitForSingleObject(s->wake.get(), INFINITE);
        if (s->stopping || !s->moved.exchange(false)) continue;
        stream.close();
        paused = s->paused;
        hr = OpenStream(s, paused, &size, &call);
        if (FAILED(hr)) DeviceFailed(s, call, hr);
        s->playing = hr == S_OK;
        s->awaiting = hr == S_FALSE;
    }
    while (s->playing) {
        hr = FeedStream(s, timer.get(), size, &paused, &call);
        stream.close();
        if (s->stopping) break;
        bool moved = hr == kDefaultMoved;
        if (!moved && hr != AUDCLNT_E_DEVICE_INVALIDATED) {
            DeviceFailed(s, call, hr);
            break;
        }
        // the game's sounds go on into the mix while the sound moves
        if (!moved) {
            s->playing = false;
            std::fprintf(stderr,
                         "pinchwell: the sound device went away; the sound comes back on the "
                         "next one\n");
            std::fflush(stderr);
        }
        // the new default at once; a device that went away, a second later
        for (bool now = moved; !s->stopping; now = false) {
            if (!now) WaitForSingleObject(s->wake.get(), 1000);
            if (s->stopping) break;
            s->moved = false;
            paused = s->paused;
            hr = OpenStream(s, paused, &size, &call);
            if (hr == S_OK) break;
            stream.close();
            if (FAILED(hr) && hr != AUDCLNT_E_DEVICE_INVALIDATED) {
                DeviceFailed(s, call, hr);
                break;
            }
        }
        s->playing = hr == S_OK && !s->stopping;
    }
    stream.close();
    if (SUCCEEDED(com)) CoUninitialize();
}

bool OpenDevice(Sound* s) {
    s->wake.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    s->opened.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!s->wake || !s->opened) return false;
    try {
        s->feeder = std::thread(Feed, s);
    } catch (const std::system_error&) {
        return false;
    }
    WaitForSingleObject(s->opened.get(), INFINITE);
    return s->playing || s->awaiting;
}

void CloseDevice(Sound* s) {
    if (!s->feeder.joinable()) return;
    s->stopping = true;
    SetEvent(s->wake.get());
    s->feeder.join();
}

// An MP3 file through Media Foundation, else through ACM, into the mix.
core::Mixer::Sound DecodeMp3(MediaFoundation* mf, const std::vector<unsigned char>& bytes) {
    Decoded d;
    if (!DecodeWithMediaFoundation(mf, bytes, &d)) {
        d = Decoded{};
        if (!DecodeWithAcm(bytes, &d)) return nullptr;
    }
    auto pcm = std::make_shared<core::Pcm>();
    if (!ToMix(bytes, d, pcm.get()) || pcm->Frames() == 0) return nullptr;
    return pcm;
}

core::Mixer::Sound DecodeWav(const std::vector<unsigned char>& bytes) {
    auto pcm = std::make_shared<core::Pcm>();
    if (!core::DecodeWav(bytes.data(), bytes.size(), pcm.get()) || pcm->Frames() == 0)
        return nullptr;
    return pcm;
}

// A job's sound decoded, by the kind the core found its bytes to be.
core::Mixer::Sound Decode(MediaFoundation* mf, const Job& job) {
    return job.kind == core::SoundKind::kWav ? DecodeWav(job.bytes) : DecodeMp3(mf, job.bytes);
}

// Done on the decoder's thread, with the lock held: the decoded sound goes
// where it is still wanted.
void Finish(Sound* s, const Job& job, core::Mixer::Sound decoded) {
    if (job.music) {
        if (decoded && job.generation == s->musicgeneration) s->mixer.PlayMusic(decoded, job.loop);
        return;
    }
    Effect& e = s->effects[job.handle];
    if (!e.used || e.generation != job.generation) return;
    e.pending = false;
    e.sound = decoded;  // null: undecodable after all, and it stays silent
}

void DecodeJobs(Sound* s) {
    NameThisThread(L"pinchwell mp3");
    // Media Foundation is COM
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock<std::mutex> hold(s->lock);
    for (;;) {
        s->work.wait(hold, [s] { return s->stopping || !s->jobs.empty(); });
        if (s->stopping) break;
        Job job = std::move(s->jobs.front());
        s->jobs.pop_front();
        s->jobrunning = true;
        hold.unlock();
        core::Mixer::Sound decoded = Decode(&s->mf, job);
        hold.lock();
        s->jobrunning = false;
        Finish(s, job, decoded);
        s->work.notify_all();
    }
    hold.unlock();
    StopMediaFoundation(&s->mf);
    if (SUCCEEDED(com)) CoUninitialize();
}

void StartDecoder(Sound* s) {
    try {
        s->decoder = std::thread(DecodeJobs, s);
    } catch (const std::system_error&) {}
}

void StopDecoder(Sound* s) {
    if (!s->decoder.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->stopping = true;
        s->jobs.clear();
    }
    s->work.notify_all();
    s->decoder.join();
}

Sound::~Sound() {
    StopDecoder(this);
    CloseDevice(this);
    StopMediaFoundation(&mf);
}

// Hands a job to the decoder's thread (or, without one, does it now).
void Queue(Sound* s, Job job) {
    if (!s->decoder.joinable()) {
        core::Mixer::Sound decoded = Decode(&s->mf, job);
        std::lock_guard<std::mutex> hold(s->lock);
        Finish(s, job, decoded);
        return;
    }
    std::lock_guard<std::mutex> hold(s->lock);
    s->jobs.push_back(std::move(job));
    s->work.notify_all();
}

// PLAY_WAIT (which the game never uses): until the decoder has nothing
// left to do and the slot has played out.
template <typename Playing>
void WaitFor(Sound* s, Playing playing) {
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(s->lock);
            if (s->jobs.empty() && !s->jobrunning && !playing()) return;
        }
        Sleep(5);
    }
}

}  // namespace

void OpenSound() {
    sound.reset(new (std::nothrow) Sound);
    if (!sound) return;
    if (!OpenDevice(sound.get())) {
        CloseDevice(sound.get());
        return;
    }
    StartDecoder(sound.get());
}

void CloseSound() {
    if (!sound) return;
    StopDecoder(sound.get());
    CloseDevice(sound.get());
    core::ForgetEffects();
    sound.reset();
}

// ---- for the tests: each decoder on its own, and a device of their own ------

void UseSoundStream(const StreamCalls* calls) {
    stream = calls != nullptr ? *calls : kSystemStream;
}

void MoveSoundToNewDefault() {
    if (sound) DefaultMoved(sound.get());
}

long long DecodedFrames(const char* path, Mp3Decoder decoder) {
    std::vector<unsigned char> bytes;
    if (core::ReadSound(path, &bytes) != core::SoundKind::kMp3) return -1;
    MediaFoundation mf;
    Decoded d;
    bool ok = decoder == Mp3Decoder::kMediaFoundation ? DecodeWithMediaFoundation(&mf, bytes, &d)
                                                      : DecodeWithAcm(bytes, &d);
    core::Pcm pcm;
    ok = ok && ToMix(bytes, d, &pcm);
    StopMediaFoundation(&mf);
    return ok ? static_cast<long long>(pcm.Frames()) : -1;
}

}  // namespace pw::win32

namespace pw::core {

// Kept while the device is away too: the next one starts paused.
void PauseSound() {
    using win32::sound;
    if (!sound || !sound->feeder.joinable()) return;
    sound->paused = true;
    SetEvent(sound->wake.get());
}

void ResumeSound() {
    using win32::sound;
    if (!sound || !sound->feeder.joinable()) return;
    sound->paused = false;
    SetEvent(sound->wake.get());
}

bool SoundReady() { return win32::sound && win32::sound->playing && !win32::sound->failed; }

int LoadEffect(const char* path) {
    using win32::sound;
    std::vector<unsigned char> bytes;
    core::SoundKind kind = core::ReadSound(path, &bytes);
    if (kind == core::SoundKind::kNone) return -1;
    int slot = -1;
    win32::Job job;
    {
        std::lock_guard<std::mutex> hold(sound->lock);
        for (int i = 0; i < win32::kEffectLimit && slot < 0; ++i) {
            if (!sound->effects[i].used) slot = i;
        }
        if (slot < 0) return -1;
        win32::Effect& e = sound->effects[slot];
        e.used = true;
        e.pending = true;
        job.handle = slot;
        job.generation = e.generation;
    }
    job.kind = kind;
    job.bytes = std::move(bytes);
    win32::Queue(sound.get(), std::move(job));
    return slot;
}

EffectState StateOfEffect(int handle) {
    using win32::sound;
    if (!sound || handle < 0 || handle >= win32::kEffectLimit) return EffectState::kFailed;
    std::lock_guard<std::mutex> hold(sound->lock);
    const win32::Effect& e = sound->effects[handle];
    if (e.used && e.pending) return EffectState::kDecoding;
    return e.used && e.sound ? EffectState::kDecoded : EffectState::kFailed;
}

void FreeEffect(int handle) {
    using win32::sound;
    if (handle < 0 || handle >= win32::kEffectLimit) return;
    std::lock_guard<std::mutex> hold(sound->lock);
    win32::Effect& e = sound->effects[handle];
    unsigned generation = e.generation + 1;
    e = win32::Effect{};
    e.generation = generation;
}

// Every PlatformEnd stops the slot, a game whose sound never opened too.
void StopEffect() {
    using win32::sound;
    if (!sound) return;
    sound->mixer.StopEffect();
}

int StartEffect(int handle, int playtype) {
    using win32::sound;
    if (handle < 0 || handle >= win32::kEffectLimit) return -1;
    {
        std::lock_guard<std::mutex> hold(sound->lock);
        win32::Effect& e = sound->effects[handle];
        if (!e.used || !e.sound) return -1;
        sound->mixer.PlayEffect(e.sound, playtype == PLAY_LOOP);
    }
    if (playtype == PLAY_WAIT)
        win32::WaitFor(sound.get(), [] { return sound->mixer.EffectPlaying(); });
    return 0;
}

int StartMusic(const char* path, int playtype) {
    using win32::sound;
    win32::Job job;
    job.music = true;
    job.loop = playtype == PLAY_LOOP;
    {
        std::lock_guard<std::mutex> hold(sound->lock);
        job.generation = ++sound->musicgeneration;
        sound->mixer.StopMusic();
    }
    job.kind = core::ReadSound(path, &job.bytes);
    if (job.kind == core::SoundKind::kNone) return -1;
    win32::Queue(sound.get(), std::move(job));
    if (playtype == PLAY_WAIT)
        win32::WaitFor(sound.get(), [] { return sound->mixer.MusicPlaying(); });
    return 0;
}

}  // namespace pw::core
