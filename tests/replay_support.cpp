/*
 * Runs the replay tool through the shell and turns its printed log into a ReplayRun that tests can
 * query by frame. RunReplay reads the whole output before it splits it: lines before the first
 * ClearBackBuffer are start-up, each FlipScreen closes a frame, and what remains is shutdown. The
 * query functions then only scan those stored lines.
 */
#include "replay_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

bool ReplayRun::FrameHas(int n, const std::string& line) const {
    // Frame uses at(), so a number outside 1 to frames.size() throws std::out_of_range instead of
    // returning false.
    for (const auto& l : Frame(n))
        if (l == line) return true;
    return false;
}

std::vector<int> ReplayRun::FramesWith(const std::string& prefix) const {
    std::vector<int> out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (const auto& l : frames[i]) {
            if (l.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(static_cast<int>(i) + 1);
                // One match is enough, so a frame with two matching lines is still listed once.
                break;
            }
        }
    }
    return out;
}

ReplayRun RunReplay(const std::string& args, const std::string& keys) {
    std::string command = std::string("'") + PW_REPLAY + "' " + args;
    std::string keyfile;
    if (!keys.empty()) {
        char name[] = "/tmp/pinchwell-keys-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            keyfile = name;
            std::ofstream(keyfile) << keys;
            close(fd);
            command += " --keys '" + keyfile + "'";
        }
    }
    ReplayRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    int status = pclose(pipe);
    // A tool ended by a signal gives -1, while one that returns -1 from main shows here as 255.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!keyfile.empty()) unlink(keyfile.c_str());

    std::istringstream in(text);
    std::string line;
    bool inloop = false;
    std::vector<std::string> current;
    while (std::getline(in, line)) {
        run.lines.push_back(line);
        if (!inloop) {
            if (line == "ClearBackBuffer") {
                inloop = true;
            } else {
                run.startup.push_back(line);
                continue;
            }
        }
        // These lines come after FlipScreen, when current is empty, so without this step they
        // would open the next frame.
        if (line.compare(0, 5, "ball ") == 0 && current.empty() && !run.frames.empty()) {
            run.frames.back().push_back(line);  // --balls: the state after that frame
            continue;
        }
        current.push_back(line);
        if (line == "FlipScreen") {
            run.frames.push_back(current);
            current.clear();
        }
    }
    run.shutdown = current;
    // with no frame at all the shutdown follows the start-up directly
    if (run.frames.empty() && !run.startup.empty() && run.startup.back() == "PlatformEnd") {
        run.startup.pop_back();
        run.shutdown.push_back("PlatformEnd");
    }
    return run;
}

bool CraneInFrame(const std::vector<std::string>& frame, int* x, int* y, int* picture) {
    for (const auto& l : frame) {
        int sx, sy, px, py, w, h, handle, t, m;
        // All nine fields must parse before w and h are read. The 128x480 size tells the crane
        // from the 640x480 cabinet, and a source x of 640 gives picture 640 / 128 = 5.
        if (std::sscanf(l.c_str(), "DrawImageRect %d %d %d %d %d %d %d %d %d", &sx, &sy, &px, &py,
                        &w, &h, &handle, &t, &m) == 9 &&
            w == 128 && h == 480) {
            *x = sx;
            *y = sy;
            *picture = px / 128;
            return true;
        }
    }
    return false;
}
