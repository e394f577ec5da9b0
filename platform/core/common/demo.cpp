// demo.cpp -- the demo format (demo.h): reading and checking it, and the
// demo the running program records or plays.
#include "demo.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "files.h"
#include "sha256.h"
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

namespace {

// A version as the "pinchwell" line gives it: letters, digits and . + - _.
bool IsVersion(const std::string& v) {
    if (v.empty() || v.size() > 32) return false;
    for (char c : v) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '.' || c == '+' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

bool IsHash(const std::string& h) {
    if (h.empty() || h.size() > 64) return false;
    for (char c : h) {
        if (!IsDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

// What has been read so far, line by line.
struct Reading {
    Demo demo;
    bool first = true;      // no tick and no keys yet
    long long endline = 0;  // the line of the keys' end (Escape)
    long long closeline = 0;
};

// One line's fields taken into r; the fault, when it is not a line of a
// demo here, and r untouched.
std::string TakeLine(const std::vector<std::string>& f, long long number, Reading* r) {
    Demo& d = r->demo;
    if (r->closeline != 0 || (r->endline != 0 && f[0] != "end"))
        return "after the end of the demo (line " +
               std::to_string(r->closeline != 0 ? r->closeline : r->endline) + ")";
    if (f[0] == "pinchwell" || f[0] == "data") {
        bool version = f[0] == "pinchwell";
        if (!r->first) return "the " + f[0] + " line belongs before the tick";
        if ((version ? d.version : d.data).empty() == false) return "a second " + f[0] + " line";
        if (f.size() != 2 || !(version ? IsVersion(f[1]) : IsHash(f[1])))
            return version ? "expected \"pinchwell VERSION\"" : "expected \"data HASH\"";
        (version ? d.version : d.data) = f[1];
        return {};
    }
    if (f[0] == "end") {
        long long frame = 0, score = 0;
        if (r->endline == 0) return "the end line belongs after the keys' end";
        if (f.size() != 4 || f[2] != "score" || !ReadWhole(f[1], kDemoFrameLimit, &frame) ||
            !ReadWhole(f[3], 999999999999LL, &score))
            return "expected \"end FRAME score SCORE\"";
        d.claims = true;
        d.claimedend = frame;
        d.claimedscore = score;
        r->closeline = number;
        return {};
    }
    if (f[0] == "tick") {
        long long tick = 0;
        if (!r->first) return "the tick belongs on the first line";
        if (f.size() != 2 || !ReadWhole(f[1], 4294967295LL, &tick))
            return "expected \"tick T\", T from 0 to 4294967295";
        d.hastick = true;
        d.tick = static_cast<unsigned int>(tick);
        r->first = false;
        return {};
    }
    if (f.size() != 2) return "expected \"FRAME KEYS\"";
    long long frame = 0;
    if (f[0][0] == '-' && f[0].size() > 1) return "frame " + f[0] + " is negative";
    if (!ReadWhole(f[0], kDemoFrameLimit, &frame)) return "expected \"FRAME KEYS\"";
    if (frame < 1) return "frames count from 1";
    if (!d.lines.empty() && frame < d.lines.back().frame)
        return "frame " + std::to_string(frame) + " comes after frame " +
               std::to_string(d.lines.back().frame);
    unsigned keys = 0;
    std::string bad;
    if (!ReadKeys(f[1], &keys, &bad)) return bad;
    r->first = false;
    d.lines.push_back({frame, keys});
    if (keys & kDemoEscape) {
        d.ended = true;
        r->endline = number;
    }
    return {};
}

}  // namespace

bool ParseDemo(const char* text, std::size_t size, Demo* out, std::string* why) {
    *out = Demo{};
    // NULs at the very end are blocks a crash left unwritten
    while (size > 0 && text[size - 1] == '\0') --size;
    if (size == 0) {
        *why = "empty, not a demo";
        return false;
    }
    Reading r;
    std::size_t pos = 0;
    for (long long number = 1; pos < size; ++number) {
        const char* start = text + pos;
        const void* nl = std::memchr(start, '\n', size - pos);
        std::size_t length = nl != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(nl) - start)
                                 : size - pos;
        pos += length + (nl != nullptr ? 1 : 0);
        // the last line, cut short as it was written: the demo is what came
        // before it
        bool cut = nl == nullptr;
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
        std::string bad = TakeLine(f, number, &r);
        if (bad.empty()) continue;
        if (cut) break;
        return fault(bad);
    }
    *out = std::move(r.demo);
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

// ---- what a demo was played with ------------------------------------------------

// The files the build found in Data/ (made by CMake: data_files.cpp).
extern const char* const kDataFiles[];
extern const std::size_t kDataFileCount;

const char* ProgramVersion() { return PW_VERSION; }

std::string DataHash() {
    static std::string kept;
    if (!kept.empty()) return kept;
    // one line a file, "name<TAB>its own hash" or "name<TAB>-", in the
    // build's order (sorted by name)
    Sha256 all;
    bool whole = true;
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < kDataFileCount; ++i) {
        std::string path = std::string("./Data/") + kDataFiles[i];
        std::string why;
        std::string line = std::string(kDataFiles[i]) + "\t";
        if (ReadWholeFile(path.c_str(), kFileSizeLimit, &bytes, &why) == ReadResult::kRead) {
            Sha256 one;
            one.Add(bytes.data(), bytes.size());
            line += one.Hex();
        } else {
            line += "-";
            whole = false;
        }
        all.Add(line + "\n");
    }
    std::string hash = all.Hex(16);
    if (whole) kept = hash;
    return hash;
}

namespace {
long long (*scorereading)() = nullptr;
}

void SetScoreReading(long long (*score)()) { scorereading = score; }

long long ScoreNow() { return scorereading != nullptr ? scorereading() : 0; }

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
    bool untouched = false;   // the file is as it was found: not yet emptied
    std::uint64_t whole = 0;  // the file's bytes up to its last whole line
    std::string header;       // the "pinchwell" and "data" lines
    std::string text;         // the game's demo from its tick line on
    std::uint64_t written = 0;
    bool full = false;    // the demo reached its end: nothing more is written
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

std::string Header() {
    return std::string("pinchwell ") + ProgramVersion() + "\ndata " + DataHash() + "\n";
}

// A line into the file, which is unbuffered: it is on the disk's way as
// soon as this returns, so that whatever ends the program leaves a demo
// that plays up to here. A file that cannot be written is cut back to its
// last whole line, said once and closed; the game goes on, still kept in
// memory.
void ToFile(const char* line) {
    if (session.file == nullptr) return;
    std::size_t n = std::strlen(line);
    if (std::fwrite(line, 1, n, session.file) == n) {
        session.whole += n;
        return;
    }
    std::string why = std::strerror(errno);
    std::string cut;
    CutFile(session.file, session.whole, &cut);
    SayOnce(session.path.c_str(), "cannot be written: " + why +
                                      "; the demo keeps the game up to frame " +
                                      std::to_string(session.frame));
    CloseFile();
}

// One line of the recorded demo: into memory, and into the file.
void Write(const char* line) {
    session.written += std::strlen(line);
    session.text += line;
    ToFile(line);
}

void WriteKeys(long long frame, unsigned keys) {
    char line[64];
    std::snprintf(line, sizeof line, "%lld %s\n", frame, DemoKeyNames(keys).c_str());
    Write(line);
}

// The keys' end on frame and the closing line: what the game came to there.
void WriteEnd(long long frame) {
    WriteKeys(frame, kDemoEscape);
    if (scorereading != nullptr) {
        char line[96];
        std::snprintf(line, sizeof line, "end %lld score %lld\n", frame, scorereading());
        Write(line);
    }
    session.full = true;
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
    session.header.clear();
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
    // unbuffered: a line that fails leaves nothing waiting to be written
    // after the file has been cut back
    std::setvbuf(file, nullptr, _IONBF, 0);
    session.file = file;
    session.path = path;
    session.untouched = true;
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
    session.header.clear();
    if (session.file != nullptr) {
        // The game is about to start, its window open: only now is the
        // file the player named emptied for it.
        std::string why;
        if (session.untouched && !CutFile(session.file, 0, &why)) {
            SayOnce(session.path.c_str(), why + "; this game is not recorded");
            CloseFile();
        }
        session.untouched = false;
        session.whole = 0;
        session.header = Header();
        ToFile(session.header.c_str());
    }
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
    if (session.written + 256 > kDemoSizeLimit) {
        if (session.file != nullptr) {
            SayOnce(session.path.c_str(), "the demo is full at frame " + std::to_string(frame) +
                                              "; the rest of this game is not recorded");
        }
        WriteEnd(frame);
        CloseFile();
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
        if (!session.full) WriteEnd(frame);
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
    if (!session.begun && session.text.empty()) return {};
    if (session.begun && session.mode != Mode::kRecord) return {};
    if (session.header.empty()) session.header = Header();
    // the game that just ended is closed already; the one being played is
    // closed at the frame now running
    if (!session.begun || session.full) return session.header + session.text;
    long long frame = session.frame + 1;
    std::string text = session.header + session.text + std::to_string(frame) + " Escape\n";
    if (scorereading != nullptr)
        text += "end " + std::to_string(frame) + " score " + std::to_string(scorereading()) + "\n";
    return text;
}

void StopDemo() {
    CloseFile();
    session = Session{};
}

}  // namespace pw::core
