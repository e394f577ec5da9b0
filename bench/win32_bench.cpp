// The game's frame on the Win32 platform, in a real window (under wine in
// Xvfb on Linux, see bench/wine_speed.py, or on Windows itself), with the
// real Data/ of the folder it is started in: the frame's work, that is each
// pass of the loop less the wait for the next frame deadline, for the idle
// cabinet, the crane moving, and the claw carrying its catch home; and the
// start-up and the first play of each sound.
//
//   pinchwell-winbench.exe [FRAMES [SCALE]]  (default 600 a scene, at 1x)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core.h"
#include "frame.h"
#include "game.h"
#include "platform.h"
#include "win32_testing.h"

namespace {

using pw::bench::Loop;

long long NowNs() { return pw::win32::MonotonicNow(); }

// The game keys of a set of held keys' bits, held on the keyboard.
void SetKeys(unsigned bits) {
    for (const pw::core::GameKey& k : pw::core::kGameKeys)
        pw::core::KeyboardKey(k.key, 0, (bits & k.bit) != 0);
}

// Runs frames, each timed less its wait; prints the median, the 99th
// percentile and the longest, as time and as a share of 16.7 ms.
void Scene(const char* name, Loop& loop, int frames, unsigned keys,
           const pw::bench::Moment* from = nullptr, bool (*still)(const Loop&) = nullptr) {
    std::vector<double> work;
    work.reserve(static_cast<std::size_t>(frames));
    SetKeys(keys);
    for (int i = 0; i < frames; ++i) {
        long long t0 = NowNs();
        if (!pw::bench::RunFrame(loop)) break;
        long long spent = NowNs() - t0 - pw::win32::LastFlipWait();
        work.push_back(static_cast<double>(spent) / 1e6);
        if (from != nullptr && !still(loop)) pw::bench::Restore(*from, &loop);
    }
    SetKeys(0);
    if (work.empty()) return;
    std::sort(work.begin(), work.end());
    auto at = [&](double q) { return work[static_cast<std::size_t>(q * (work.size() - 1))]; };
    const double budget = 1000.0 / 60.0;
    std::printf("%-10s %5zu frames  median %.3f ms (%.1f %%)  p99 %.3f ms (%.1f %%)  max %.3f ms\n",
                name, work.size(), at(0.5), 100 * at(0.5) / budget, at(0.99),
                100 * at(0.99) / budget, work.back());
}

// The first play of each sound decodes it (Media Foundation for MP3, the
// core for WAV); the music is decoded whole before it starts.
void Sounds() {
    static const char* const kEffects[] = {"./Data/sei_ge_coin_watasu03.mp3", "./Data/cat1a.mp3",
                                           "./Data/ta_ge_quiz_yes01.mp3", "./Data/Huseikai01-1.wav",
                                           "./Data/\x83\x47\x83\x89\x81\x5b\x34.wav"};
    for (const char* path : kEffects) {
        long long t0 = NowNs();
        int first = PlayEffectFile(path, PLAY_ONCE);
        long long t1 = NowNs();
        PlayEffectFile(path, PLAY_ONCE);
        long long t2 = NowNs();
        std::printf("%-34s first play %7.2f ms (%d), again %.3f ms\n", path + 7, (t1 - t0) / 1e6,
                    first, (t2 - t1) / 1e6);
    }
    long long t0 = NowNs();
    int music = PlayMusicFile("./Data/color drop.mp3", PLAY_LOOP);
    std::printf("%-34s decoded and started in %.1f ms (%d)\n", "color drop.mp3 (the tune)",
                (NowNs() - t0) / 1e6, music);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int frames = argc > 1 ? std::max(60, static_cast<int>(std::wcstol(argv[1], nullptr, 10))) : 600;
    int scale =
        argc > 2 ? std::clamp(static_cast<int>(std::wcstol(argv[2], nullptr, 10)), 1, 8) : 1;
    pw::win32::UseScale(scale);
    std::printf("the window at %dx\n", scale);
    Loop loop;
    pw::bench::ResetGameRecords();
    long long t0 = NowNs();
    if (pw::bench::StartGame(&loop, 0) != 0) return 1;
    std::printf("start-up (window, font, sound, pictures, the tune) %.1f ms\n",
                (NowNs() - t0) / 1e6);
    Sounds();
    Scene("idle", loop, frames, 0);
    // a coin, then the crane moving right for as long as Z moves it
    Scene("coin", loop, 30, pw::core::kDemoF5);
    Scene("moving", loop, std::min(frames, 500), pw::core::kDemoZ);
    // on to the claw carrying its best catch, then that moment again and again
    pw::bench::ResetGameRecords();
    PlatformEnd();
    if (pw::bench::StartGame(&loop, 0) != 0) return 1;
    pw::bench::Moment carrying, panel;
    if (pw::bench::PlayToMoments(loop, SetKeys, &carrying, &panel) > 0) {
        pw::bench::Restore(carrying, &loop);
        Scene("carrying", loop, frames, 0, &carrying, pw::bench::Carrying);
        pw::bench::Restore(panel, &loop);
        Scene("panel", loop, frames, 0, &panel, pw::bench::PanelUp);
    }
    PlatformEnd();
    return 0;
}
