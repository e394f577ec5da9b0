// New game on the recording platform: the game's program-wide state put
// back to its starting values (platform/entry/fresh_cabinet.h) makes a
// game restarted in the same program the very game a fresh program plays.
// (A hundred restarts in the window kept open: sdl_newgame_test.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "fresh_cabinet.h"
#include "game.h"
#include "recording.h"

namespace {

// Before any test runs, the globals are still as the program started.
const bool kKept = (pw::fresh::KeepStartingState(), true);

// A whole game: three coins, then a play every 900 frames (Z for 40 frames,
// then X held to the bottom), until the result has come and gone.
std::string WholeGame() {
    std::string s = "2 F5\n3 -\n4 F5\n5 -\n6 F5\n7 -\n";
    for (int play = 0; play < 6; ++play) {
        int f = 20 + play * 900;
        s += std::to_string(f) + " Z\n" + std::to_string(f + 40) + " -\n";
        s += std::to_string(f + 45) + " X\n" + std::to_string(f + 420) + " -\n";
    }
    return s;
}
constexpr long long kWholeGameFrames = 6500;

// The game that follows a restart: one coin, one play with Tab held on the
// carry.
const char kSecondGame[] = "3 F5\n4 -\n30 Z\n95 -\n100 X\n300 -\n700 Tab\n760 -\n";
constexpr unsigned kSecondTick = 987654321;
constexpr long long kSecondFrames = 1100;

std::vector<pw::core::DemoLine> Parse(const std::string& script) {
    std::vector<pw::core::DemoLine> keys;
    std::string error;
    EXPECT_TRUE(pw::rec::ParseKeyScript(script, &keys, &error)) << error;
    return keys;
}

// One run of WinMain on the recording platform; its log.
std::string PlayGame(unsigned tick, const std::string& script, long long frames, bool log = true) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = log ? open_memstream(&text, &size) : nullptr;
    pw::rec::Options options;
    options.tick = tick;
    options.frames = frames;
    options.keys = Parse(script);
    options.log = out;
    pw::rec::Configure(options);
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 1), 0);
    if (out == nullptr) return {};
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

// What a fresh program logs: pinchwell-replay, in a process of its own.
std::string FreshProgram(unsigned tick, const std::string& script, long long frames) {
    char name[] = "/tmp/pinchwell-newgame-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name) << script;
    std::string command = std::string("'") + PW_REPLAY + "' --tick " + std::to_string(tick) +
                          " --frames " + std::to_string(frames) + " --keys '" + name + "'";
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[1 << 16];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        EXPECT_EQ(pclose(p), 0);
    }
    std::remove(name);
    return out;
}

// The first line where two logs part, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream ia(a), ib(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        bool ga = static_cast<bool>(std::getline(ia, la));
        bool gb = static_cast<bool>(std::getline(ib, lb));
        if (!ga && !gb) return "none";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(line) + ": restarted \"" + (ga ? la : "<end>") +
                   "\", fresh \"" + (gb ? lb : "<end>") + "\"";
    }
}

TEST(FreshCabinet, CoversEveryGlobalGameHDeclares) {
    ASSERT_TRUE(kKept);
    std::ifstream in(std::string(PW_SOURCE_DIR) + "/game/game.h");
    ASSERT_TRUE(in) << "game.h not found";
    std::set<std::string> declared;
    std::string line;
    // "extern int bgimage, digitimage;" and "extern Ball ball[20];"
    const std::regex name(R"(([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*(,|;))");
    while (std::getline(in, line)) {
        line = line.substr(0, line.find("//"));
        std::smatch m;
        if (!std::regex_search(line, m, std::regex(R"(^\s*extern\s+\w+\s+(.*))"))) continue;
        std::string rest = m[1];
        for (std::sregex_iterator i(rest.begin(), rest.end(), name), end; i != end; ++i)
            declared.insert((*i)[1]);
    }
    ASSERT_GE(declared.size(), 19u) << "game.h's externs were not read";
    std::size_t count = 0;
    const pw::fresh::Global* globals = pw::fresh::Globals(&count);
    std::set<std::string> covered;
    for (std::size_t i = 0; i < count; ++i) covered.insert(globals[i].name);
    for (const std::string& d : declared)
        EXPECT_TRUE(covered.count(d)) << d << " is declared in game.h but not put back";
    for (const std::string& c : covered)
        EXPECT_TRUE(declared.count(c)) << c << " is put back but not declared in game.h";
}

TEST(FreshCabinet, TheWholeGameUsedForTheRestartsEnds) {
    pw::fresh::RestoreStartingState();
    PlayGame(1234, WholeGame(), kWholeGameFrames, false);
    EXPECT_TRUE(pw::fresh::GameIsOver()) << "coin " << coin << " credit " << credit;
    pw::fresh::RestoreStartingState();
    PlayGame(1234, WholeGame(), 30, false);  // three coins in
    EXPECT_FALSE(pw::fresh::GameIsOver());
}

// Restarted at frame N of a game (before any key, during a play, during the
// result, once the game is over), the next game logs exactly what a fresh
// program logs with the same tick and keys.
TEST(FreshCabinet, ARestartedGameLogsWhatAFreshProgramLogs) {
    const std::string fresh = FreshProgram(kSecondTick, kSecondGame, kSecondFrames);
    ASSERT_NE(fresh.find("FlipScreen"), std::string::npos);
    for (long long n : {1LL, 500LL, 2700LL, 5800LL, kWholeGameFrames}) {
        pw::fresh::RestoreStartingState();
        PlayGame(1234, WholeGame(), n - 1, false);  // the loop ends at the top of frame n
        pw::fresh::RestoreStartingState();
        std::string restarted = PlayGame(kSecondTick, kSecondGame, kSecondFrames);
        EXPECT_TRUE(restarted == fresh)
            << "restarted at frame " << n << ": " << FirstDifference(restarted, fresh);
    }
}

// The check above can fail: without the restore the second game is not a
// fresh one.
TEST(FreshCabinet, WithoutTheRestoreTheNextGameDiffers) {
    const std::string fresh = FreshProgram(kSecondTick, kSecondGame, kSecondFrames);
    pw::fresh::RestoreStartingState();
    PlayGame(1234, WholeGame(), 2700, false);
    EXPECT_NE(PlayGame(kSecondTick, kSecondGame, kSecondFrames), fresh);
}

}  // namespace
