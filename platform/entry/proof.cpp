// proof.cpp -- see proof.h.
#include "proof.h"

#include <vector>

#include "core.h"
#include "fresh_cabinet.h"
#include "headless.h"
#include "platform.h"

namespace pw::entry {

Proof Prove(const core::Demo& demo) {
    Proof proof;
    if (!demo.hastick || demo.EndFrame() > core::kHeadlessFrameLimit) return proof;
    std::vector<unsigned char> live(fresh::StateSize());
    fresh::CopyState(live.data());
    unsigned int random = core::RandomState();
    fresh::RestoreStartingState();
    core::BeginHeadless(demo);
    WinMain(nullptr, nullptr, nullptr, 1);
    proof.frames = core::EndHeadless();
    proof.ran = true;
    proof.over = fresh::GameIsOver();
    proof.score = fresh::ScoreOfGame();
    fresh::PutState(live.data());
    SeedRandom(random);
    return proof;
}

std::string Judge(const core::Demo& demo, const Proof& proof) {
    if (!proof.ran) return "it is longer than a day of play, and was not replayed";
    if (!demo.claims)
        return "it claims nothing: recorded before demos said what they came to, or cut short";
    std::string why;
    if (demo.claimedscore != proof.score)
        why = "it claims score " + std::to_string(demo.claimedscore);
    if (demo.claimedend != demo.EndFrame()) {
        if (!why.empty()) why += ", and ";
        why += "it claims it ended on frame " + std::to_string(demo.claimedend) + ", not " +
               std::to_string(demo.EndFrame());
    }
    if (why.empty()) return why;
    const char* version = core::ProgramVersion();
    if (!demo.version.empty() && demo.version != version) {
        why += "; recorded with pinchwell " + demo.version + ", this is " + version;
    } else if (!demo.data.empty() && demo.data != core::DataHash()) {
        why += "; played with other pictures and sounds";
    } else {
        why += "; the same program and pictures: the demo was changed after it was recorded";
    }
    return why;
}

int Verify(const char* name, const core::Demo& demo, std::FILE* out) {
    Proof proof = Prove(demo);
    std::string verdict = Judge(demo, proof);
    if (proof.ran) {
        std::fprintf(out, "%s: score %lld in %lld frames%s%s\n", name, proof.score, proof.frames,
                     verdict.empty() ? ", as it claims" : "; ", verdict.c_str());
    } else {
        std::fprintf(out, "%s: %s\n", name, verdict.c_str());
    }
    return verdict.empty() ? 0 : 1;
}

}  // namespace pw::entry
