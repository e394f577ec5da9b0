// demo.cpp -- the demo format (demo.h): reading and checking it, and the
// demo the running program records or plays.
#include "demo.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "files.h"
#include "system.h"

namespace pw::core {
namespace {

unsigned KeyBit(const char* name, std::size_t length) {
    for (const GameKey& k : kGameKeys) {
        if (std::strlen(k.name) == length && std::memcmp(k.name, name, length) == 0) return k.bit;
    }
    return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number of digits only, at most limit; false for anything else.
bool ReadWhole(const std::string& text, long long limit, long long* out) {
    if (text.empty() || text.size() > 12) return false;
    long long v = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        v = v * 10 + (c - '0');
    }
    if (v > limit) return false;
    *out = v;
    return true;
}

// The line's fields, split at spaces and tabs.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t start = line.find_first_not_of(" \t", pos);
        if (start == std::string::npos) break;
        std::size_t end = line.find_first_of(" \t", start);
        if (end == std::string::npos) end = line.size();
        out.push_back(line.substr(start, end - start));
        pos = end;
    }
    return out;
}

// "Z,X" into bits; false with *why for an unknown name.
bool ReadKeys(const std::string& text, unsigned* keys, std::string* why) {
    *keys = 0;
    if (text == "-") return true;
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma = text.find(',', pos);
        std::size_t end = comma == std::string::npos ? text.size() : comma;
        unsigned bit = KeyBit(text.data() + pos, end - pos);
        if (bit == 0) {
            *why = "unknown key \"" + text.substr(pos, end - pos) + "\"";
            return false;
        }
        *keys |= bit;
        if (comma == std::string::npos) return true;
        pos = comma + 1;
    }
}

// What a line must be made of: printable ASCII and tabs.
bool IsText(const std::string& line) {
    for (char c : line) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u >= 0x7f) return false;
    }
    return true;
}

}  // namespace

long long Demo::EndFrame() const {
    if (lines.empty()) return 1;
    if (ended) return lines.back().frame;
    return lines.back().frame + 1;
}

unsigned DemoSteps::KeysAt(const std::vector<DemoLine>& lines, long long frame) {
    if (next > 0 && lines[next - 1].frame > frame) *this = DemoSteps{};
    while (next < lines.size() && lines[next].frame <= frame) held = lines[next++].keys;
    return held;
}

std::string DemoKeyNames(unsigned keys) {
    std::string names;
    for (const GameKey& k : kGameKeys) {
        if ((keys & k.bit) == 0) continue;
        if (!names.empty()) names += ',';
        names += k.name;
    }
    return names.empty() ? "-" : names;
}

bool ParseDemo(const char* text, std::size_t size, Demo* out, std::string* why) {
    *out = Demo{};
    if (size == 0) {
        *why = "empty, not a demo";
        return false;
    }
    bool first = true;  // no line but blank ones and comments yet
    long long endline = 0;
    std::size_t pos = 0;
    for (long long number = 1; pos < size; ++number) {
        const char* start = text + pos;
        const void* nl = std::memchr(start, '\n', size - pos);
        std::size_t length = nl != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(nl) - start)
                                 : size - pos;
        pos += length + (nl != nullptr ? 1 : 0);
        auto fault = [&](const std::string& what) {
            *why = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (length > kDemoLineLimit)
            return fault("longer than " + std::to_string(kDemoLineLimit) +
                         " characters, not a demo");
        std::string line(start, length);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!IsText(line)) return fault("not text, not a demo");
        std::vector<std::string> f = Fields(line);
        if (f.empty() || f[0][0] == '#') continue;
        if (endline != 0)
            return fault("after the end of the demo (line " + std::to_string(endline) + ")");
        if (f[0] == "tick") {
            long long tick = 0;
            if (!first) return fault("the tick belongs on the first line");
            if (f.size() != 2 || !ReadWhole(f[1], 4294967295LL, &tick))
                return fault("expected \"tick T\", T from 0 to 4294967295");
            out->hastick = true;
            out->tick = static_cast<unsigned int>(tick);
            first = false;
            continue;
        }
        first = false;
        if (f.size() != 2) return fault("expected \"FRAME KEYS\"");
        long long frame = 0;
        if (f[0][0] == '-' && f[0].size() > 1) return fault("frame " + f[0] + " is negative");
        if (!ReadWhole(f[0], kDemoFrameLimit, &frame)) return fault("expected \"FRAME KEYS\"");
        if (frame < 1) return fault("frames count from 1");
        if (!out->lines.empty() && frame < out->lines.back().frame)
            return fault("frame " + std::to_string(frame) + " comes after frame " +
                         std::to_string(out->lines.back().frame));
        unsigned keys = 0;
        std::string bad;
        if (!ReadKeys(f[1], &keys, &bad)) return fault(bad);
        out->lines.push_back({frame, keys});
        if (keys & kDemoEscape) {
            out->ended = true;
            endline = number;
        }
    }
    return true;
}

