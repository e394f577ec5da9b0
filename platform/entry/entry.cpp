// entry.cpp -- the cabinet's program (entry.h), on every system.
#include "entry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core.h"
#include "demo.h"
#include "files.h"
#include "fresh_cabinet.h"
#include "halloffame.h"
#include "newgame.h"
#include "platform.h"
#include "proof.h"
#include "system.h"

namespace pw::entry {
namespace {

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

#if PW_COMMAND_LINE
// The Linux launcher starts the game in its data folder: a demo named
// relative to where the player typed the command is found from there.
void FromCallersFolder(const char** path, std::string* absolute) {
    const char* caller = std::getenv("PINCHWELL_CALLER_DIR");
    if (*path == nullptr || (*path)[0] == '/' || caller == nullptr || caller[0] != '/') return;
    *absolute = std::string(caller) + "/" + *path;
    *path = absolute->c_str();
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

// The table as kept, for the commands; false when none is kept at all.
bool Kept(core::Table* table, std::string* place) { return core::LoadTable(table, place, stderr); }

int Scores() {
    core::Table table;
    std::string place;
    if (!Kept(&table, &place)) return 1;
    std::fputs(core::ScoresText(table, place).c_str(), stdout);
    return 0;
}

int Export(const char* path) {
    core::Table table;
    std::string place, why;
    if (!Kept(&table, &place)) return 1;
    if (!core::WriteWholeFile(path, core::TableText(table), &why)) {
        std::fprintf(stderr, "pinchwell: %s: %s\n", path, why.c_str());
        return 1;
    }
    std::size_t n = table.entries.size();
    std::printf("%s: the hall of fame written, %zu game%s with %s demo%s\n", path, n,
                n == 1 ? "" : "s", n == 1 ? "its" : "their", n == 1 ? "" : "s");
    return 0;
}

int Import(const char* path) {
    std::vector<unsigned char> bytes;
    std::string why;
    core::ReadResult r = core::ReadWholeFile(path, core::kTableSizeLimit, &bytes, &why);
    if (r != core::ReadResult::kRead) {
        if (r == core::ReadResult::kNoFolder) why = "no such file (there is no folder " + why + ")";
        std::fprintf(stderr, "pinchwell: %s: %s\n", path, why.c_str());
        return 2;
    }
    core::Table table;
    std::string place;
    if (!Kept(&table, &place)) return 1;
    std::string text(bytes.begin(), bytes.end());
    return core::ImportTable(text, path, &table, stdout, stderr) ? 0 : 2;
}

// --play-entry N: entry N's demo, played as --play plays a file's.
int PlayEntry(int n, bool fast) {
    core::Table table;
    std::string place, why;
    if (!Kept(&table, &place)) return 2;
    std::vector<const core::Entry*> counted = table.Counted();
    if (n > static_cast<int>(counted.size())) {
        std::fprintf(stderr,
                     "pinchwell: the hall of fame has no entry %d (it has %zu; see --scores)\n", n,
                     counted.size());
        return 2;
    }
    const std::string& text = counted[static_cast<std::size_t>(n - 1)]->demo;
    core::Demo demo;
    if (!core::ParseDemo(text.data(), text.size(), &demo, &why) ||
        !core::StartPlayingDemo(demo, fast, &why)) {
        std::fprintf(stderr, "pinchwell: entry %d: %s\n", n, why.c_str());
        return 2;
    }
    return -1;
}

#endif  // PW_COMMAND_LINE

}  // namespace

int RunCabinet(int argc, char** argv) {
    // the game's globals as the program started, before anything runs it
    fresh::KeepStartingState();
    core::SetGameOverTest(fresh::GameIsOver);
    core::SetScoreReading(fresh::ScoreOfGame);
    core::SetProver(Prove);
    core::ReadyProcess();
    core::Options options;
#if PW_COMMAND_LINE
    int status = argc > 0 ? core::ReadOptions(argc, argv, &options, stdout, stderr) : -1;
    if (status >= 0) return Finish(status);
    std::string record, play, verify, exportto, importfrom;
    FromCallersFolder(&options.record, &record);
    FromCallersFolder(&options.play, &play);
    FromCallersFolder(&options.verify, &verify);
    FromCallersFolder(&options.exportto, &exportto);
    FromCallersFolder(&options.importfrom, &importfrom);
    // the hall of fame's commands, answered without a window
    if (options.verify != nullptr) return Finish(VerifyFile(options.verify));
    if (options.scores) return Finish(Scores());
    if (options.exportto != nullptr) return Finish(Export(options.exportto));
    if (options.importfrom != nullptr) return Finish(Import(options.importfrom));
    if (options.playentry != 0) {
        status = PlayEntry(options.playentry, options.fast);
        if (status >= 0) return Finish(status);
    }
    // the demo's file is opened or read before the program may move to the
    // folder of its Data/, and while the command line is still there
    status = core::StartDemo(options, stderr);
    if (status >= 0) return Finish(status);
#else
    (void)argc;
    (void)argv;
#endif
    if (options.record == nullptr && options.play == nullptr && options.playentry == 0)
        PlayHandedDemo();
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
