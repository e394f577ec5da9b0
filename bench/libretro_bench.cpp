// The libretro core's costs, through the suite's own frontend
// (tests/libretro/frontend.h) with the game's Data/: one frame at 1x (the
// core's picture is always 640 x 480; the frontend scales) as the idle
// cabinet and as a whole game's demo plays; a saved state made, and taken
// up again after one, five and ten minutes of play, which is also what one
// step of a frontend's rewind costs. Wall time: the frame runs on the game's
// own thread while retro_run waits for it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "frontend.h"

namespace {

namespace fs = std::filesystem;
using pw::retrotest::Frontend;

const std::string kDemo = std::string(PW_SOURCE_DIR) + "/tests/libretro/whole-game.demo";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One system folder for the run, pinchwell/Data the game's own.
const std::string& SystemFolder() {
    static const std::string folder = [] {
        std::string f = "/tmp/pinchwell-libretro-bench-" + std::to_string(getpid());
        fs::create_directories(f + "/pinchwell");
        std::error_code ec;
        fs::create_directory_symlink(std::string(PW_SOURCE_DIR) + "/Data", f + "/pinchwell/Data",
                                     ec);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all("/tmp/pinchwell-libretro-bench-" + std::to_string(getpid()), ec);
        });
        return f;
    }();
    return folder;
}

std::unique_ptr<Frontend> Loaded(const std::string* content) {
    auto fe = std::make_unique<Frontend>();
    fe->system = SystemFolder();
    std::string why;
    if (!fe->Open(PW_LIBRETRO_CORE, &why)) return nullptr;
    bool ok = content != nullptr ? fe->LoadData(kDemo, *content) : fe->LoadNothing();
    return ok ? std::move(fe) : nullptr;
}

void CoreFrameIdle(benchmark::State& state) {
    auto fe = Loaded(nullptr);
    if (!fe) return state.SkipWithError("the core did not load");
    for (int i = 0; i < 120; ++i) fe->Run();  // past the start
    pw::bench::BudgetClock clock;
    for (auto _ : state) fe->Run();
    clock.Report(state);
    state.counters["dupes_%"] =
        100.0 * static_cast<double>(fe->dupes) / static_cast<double>(fe->dupes + fe->pictures);
}
BENCHMARK(CoreFrameIdle)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The whole game of the demo, from its first frame to its 7799th, again and
// again: plays, the result, the view scrolled, the idle cabinet.
void CoreFrameDemo(benchmark::State& state) {
    const std::string text = ReadText(kDemo);
    auto fe = Loaded(&text);
    if (!fe) return state.SkipWithError("the core did not load");
    long long frame = 0;
    pw::bench::BudgetClock clock;
    for (auto _ : state) {
        fe->Run();
        if (++frame == 7799) {
            state.PauseTiming();
            fe->Unload();
            fe->LoadData(kDemo, text);
            frame = 0;
            state.ResumeTiming();
        }
    }
    clock.Report(state);
}
BENCHMARK(CoreFrameDemo)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The state of a game played by hand for the given number of frames: the
// demo's whole game, then the cabinet idle to that frame.
std::vector<unsigned char> StateAt(long long frames) {
    std::istringstream lines(ReadText(kDemo));
    std::string line, demo;
    while (std::getline(lines, line)) {
        if (line.rfind("tick ", 0) == 0) demo += line + "\n";
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        if (std::atoll(line.c_str()) > frames || line.find("Escape") != std::string::npos) break;
        demo += line + "\n";
    }
    demo += std::to_string(frames + 1) + " Escape\n";
    std::string state = "pinchwell state\nframe " + std::to_string(frames) + "\nby hand\n" + demo;
    return std::vector<unsigned char>(state.begin(), state.end());
}

void StateSave(benchmark::State& state) {
    auto fe = Loaded(nullptr);
    if (!fe || !fe->Restore(StateAt(36000))) return state.SkipWithError("no ten-minute game");
    std::vector<unsigned char> saved;
    for (auto _ : state) benchmark::DoNotOptimize(fe->Save(&saved));
}
BENCHMARK(StateSave)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A state taken up again: the cabinet started afresh and the game replayed
// unseen to its frame. Arg: minutes of play.
void StateLoad(benchmark::State& state) {
    auto fe = Loaded(nullptr);
    if (!fe) return state.SkipWithError("the core did not load");
    const std::vector<unsigned char> saved =
        StateAt(std::max<long long>(state.range(0) * 60 * 60, 1));
    for (int i = 0; i < 3; ++i) fe->Restore(saved);  // every sound decoded once
    for (auto _ : state) {
        if (!fe->Restore(saved)) return state.SkipWithError("the state was refused");
    }
    // a rewind step is one such load: the steps it takes in a second
    state.counters["loads/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(StateLoad)->Arg(0)->Arg(1)->Arg(5)->Arg(10)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