bool ReadDemo(const char* path, Demo* out, std::string* why) {
    std::vector<unsigned char> bytes;
    switch (ReadWholeFile(path, kDemoSizeLimit, &bytes, why)) {
    case ReadResult::kRead: break;
    case ReadResult::kNoFolder:
        *why = "no such file (there is no folder " + *why + ")";
        return false;
    default:
        // the size limit is a demo's, not the pictures'
        if (why->rfind("larger than", 0) == 0) {
            *why = "larger than the " + std::to_string(kDemoSizeLimit >> 20) +
                   " MiB a demo may have, not a demo";
        }
        return false;
    }
    return ParseDemo(reinterpret_cast<const char*>(bytes.data()), bytes.size(), out, why);
}

// ---- the running program's demo ----------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// Every game is recorded in memory (DemoText) unless a demo plays; a file
// asked for on the command line gets the same lines as they come, for one
// game.
enum class Mode { kRecord, kPlay };

struct Session {
    Mode mode = Mode::kRecord;
    bool begun = false;  // the game has been seeded
    std::string path;    // the file recorded to
    std::FILE* file = nullptr;
    std::string text;  // the game's demo
    std::uint64_t written = 0;
    bool full = false;    // the demo reached its limit: nothing more is written
    unsigned last = 0;    // the keys of the last line written
    long long frame = 0;  // the last frame serviced
    Demo demo;            // the one played
    DemoSteps steps;      // through its lines
    bool fast = false;
    long long from = 1;   // the first frame shown (ResumeDemo)
    bool goeson = false;  // by hand from the demo's end on (ResumeDemo)
    long long brisk = 0;  // the idle frames before this one pass briskly
    Clock::time_point started{};
};
Session session;

void CloseFile() {
    if (session.file != nullptr) std::fclose(session.file);
    session.file = nullptr;
}

// One line of the recorded demo: into memory, and into the file, flushed at
// once so that whatever ends the program leaves a demo that plays up to
// here. A file that cannot be written is said once and closed; the game
// goes on, still kept in memory.
void Write(const char* line) {
    session.written += std::strlen(line);
    session.text += line;
    if (session.file == nullptr) return;
    if (std::fputs(line, session.file) < 0 || std::fflush(session.file) != 0) {
        SayOnce(session.path.c_str(), std::string("cannot be written: ") + std::strerror(errno) +
                                          "; the rest of this game is not recorded");
        CloseFile();
    }
}

void WriteKeys(long long frame, unsigned keys) {
    char line[64];
    std::snprintf(line, sizeof line, "%lld %s\n", frame, DemoKeyNames(keys).c_str());
    Write(line);
}

// Back to recording in memory, for the next game.
void RecordNext() {
    session.mode = Mode::kRecord;
    session.begun = false;
    session.demo = Demo{};
    session.steps = DemoSteps{};
    session.fast = false;
    session.from = 1;
    session.goeson = false;
}

// A fresh recording in memory, opened by the game's tick line.
void BeginText(unsigned int tick) {
    session.text.clear();
    session.text.reserve(16384);
    session.written = 0;
    session.full = false;
    session.last = 0;
    session.frame = 0;
    char line[32];
    std::snprintf(line, sizeof line, "tick %u\n", tick);
    Write(line);
}

// A resumed demo has reached its end: the game goes on by hand, its record
// opened with the demo's own lines, so that it reads as one game played
// from the start.
void GoOnByHand() {
    const Demo demo = std::move(session.demo);
    RecordNext();
    session.begun = true;
    BeginText(demo.tick);
    for (const DemoLine& line : demo.lines) {
        if (line.keys & kDemoEscape) break;
        WriteKeys(line.frame, line.keys);
        session.last = line.keys;
    }
}

}  // namespace

