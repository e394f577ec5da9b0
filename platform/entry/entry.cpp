// entry.cpp -- the cabinet's program (entry.h), on every system.
#include "entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core.h"
#include "demo.h"
#include "fresh_cabinet.h"
#include "newgame.h"
#include "platform.h"
#include "proof.h"
#include "system.h"

namespace pw::entry {
namespace {

// The Linux launcher starts the game in its data folder: a demo named
// relative to where the player typed the command is found from there.
void FromCallersFolder(const char** path, std::string* absolute) {
    const char* caller = std::getenv("PINCHWELL_CALLER_DIR");
    if (*path == nullptr || (*path)[0] == '/' || caller == nullptr || caller[0] != '/') return;
    *absolute = std::string(caller) + "/" + *path;
    *path = absolute->c_str();
}

// The demo the system was handed, played; one line saying why not when it
// is not a demo, and the game starts as usual.
void PlayHandedDemo() {
    std::string name, text;
    if (!core::HandedDemo(&name, &text)) return;
    core::Demo demo;
    std::string why;
    bool ok = text.size() <= core::kDemoSizeLimit &&
              core::ParseDemo(text.data(), text.size(), &demo, &why) &&
              core::StartPlayingDemo(demo, false, &why);
    if (ok) return;
    if (why.empty()) why = "larger than a demo may be";
    std::fprintf(stderr, "pinchwell: %s: %s\n", name.c_str(), why.c_str());
    std::fflush(stderr);
}

int Finish(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

// --verify FILE: the demo read where the player named it, then proved
// with the program's own Data/ beside it.
int VerifyFile(const char* path) {
    core::Demo demo;
    std::string why;
    if (core::ReadDemo(path, &demo, &why) && !demo.hastick) why = "no tick line first, not a demo";
    if (!why.empty()) {
        std::fprintf(stderr, "pinchwell: %s: %s\n", path, why.c_str());
        return 2;
    }
    core::ReadyData();
    return Verify(path, demo, stdout);
}

}  // namespace

int RunCabinet(int argc, char** argv) {
    // the game's globals as the program started, before anything runs it
    fresh::KeepStartingState();
    core::SetGameOverTest(fresh::GameIsOver);
    core::SetScoreReading(fresh::ScoreOfGame);
    core::ReadyProcess();
    core::Options options;
    int status = argc > 0 ? core::ReadOptions(argc, argv, &options, stdout, stderr) : -1;
    if (status >= 0) return Finish(status);
    std::string record, play, verify;
    FromCallersFolder(&options.record, &record);
    FromCallersFolder(&options.play, &play);
    FromCallersFolder(&options.verify, &verify);
    if (options.verify != nullptr) return Finish(VerifyFile(options.verify));
    // the demo's file is opened or read before the program may move to the
    // folder of its Data/, and while the command line is still there
    status = core::StartDemo(options, stderr);
    if (status >= 0) return Finish(status);
    if (options.record == nullptr && options.play == nullptr) PlayHandedDemo();
    options.record = options.play = nullptr;
    core::UseOptions(options);
    core::ReadyData();
    for (;;) {
        fresh::RestoreStartingState();
        int result = WinMain(nullptr, nullptr, nullptr, 1);
        if (result != 0) return Finish(255);
        if (!core::NewGameWanted()) return Finish(0);
        core::BeginNewGame();
    }
}

}  // namespace pw::entry
