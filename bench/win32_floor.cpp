// What a Windows program that does nothing costs, as the idle cabinet's
// floor (bench/wine_speed.py runs it under wine): the game's own sound
// stream, with nothing to play; the game's own wait to the next 1/60 s of
// the absolute clock; or both. No window, no drawing. And,
// to compare, the waveOut stream the game played through before its shared
// stream (its format, three blocks of 1024 frames, its event), fed silence.
//
//   pinchwell-winfloor.exe sound|pace|both|waveout SECONDS
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "core.h"
#include "system.h"
#include "mix.h"
#include "win32_internal.h"

namespace {

constexpr int kBlocks = 3;  // as many queued as the game keeps

struct Block {
    WAVEHDR header{};
    std::int16_t samples[pw::core::kMixBlockFrames * pw::core::kMixChannels] = {};
};

// Keeps the blocks queued until the deadline; false if the device failed.
bool PlayWaveOut(std::int64_t end) {
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wake == nullptr) return false;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = pw::core::kMixChannels;
    f.nSamplesPerSec = pw::core::kMixRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<WORD>(f.nChannels * 2);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(wake), 0,
                    CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "win32_floor: no sound device\n");
        CloseHandle(wake);
        return false;
    }
    static Block blocks[kBlocks];
    bool ok = true;
    for (Block& b : blocks) {
        b.header.lpData = reinterpret_cast<LPSTR>(b.samples);
        b.header.dwBufferLength = sizeof b.samples;
        ok = ok && waveOutPrepareHeader(device, &b.header, sizeof b.header) == MMSYSERR_NOERROR;
        ok = ok && waveOutWrite(device, &b.header, sizeof b.header) == MMSYSERR_NOERROR;
    }
    while (ok && pw::win32::Now() < end) {
        WaitForSingleObject(wake, 100);
        for (Block& b : blocks) {
            if ((b.header.dwFlags & WHDR_DONE) == 0) continue;
            b.header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            ok = ok && waveOutWrite(device, &b.header, sizeof b.header) == MMSYSERR_NOERROR;
        }
    }
    waveOutReset(device);
    for (Block& b : blocks) waveOutUnprepareHeader(device, &b.header, sizeof b.header);
    waveOutClose(device);
    CloseHandle(wake);
    return ok;
}

// One wake a 1/60 s of the absolute clock, on the game's own wait for its
// frame deadline.
void KeepPace(std::int64_t end) {
    pw::win32::OpenTimer();
    const std::int64_t start = pw::win32::Now();
    for (std::int64_t n = 1;; ++n) {
        std::int64_t deadline = start + n * pw::core::kSecond / 60;
        if (deadline >= end) break;
        pw::win32::SleepUntil(deadline);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pinchwell-winfloor.exe sound|pace|both|waveout SECONDS\n");
        return 2;
    }
    const bool sound = std::wcscmp(argv[1], L"sound") == 0 || std::wcscmp(argv[1], L"both") == 0;
    const bool pace = std::wcscmp(argv[1], L"pace") == 0 || std::wcscmp(argv[1], L"both") == 0;
    const bool waveout = std::wcscmp(argv[1], L"waveout") == 0;
    const std::int64_t end = pw::win32::Now() + static_cast<std::int64_t>(_wtof(argv[2]) * 1e9);
    bool played = true;
    if (sound) {
        pw::win32::OpenSound();
        played = pw::core::SoundReady();
        if (!played) std::fprintf(stderr, "win32_floor: no sound device\n");
    }
    if (pace) KeepPace(end);
    if (waveout) played = PlayWaveOut(end);
    if (sound && !pace) pw::win32::SleepUntil(end);
    if (sound) {
        played = played && pw::core::SoundReady();
        pw::win32::CloseSound();
    }
    return played ? 0 : 1;
}
