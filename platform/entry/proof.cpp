// proof.cpp -- see proof.h.
#include "proof.h"

#include <vector>

#include "core.h"
#include "fresh_cabinet.h"
#include "headless.h"
#include "platform.h"

namespace pw::entry {

core::Proof Prove(const core::Demo& demo) {
    core::Proof proof;
    // A demo refused here gets the default Proof, before any global is touched.
    if (!demo.hastick || demo.EndFrame() > core::kHeadlessFrameLimit) return proof;
    std::vector<unsigned char> live(fresh::StateSize());
    fresh::CopyState(live.data());
    // The generator is not among the globals CopyState covers, so its state is kept apart.
    unsigned int random = core::RandomState();
    fresh::RestoreStartingState();
    core::BeginHeadless(demo);
    WinMain(nullptr, nullptr, nullptr, 1);
    proof.frames = core::EndHeadless();
    proof.ran = true;
    // Both read the game's globals, so they must run before PutState overwrites the replay's
    // outcome.
    proof.over = fresh::GameIsOver();
    proof.score = fresh::ScoreOfGame();
    fresh::PutState(live.data());
    SeedRandom(random);
    return proof;
}

int Verify(const char* name, const core::Demo& demo, std::FILE* out) {
    std::string line;
    // Passed on through VerifyFile, this becomes the program's exit status.
    int status = core::Verdict(demo, &line);
    std::fprintf(out, "%s: %s\n", name, line.c_str());
    return status;
}

}  // namespace pw::entry
