// The game's whole frame on the recording platform with logging off: what
// the game itself costs, without a window. Two moments of play: carrying
// with balls in the claw, and the result panel up.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_util.h"
#include "frame.h"
#include "recording.h"

namespace {

using pw::bench::Loop;
using pw::bench::Moment;

unsigned held = 0;
unsigned HeldKeys(long long) { return held; }
void Hold(unsigned keys) { held = keys; }

Moment carrying;
Moment panel;

// Runs frames from the saved moment, going back to it whenever play has
// moved on past it (the copy back is a few hundred bytes; its cost is
// timed on its own below).
void Frames(benchmark::State& state, const Moment* from, bool (*still)(const Loop&)) {
    Loop loop;
    pw::bench::Restore(*from, &loop);
    held = 0;
    pw::bench::BudgetClock clock;
    for (auto _ : state) {
        pw::bench::RunFrame(loop);
        if (!still(loop)) pw::bench::Restore(*from, &loop);
    }
    clock.Report(state);
}

void RestoreOnly(benchmark::State& state) {
    Loop loop;
    for (auto _ : state) {
        pw::bench::Restore(carrying, &loop);
        benchmark::DoNotOptimize(loop);
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    Loop loop;
    if (pw::bench::StartRecordedGame(&loop, HeldKeys) != 0) return 1;
    int grabbed = pw::bench::PlayToMoments(loop, Hold, &carrying, &panel);
    if (grabbed == 0) {
        std::fprintf(stderr, "recording_bench: the play never reached the carry and the result\n");
        return 1;
    }
    std::fprintf(stderr, "recording_bench: %d ball(s) grabbed, carried from column %d\n", grabbed,
                 carrying.loop.catcherx);

    benchmark::RegisterBenchmark("recording/frame/carrying", Frames, &carrying,
                                 pw::bench::Carrying);
    benchmark::RegisterBenchmark("recording/frame/result_panel", Frames, &panel,
                                 pw::bench::PanelUp);
    benchmark::RegisterBenchmark("recording/restore_moment", RestoreOnly);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
