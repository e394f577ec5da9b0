// The Linux entry: the command line is the platform's (the game's WinMain
// takes no arguments), then the game's own WinMain runs the whole program,
// and its result (0, or -1 when the window could not open) is the exit
// status. A New game ends WinMain with the window kept open; the game's
// state is then put back as the program started and WinMain runs again.
#include "fresh_cabinet.h"
#include "newgame.h"
#include "platform.h"
#include "sdl_options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Started with standard input, output or error closed, the next file opened
// would take its number: the lock, a font, the X connection, and a line
// meant for the terminal would go into it. Each closed one is opened on
// /dev/null first, before anything else can open a file.
void OpenClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null < 0) return;  // nothing better to put there
        // the lowest free number is fd itself, as the ones below are open
        if (null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// The launcher starts the game in its data folder: a demo named relative
// to where the player typed the command is found from there.
void FromCallersFolder(const char** path, std::string* absolute) {
    const char* caller = std::getenv("PINCHWELL_CALLER_DIR");
    if (*path == nullptr || (*path)[0] == '/' || caller == nullptr || caller[0] != '/') return;
    *absolute = std::string(caller) + "/" + *path;
    *path = absolute->c_str();
}

}  // namespace

int main(int argc, char** argv) {
    OpenClosedStandardDescriptors();
    pw::sdl::Options options;
    int status = pw::core::ReadOptions(argc, argv, &options, stdout, stderr);
    if (status >= 0) return status;
    pw::sdl::UseOptions(options);
    std::string record, play;
    FromCallersFolder(&options.record, &record);
    FromCallersFolder(&options.play, &play);
    status = pw::core::StartDemo(options, stderr);
    if (status >= 0) return status;
    pw::fresh::KeepStartingState();
    pw::core::SetGameOverTest(pw::fresh::GameIsOver);
    for (;;) {
        int result = WinMain(nullptr, nullptr, nullptr, 1);
        if (result != 0 || !pw::core::NewGameWanted()) return result;
        pw::fresh::RestoreStartingState();
        pw::core::BeginNewGame();
    }
}
