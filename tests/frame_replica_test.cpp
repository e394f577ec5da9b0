// The frame the benchmarks and the allocation tests run (bench/frame.h) puts
// the game's own start-up and loop body together as WinMain does: a whole
// game played through it makes exactly the platform calls that WinMain
// makes, through pinchwell-replay, with the same keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frame.h"
#include "fresh_cabinet.h"
#include "game.h"
#include "recording.h"

namespace {

using pw::bench::Loop;

unsigned held = 0;
unsigned HeldKeys(long long) { return held; }

std::string script;  // the keys as pinchwell-replay reads them
unsigned scripted = 0;

void HoldAndWrite(unsigned keys) {
    held = keys;
    if (keys == scripted) return;
    scripted = keys;
    script += std::to_string(pw::rec::CurrentFrame()) + " " + pw::core::DemoKeyNames(keys) + "\n";
}

std::string Output(const std::string& command) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// The first line where the two logs part, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream ia(a), ib(b);
    std::string la, lb;
    for (int line = 1;; ++line) {
        bool ga = static_cast<bool>(std::getline(ia, la));
        bool gb = static_cast<bool>(std::getline(ib, lb));
        if (!ga && !gb) return "none";
        if (!ga || !gb || la != lb) {
            return "line " + std::to_string(line) + ": WinMain \"" + (ga ? la : "<end>") +
                   "\", the bench's frame \"" + (gb ? lb : "<end>") + "\"";
        }
    }
}

// The game's program-wide records, byte for byte, by name.
std::vector<std::pair<std::string, std::string>> Records() {
    std::size_t count = 0;
    const pw::fresh::Global* globals = pw::fresh::Globals(&count);
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < count; ++i)
        out.emplace_back(globals[i].name, std::string(static_cast<const char*>(globals[i].address),
                                                      globals[i].size));
    return out;
}
// As the program started, before any game.
const std::vector<std::pair<std::string, std::string>> kStartRecords = Records();

// A game played, then reset: every record is as the program started.
TEST(FrameReplica, AResetGameIsTheOneTheProgramStartedWith) {
    Loop loop;
    ASSERT_EQ(pw::bench::StartRecordedGame(&loop, HeldKeys), 0);
    for (int i = 0; i < 400; ++i) {
        held = i < 200 ? (i % 20 < 3 ? pw::core::kDemoF5 : 0u) : pw::core::kDemoZ;
        ASSERT_TRUE(pw::bench::RunFrame(loop));
    }
    held = 0;
    PlatformEnd();
    EXPECT_NE(Records(), kStartRecords) << "the game changed nothing";
    pw::bench::ResetGameRecords();
    std::vector<std::pair<std::string, std::string>> now = Records();
    ASSERT_EQ(now.size(), kStartRecords.size());
    for (std::size_t i = 0; i < now.size(); ++i)
        EXPECT_TRUE(now[i] == kStartRecords[i]) << now[i].first << " is not as the program started";
}

TEST(FrameReplica, AWholeGameMakesTheCallsWinMainMakes) {
    // where the player will grab, found with logging off
    Loop loop;
    ASSERT_EQ(pw::bench::StartRecordedGame(&loop, HeldKeys), 0);
    int x = 0, y = 0;
    ASSERT_GT(pw::bench::BestGrab(loop, &x, &y), 0);

    // the whole game again, logged, through the bench's frame
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* log = open_memstream(&text, &size);
    ASSERT_NE(log, nullptr);
    held = scripted = 0;
    script = "1 -\n";
    ASSERT_EQ(pw::bench::StartRecordedGame(&loop, HeldKeys, log), 0);
    bool carried = false, panel = false;
    long frames = 0;
    for (; frames < 20000; ++frames) {
        carried = carried || pw::bench::Carrying(loop);
        panel = panel || pw::bench::PanelUp(loop);
        if (panel && loop.state == -1 && scroll == 0) break;
        HoldAndWrite(carried ? pw::bench::PlayerKeys(loop, 0, -400)
                             : pw::bench::PlayerKeys(loop, x, y));
        ASSERT_TRUE(pw::bench::RunFrame(loop));
    }
    // a little more of the idle cabinet, with F5 refused for want of coins
    for (int i = 0; i < 60; ++i, ++frames) {
        HoldAndWrite(i % 20 < 3 ? pw::core::kDemoF5 : 0u);
        ASSERT_TRUE(pw::bench::RunFrame(loop));
    }
    PlatformEnd();
    std::fclose(log);
    std::string ours(text, size);
    std::free(text);
    ASSERT_TRUE(carried);
    ASSERT_TRUE(panel);

    std::string keys = testing::TempDir() + "frame_replica.keys";
    std::ofstream(keys) << script;
    std::string theirs = Output(std::string(PW_REPLAY) + " --tick 0 --frames " +
                                std::to_string(frames) + " --keys " + keys);
    std::remove(keys.c_str());
    EXPECT_GT(frames, 1500);
    ASSERT_FALSE(theirs.empty());
    EXPECT_TRUE(ours == theirs) << "the logs part at " << FirstDifference(theirs, ours);
}

}  // namespace
