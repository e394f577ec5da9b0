// A demo proved: the game replayed headless to its end (what --verify and
// every entry of the hall of fame cost), and a hall of fame of ten such
// games read and proved afresh (the moment a game enters: the table as
// kept then, every entry proven once a run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "halloffame.h"
#include "proof.h"

namespace {

std::string Kept(const char* name) {
    std::ifstream in(std::string(PW_SOURCE_DIR) + "/tests/demos/" + name + ".demo");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void ProveAKeptGame(benchmark::State& state) {
    const std::string text = Kept("three-coins-65000");
    pw::core::Demo demo;
    std::string why;
    pw::core::ParseDemo(text.data(), text.size(), &demo, &why);
    long long frames = 0;
    for (auto _ : state) {
        pw::core::Proof p = pw::entry::Prove(demo);
        frames += p.frames;
        benchmark::DoNotOptimize(p.score);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(ProveAKeptGame)->Unit(benchmark::kMillisecond);

// Ten games of 65000, each played on a few idle frames more: ten demos.
void ProveATableOfTen(benchmark::State& state) {
    std::string text = "pinchwell hall of fame 1\n";
    const std::string game = Kept("three-coins-65000");
    const std::size_t end = game.rfind("16866 Escape");
    for (int i = 0; i < 10; ++i) {
        std::string f = std::to_string(16866 + i);
        std::string demo = game.substr(0, end) + f + " Escape\nend " + f + " score 65000\n";
        text += "entry 65000 AAA 2027-01-03 " +
                std::to_string(std::count(demo.begin(), demo.end(), '\n')) + "\n" + demo;
    }
    pw::core::SetProver(pw::entry::Prove);
    for (auto _ : state) {
        pw::core::ForgetProofs();
        pw::core::TableRead r = pw::core::ReadTableText(text);
        pw::core::ProveTable(&r.table);
        benchmark::DoNotOptimize(r.table.entries.size());
    }
}
BENCHMARK(ProveATableOfTen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
