// The game's whole frame on the SDL platform: SDL's offscreen video driver,
// the software renderer, the dummy sound driver and the real Data/. This is
// what a player's machine pays per frame, less only the wait for the next
// frame deadline (see no_pacing.c). Also each drawing a frame is made of, the
// texts against pictures of the same size, and the first play and the
// restarting of a sound effect.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bench_util.h"
#include "core.h"
#include "frame.h"
#include "game.h"
#include "platform.h"
#include "sdl_keys.h"
#include "sdl_platform_testing.h"
#include "sdl_setup.h"

extern "C" long pw_bench_skipped_waits;

namespace {

using pw::bench::Loop;
using pw::bench::Moment;

Moment idle;
Moment carrying;
Moment panel;
Moment scrolling;
Color white = 0;

bool StillIdle(const Loop& l) { return l.state == -1 && credit == 0; }
// The view scrolling back up after the result: every pixel changes.
bool Scrolling(const Loop& l) { return l.state == 9; }

void Frames(benchmark::State& state, const Moment* from, bool (*still)(const Loop&)) {
    Loop loop;
    pw::bench::Restore(*from, &loop);
    pw::bench::HoldSdlKeys(0);
    long waits = pw_bench_skipped_waits;
    pw::bench::BudgetClock clock;
    for (auto _ : state) {
        pw::bench::RunFrame(loop);
        if (!still(loop)) pw::bench::Restore(*from, &loop);
    }
    clock.Report(state);
    // one skipped wait per frame shows the frames really ran back to back
    state.counters["waits_skipped/frame"] = static_cast<double>(pw_bench_skipped_waits - waits) /
                                            static_cast<double>(state.iterations());
}

// The window at n times the picture's size, as a player's --scale N or a
// resize makes it; the next frame lays the picture out afresh.
void ScaleWindow(int n) {
    SDL_SetWindowSize(pw::sdl::TheWindow(), 640 * n, 480 * n);
    ProcessWindowMessages();
    FlipScreen();
}

// The whole frame (drawing, scaling into the window's surface, showing it)
// with the window at state.range(0) times the picture.
void ScaledFrames(benchmark::State& state, const Moment* from, bool (*still)(const Loop&)) {
    ScaleWindow(static_cast<int>(state.range(0)));
    Frames(state, from, still);
    ScaleWindow(1);
}

// The same with the window at state.range(0) x state.range(1), a size at no
// whole scale: the picture scaled sharp bilinear (the default window on a
// 1920 x 1080 screen, its full screen, the default on 3840 x 2160).
void SizedFrames(benchmark::State& state, const Moment* from, bool (*still)(const Loop&)) {
    SDL_SetWindowSize(pw::sdl::TheWindow(), static_cast<int>(state.range(0)),
                      static_cast<int>(state.range(1)));
    ProcessWindowMessages();
    FlipScreen();
    Frames(state, from, still);
    ScaleWindow(1);
}

// ---- texts against pictures ------------------------------------------

// The texts a frame can hold besides the result panel's: the score and the
// pocket money (every frame), the F5 prompt, and the grabbed face's
// read-out (one per grabbed ball).
const char kPocket[] = "\x82\xb1\x82\xc3\x82\xa9\x82\xa2=%03d\x89\x7e";  // こづかい=%03d円

void TextScore() { DrawTextFormat(500, 0, white, "Score=%08d", 12345678); }
void TextPocket() { DrawTextFormat(0, 0, white, kPocket, 300); }
void TextPrompt() { DrawText(250, 240, "Press F5 Key !!", white, 0); }
void TextFace() { DrawTextFormat(0, 40, white, "2=%d", 1); }
void FourTexts() {
    TextScore();
    TextPocket();
    TextPrompt();
    TextFace();
}

// The result panel's three lines.
void PanelTexts() {
    DrawTextFormat(205, 175, white,
                   "\x8f\xac\x82\xb3\x82\xa2\x83\x7b\x81\x5b\x83\x8b=1000\x81\x7e%d", 3);
    DrawTextFormat(205, 195, white,
                   "\x91\xe5\x82\xab\x82\xa2\x83\x7b\x81\x5b\x83\x8b=10000\x81\x7e%d", 2);
    DrawTextFormat(205, 215, white, "Score=%08d", 23000);
}

// One small ball's picture, 64 x 64, blended as the game draws it.
void OneImage() { DrawImageRect(300, 200, 192, 0, 64, 64, ballimage, 1, 0); }
void FourImages() {
    DrawImageRect(100, 100, 192, 0, 64, 64, ballimage, 1, 0);
    DrawImageRect(200, 100, 192, 0, 64, 64, ballimage, 1, 0);
    DrawImageRect(300, 100, 192, 0, 64, 64, ballimage, 1, 0);
    DrawImageRect(400, 100, 192, 0, 64, 64, ballimage, 1, 0);
}

// The frame's pictures and its showing, one by one, as the carry draws them.
void JustClear() { ClearBackBuffer(); }
void JustBalls() {
    Loop loop;
    pw::bench::Restore(carrying, &loop);  // a few hundred bytes, as the frames do
    DrawBalls();
}
void JustCrane() {
    DrawCatcher(carrying.loop.catcherx, carrying.loop.catchery, carrying.loop.armcount);
}
void JustCabinetTop() { DrawBackground(0, 0); }
void JustCabinetBottom() { DrawBackground(0, 480); }
void JustFlip() { FlipScreen(); }

// Once drawing goes to the back buffer the core keeps each call for the
// frame's end; reading the screen draws what it kept at once, so each draw
// is timed with its drawing.
void Draws(benchmark::State& state, void (*draw)()) {
    draw();  // glyphs are made on first use
    pw::core::TheScreen();
    for (auto _ : state) {
        draw();
        pw::core::TheScreen();
        benchmark::ClobberMemory();
    }
}

// ---- sound effects ---------------------------------------------------

struct Effect {
    const char* name;
    const char* path;
};
const Effect kEffects[] = {
    {"coin", "./Data/sei_ge_coin_watasu03.mp3"},
    {"grip", "./Data/cat1a.mp3"},
    {"win", "./Data/ta_ge_quiz_yes01.mp3"},
    {"miss", "./Data/Huseikai01-1.wav"},
    {"refusal",
     "./Data/\x83\x47\x83\x89\x81\x5b"
     "4.wav"},  // エラー4.wav
};

void EffectRestart(benchmark::State& state, const char* path) {
    if (PlayEffectFile(path, PLAY_ONCE) != 0) {
        state.SkipWithError("the effect does not play");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(PlayEffectFile(path, PLAY_ONCE));
}

// The first play of an effect decodes and starts it on the game's thread,
// each time here from a slot of its own, with nothing else decoding or with
// the tune's decode under way (the tune started again, its decoder let go
// halfway through the file just before): the game's frame must not wait for
// the tune.
void EffectFirstPlay(benchmark::State& state, bool tunedecoding) {
    const char* tune = "./Data/color drop.mp3";
    for (auto _ : state) {
        state.PauseTiming();
        if (tunedecoding) {
            pw::sdl::HoldTuneDecoder(true);
            if (pw::core::StartMusic(tune, PLAY_LOOP) != 0) {
                pw::sdl::HoldTuneDecoder(false);
                state.SkipWithError("the tune does not play");
                break;
            }
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!pw::sdl::TuneDecoderHeld() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            pw::sdl::HoldTuneDecoder(false);
        }
        state.ResumeTiming();
        int handle = pw::core::LoadEffect(kEffects[0].path);
        int started = pw::core::StartEffect(handle, PLAY_ONCE);
        state.PauseTiming();
        if (handle < 0 || started != 0) {
            state.SkipWithError("the effect does not play");
            break;
        }
        pw::core::StopEffect();
        pw::core::FreeEffect(handle);
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!pw::bench::PrepareSdlRun(PW_SOURCE_DIR)) return 1;

    Loop loop;
    pw::bench::ResetGameRecords();
    if (pw::bench::StartGame(&loop, 0) != 0) return 1;
    white = loop.white;

    // The first play of each effect decodes it: once per run, timed once.
    for (const Effect& e : kEffects) {
        auto t0 = std::chrono::steady_clock::now();
        int r = PlayEffectFile(e.path, PLAY_ONCE);
        std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
        std::fprintf(stderr, "sdl_bench: first play (decode) of the %s effect: %.2f ms%s\n", e.name,
                     ms.count(), r == 0 ? "" : " (failed)");
    }

    // the cabinet before the first coin, everything come to rest: a frame
    // that draws what the one before drew
    for (int f = 0; f < 120; ++f) pw::bench::RunFrame(loop);
    idle = pw::bench::Save(loop);

    int grabbed = pw::bench::PlayToMoments(loop, pw::bench::HoldSdlKeys, &carrying, &panel);
    if (grabbed == 0) {
        std::fprintf(stderr, "sdl_bench: the play never reached the carry and the result\n");
        return 1;
    }
    std::fprintf(stderr, "sdl_bench: %d ball(s) grabbed, carried from column %d\n", grabbed,
                 carrying.loop.catcherx);

    // on from the panel to the scroll back up
    Loop after;
    pw::bench::Restore(panel, &after);
    pw::bench::HoldSdlKeys(0);
    for (int f = 0; f < 2000 && !Scrolling(after); ++f) pw::bench::RunFrame(after);
    pw::bench::RunFrame(after);
    scrolling = pw::bench::Save(after);

    benchmark::RegisterBenchmark("sdl/frame/idle", Frames, &idle, StillIdle);
    benchmark::RegisterBenchmark("sdl/frame/scrolling", Frames, &scrolling, Scrolling);
    benchmark::RegisterBenchmark("sdl/frame/carrying", Frames, &carrying, pw::bench::Carrying);
    benchmark::RegisterBenchmark("sdl/frame/result_panel", Frames, &panel, pw::bench::PanelUp);
    benchmark::RegisterBenchmark("sdl/frame_at_scale/carrying", ScaledFrames, &carrying,
                                 pw::bench::Carrying)
        ->DenseRange(1, 4);
    benchmark::RegisterBenchmark("sdl/frame_at_scale/result_panel", ScaledFrames, &panel,
                                 pw::bench::PanelUp)
        ->DenseRange(1, 4);
    benchmark::RegisterBenchmark("sdl/frame_at_size/carrying", SizedFrames, &carrying,
                                 pw::bench::Carrying)
        ->Args({1224, 918})
        ->Args({1440, 1080})
        ->Args({2448, 1836});
    benchmark::RegisterBenchmark("sdl/draw/clear", Draws, JustClear);
    benchmark::RegisterBenchmark("sdl/draw/balls_carrying", Draws, JustBalls);
    benchmark::RegisterBenchmark("sdl/draw/crane", Draws, JustCrane);
    benchmark::RegisterBenchmark("sdl/draw/cabinet_top", Draws, JustCabinetTop);
    benchmark::RegisterBenchmark("sdl/draw/cabinet_bottom", Draws, JustCabinetBottom);
    benchmark::RegisterBenchmark("sdl/flip", Draws, JustFlip);
    benchmark::RegisterBenchmark("sdl/text/score", Draws, TextScore);
    benchmark::RegisterBenchmark("sdl/text/pocket_money", Draws, TextPocket);
    benchmark::RegisterBenchmark("sdl/text/press_f5", Draws, TextPrompt);
    benchmark::RegisterBenchmark("sdl/text/grabbed_face", Draws, TextFace);
    benchmark::RegisterBenchmark("sdl/text/four_texts", Draws, FourTexts);
    benchmark::RegisterBenchmark("sdl/text/result_panel_three", Draws, PanelTexts);
    benchmark::RegisterBenchmark("sdl/image/one_64x64", Draws, OneImage);
    benchmark::RegisterBenchmark("sdl/image/four_64x64", Draws, FourImages);
    for (const Effect& e : kEffects) {
        benchmark::RegisterBenchmark((std::string("sdl/effect_restart/") + e.name).c_str(),
                                     EffectRestart, e.path);
    }
    benchmark::RegisterBenchmark("sdl/effect_first/coin", EffectFirstPlay, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sdl/effect_first/coin_while_the_tune_decodes", EffectFirstPlay,
                                 true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PlatformEnd();
    pw::bench::FinishSdlRun();
    return 0;
}