bool StartRecording(const char* path, std::string* why) {
    StopDemo();
    std::FILE* file = OpenToWrite(path, why);
    if (file == nullptr) return false;
    session.file = file;
    session.path = path;
    return true;
}

bool StartPlayingDemo(const Demo& demo, bool fast, std::string* why) {
    StopDemo();
    if (!demo.hastick) {
        *why = "no tick line first, not a demo";
        return false;
    }
    session.mode = Mode::kPlay;
    session.demo = demo;
    session.fast = fast;
    return true;
}

bool ResumeDemo(const Demo& demo, long long from, bool goeson, std::string* why) {
    if (!StartPlayingDemo(demo, false, why)) return false;
    session.from = from;
    session.goeson = goeson;
    return true;
}

void PassIdleStartBriskly() {
    if (session.mode != Mode::kPlay) return;
    for (const DemoLine& line : session.demo.lines) {
        if (line.keys == 0) continue;
        session.brisk = line.frame - kDemoIdleKept;
        return;
    }
}

bool StartPlaying(const char* path, bool fast, std::string* why) {
    Demo demo;
    if (!ReadDemo(path, &demo, why)) return false;
    return StartPlayingDemo(demo, fast, why);
}

bool DemoRecording() { return session.mode == Mode::kRecord; }
bool DemoToFile() { return session.file != nullptr; }
bool DemoPlaying() { return session.mode == Mode::kPlay; }
bool DemoFast() { return session.mode == Mode::kPlay && session.fast; }

unsigned int GameTick(unsigned int clock) {
    if (session.begun) return clock;
    session.begun = true;
    if (session.mode == Mode::kPlay) return session.demo.tick;
    // room for the lines of any game played by hand, made once a game
    BeginText(clock);
    return clock;
}

void DemoSeen(long long frame, int servicing, unsigned seen) {
    if (!session.begun) return;
    if (frame == 1 && servicing == 0) session.started = Clock::now();
    if (session.goeson && frame >= session.demo.EndFrame()) GoOnByHand();
    session.frame = frame;
    // Escape is read only at the loop top, where it ends the game: it is
    // the end line's. Everything else is read after the frame's own.
    if (servicing != 1 || !DemoRecording() || session.full) return;
    unsigned keys = seen & ~kDemoEscape;
    if (keys == session.last) return;
    // A demo full to its limit ends here, so that it still plays.
    if (session.written + 64 > kDemoSizeLimit) {
        if (session.file != nullptr) {
            SayOnce(session.path.c_str(), "the demo is full at frame " + std::to_string(frame) +
                                              "; the rest of this game is not recorded");
        }
        WriteKeys(frame, kDemoEscape);
        CloseFile();
        session.full = true;
        return;
    }
    session.last = keys;
    WriteKeys(frame, keys);
}

unsigned DemoKeysAt(long long frame) {
    if (session.mode != Mode::kPlay) return 0;
    unsigned keys = session.steps.KeysAt(session.demo.lines, frame);
    if (frame >= session.demo.EndFrame()) return keys | kDemoEscape;
    return keys;
}

bool DemoShowsFrame(long long frame) {
    if (session.mode != Mode::kPlay) return true;
    if (session.fast) return frame + 1 >= session.demo.EndFrame();
    return frame >= session.from && (frame >= session.brisk || frame % kDemoBriskSpeed == 0);
}

void DemoGameEnded(long long frame, std::FILE* out) {
    if (!session.begun) return;
    if (session.mode == Mode::kRecord) {
        if (!session.full) WriteKeys(frame, kDemoEscape);
        session.full = true;
        // a file keeps one game
        CloseFile();
    } else if (session.fast && out != nullptr) {
        double seconds = std::chrono::duration<double>(Clock::now() - session.started).count();
        long long frames = frame - 1;
        std::fprintf(out, "%lld frames in %.3f s: %.0f frames per second\n", frames, seconds,
                     seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
        std::fflush(out);
    }
    RecordNext();
}

std::string DemoText() {
    // the game that just ended is closed already; the one being played is
    // closed at the frame now running
    if (!session.begun || session.full) return session.text;
    if (session.mode != Mode::kRecord) return {};
    char line[64];
    std::snprintf(line, sizeof line, "%lld Escape\n", session.frame + 1);
    return session.text + line;
}

void StopDemo() {
    CloseFile();
    session = Session{};
}

}  // namespace pw::core
