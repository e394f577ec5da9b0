// What the benchmarks share: the frame budget and the key holder of the
// recording platform.
#ifndef PINCHWELL_BENCH_UTIL_H
#define PINCHWELL_BENCH_UTIL_H

#include <benchmark/benchmark.h>

#include <chrono>

namespace pw::bench {

// One frame at 60 frames per second.
constexpr double kFrameSeconds = 1.0 / 60.0;

// Wall time of the timed loop, to report it as a share of the frame.
class BudgetClock {
public:
    BudgetClock() : start_(std::chrono::steady_clock::now()) {}
    // Sets the counter "frame_%": wall time per iteration as a percentage of
    // 16.7 ms. Call after the timed loop.
    void Report(benchmark::State& state) const {
        std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start_;
        double per =
            state.iterations() > 0 ? spent.count() / static_cast<double>(state.iterations()) : 0.0;
        state.counters["frame_%"] = 100.0 * per / kFrameSeconds;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace pw::bench

#endif
