// The kept demos of whole games (tests/demos): each is replayed by every
// program that can prove a demo, here the Linux program, the template's
// and pinchwell-replay, and must come to the final score and last frame
// it was recorded with, as a golden log must stay the same: a change that
// alters a kept demo's game fails here. Demos from before demos said what
// they came to still play.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

const std::string kSource = PW_SOURCE_DIR;
const std::string kDemos = kSource + "/tests/demos/";

struct Kept {
    const char* name;
    long long score;
    long long frames;
};
// Recorded by tests/demos/regenerate.sh; a change here is a reviewed one.
constexpr Kept kKept[] = {
    {"three-coins-65000", 65000, 16865},
    {"three-coins-44000", 44000, 12704},
    {"three-coins-31000", 31000, 9130},
};

void PrintTo(const Kept& k, std::ostream* os) { *os << k.name; }

struct Ran {
    int status;
    std::string out;
};

// A command run from the source tree, beside its Data/ (the demos name a
// hash of it); its stdout, and stderr after it.
Ran Shell(const std::string& command) {
    Ran r{-1, ""};
    std::string line = "cd '" + kSource + "' && " + command + " 2>&1";
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) return r;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Temp(const std::string& name, const std::string& text) {
    std::string path = "/tmp/pinchwell-kept-" + std::to_string(getpid()) + "-" + name;
    std::ofstream(path) << text;
    return path;
}

class KeptDemo : public testing::TestWithParam<Kept> {};

TEST_P(KeptDemo, EveryProgramProvesItsScoreAndLastFrame) {
    const Kept& k = GetParam();
    const std::string demo = kDemos + k.name + ".demo";
    const std::string says = demo + ": score " + std::to_string(k.score) + " in " +
                             std::to_string(k.frames) + " frames, as it claims\n";
    for (const char* program : {PW_GAME, PW_TEMPLATE}) {
        Ran r = Shell(std::string("'") + program + "' --verify '" + demo + "'");
        EXPECT_EQ(r.status, 0) << program << ": " << r.out;
        EXPECT_EQ(r.out, says) << program;
    }
    // the replay tool plays it to the same last frame, and the cabinet's
    // own result panel shows the same score
    Ran log = Shell("'" PW_REPLAY "' --keys '" + demo + "'");
    ASSERT_EQ(log.status, 0) << log.out.substr(0, 300);
    std::size_t frames = 0, at = 0;
    while ((at = log.out.find("\nFlipScreen\n", at)) != std::string::npos) ++frames, ++at;
    EXPECT_EQ(static_cast<long long>(frames), k.frames);
    char panel[64];
    std::snprintf(panel, sizeof panel, "\"Score=%08lld\"", k.score);
    EXPECT_NE(log.out.find(panel), std::string::npos) << "the result shows " << panel;

    // the same game as a demo from before: it plays the same, and claims nothing
    Ran older = Shell("'" PW_REPLAY "' --keys '" + kDemos + k.name + ".keys'");
    EXPECT_TRUE(older.out == log.out) << "the older form of the demo plays otherwise";
    Ran verdict = Shell("'" PW_GAME "' --verify '" + kDemos + k.name + ".keys'");
    EXPECT_EQ(verdict.status, 1);
    EXPECT_NE(verdict.out.find("score " + std::to_string(k.score) + " in " +
                               std::to_string(k.frames) + " frames; it claims nothing"),
              std::string::npos)
        << verdict.out;
}

INSTANTIATE_TEST_SUITE_P(Demos, KeptDemo, testing::ValuesIn(kKept),
                         [](const testing::TestParamInfo<Kept>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

// A demo whose claim is not what it replays to says why: another version,
// other pictures and sounds, or the demo changed; one that is no demo is
// refused with status 2.
TEST(KeptDemoClaims, WhatDoesNotReplayToItsClaimSaysWhy) {
    const std::string demo = ReadFile(kDemos + "three-coins-31000.demo");
    ASSERT_NE(demo.find("end 9131 score 31000\n"), std::string::npos);
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = demo;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string version = demo.substr(10, demo.find('\n') - 10);
    const struct {
        std::string name, text;
        int status;
        std::string says;
    } cases[] = {
        // (without its data line: the pictures and sounds do not come into it)
        {"score",
         with("score 31000", "score 99000")
             .erase(demo.find("data "), demo.find("\ntick") - demo.find("data ") + 1),
         1,
         "score 31000 in 9130 frames; it claims score 99000; the same program and pictures: the "
         "demo was changed after it was recorded\n"},
        {"version", with("score 31000", "score 1000").replace(10, version.size(), "0.0.1"), 1,
         "; it claims score 1000; recorded with pinchwell 0.0.1, this is " + version + "\n"},
        {"data", with("score 31000", "score 0").replace(demo.find("data ") + 5, 4, "ffff"), 1,
         "; it claims score 0; played with other pictures and sounds\n"},
        {"end", with("end 9131", "end 9000"), 1, "; it claims it ended on frame 9000, not 9131; "},
        {"keys", with("\n380 -", "\n300 -"), 1, "it claims score 31000"},
        {"not-a-demo", "\x89PNG\r\n", 2, ": line 1: not text, not a demo\n"},
        {"no-tick", "3 F5\n", 2, ": no tick line first, not a demo\n"},
    };
    for (const auto& c : cases) {
        std::string path = Temp(c.name, c.text);
        Ran r = Shell("'" PW_GAME "' --verify '" + path + "'");
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.name << ": " << r.out;
        std::remove(path.c_str());
    }
}

}  // namespace
