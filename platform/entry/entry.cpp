// entry.cpp -- the cabinet's program (entry.h), on every system.
#include "entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core.h"
#include "demo.h"
#include "files.h"
#include "fresh_cabinet.h"
#include "newgame.h"
#include "platform.h"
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

// The demo the system was handed, played (or a saved game taken up again);
// a demo watched passes its idle start briskly (someone else's game: the
// sender's wait before the first coin is not the watcher's). One line
// saying why not when it is not a demo, and the game starts as usual.
void PlayHandedDemo() {
    core::Handed handed;
    if (!core::HandedDemo(&handed)) return;
    const std::string& text = handed.text;
    core::Demo demo;
    std::string why;
    bool ok = text.size() <= core::kDemoSizeLimit &&
              core::ParseDemo(text.data(), text.size(), &demo, &why) &&
              core::ResumeDemo(demo, handed.from, handed.goeson, &why);
    if (ok && handed.from <= 1 && !handed.goeson) core::PassIdleStartBriskly();
    if (ok) return;
    if (why.empty()) why = "larger than a demo may be";
    core::SayLine("pinchwell: " + handed.name + ": " + why);
}

int Finish(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

}  // namespace

int RunCabinet(int argc, char** argv) {
    core::ReadyProcess();
    core::Options options;
    int status = argc > 0 ? core::ReadOptions(argc, argv, &options, stdout, stderr) : -1;
    if (status >= 0) return Finish(status);
    std::string record, play;
    FromCallersFolder(&options.record, &record);
    FromCallersFolder(&options.play, &play);
    // the demo's file is opened or read before the program may move to the
    // folder of its Data/, and while the command line is still there
    status = core::StartDemo(options, stderr);
    if (status >= 0) return Finish(status);
    if (options.record == nullptr && options.play == nullptr) PlayHandedDemo();
    options.record = options.play = nullptr;
    core::UseOptions(options);
    core::ReadyData();
    fresh::KeepStartingState();
    core::SetGameOverTest(fresh::GameIsOver);
    for (;;) {
        fresh::RestoreStartingState();
        int result = WinMain(nullptr, nullptr, nullptr, 1);
        if (result != 0) return Finish(255);
        if (!core::NewGameWanted()) return Finish(0);
        core::BeginNewGame();
    }
}

}  // namespace pw::entry
