// Runs pinchwell-replay and splits its log into frames, for the tests.
#ifndef PINCHWELL_REPLAY_SUPPORT_H
#define PINCHWELL_REPLAY_SUPPORT_H

#include <string>
#include <vector>

struct ReplayRun {
    int status = -1;                               // exit status of the tool
    std::vector<std::string> lines;                // the whole log
    std::vector<std::string> startup;              // lines before the first frame
    std::vector<std::vector<std::string>> frames;  // frames[0] is frame 1, up to its FlipScreen
    std::vector<std::string> shutdown;             // lines after the last FlipScreen

    // Frame n (from 1).
    const std::vector<std::string>& Frame(int n) const { return frames.at(n - 1); }
    bool FrameHas(int n, const std::string& line) const;
    // Frames (from 1) whose log holds the line, or a line starting with it.
    std::vector<int> FramesWith(const std::string& prefix) const;
};

// Runs the tool with the arguments (shell words, already quoted) and, when
// keys is not empty, with a key script holding exactly that text.
ReplayRun RunReplay(const std::string& args, const std::string& keys = "");

// The crane as drawn in a frame: x, screen y and picture number; false when
// the frame draws no crane.
bool CraneInFrame(const std::vector<std::string>& frame, int* x, int* y, int* picture);

#endif
