// demo.h -- a game kept as its seed and its keys, and played again. The
// cabinet is exact: the whole of a game follows from the tick count that
// seeds it and the keys the game saw on each frame, so a demo is only that,
// as text, in the key-script format pinchwell-replay reads, with what it
// was played with before it and what it came to after it:
//
//   pinchwell 0.8.1      the program that recorded it
//   data 0f3c...         a hash of the pictures and sounds it had (DataHash)
//   tick 123456789       the tick count that seeded the game
//   130 F5               from frame 130 on, exactly these keys are held
//   134 -                from frame 134 on, none
//   2016 Escape          the end: the game ended at the top of frame 2016
//   end 2016 score 12000 what it came to: the frame it ended on, the score
//
// Frames count from 1, the first pass through the game's loop. Keys are
// Escape, Tab, Z, X and F5, comma-separated; "-" for none. Blank lines and
// lines starting with '#' are skipped. The "pinchwell" and "data" lines
// come before the tick, each at most once; demos recorded before them have
// neither, and play the same. The first line that holds Escape is the end;
// only the closing "end" line may follow it. A demo cut short (the program
// was killed, the display lost, the disk full) has no end line and ends
// after its last line's frame.
//
// A demo file is outside input: it is checked line by line as it is read,
// and refused at its first fault with one line saying where and what;
// nothing past that fault is looked at. Only its tail is forgiven: NUL
// bytes at the very end (a crash before the file's blocks were written)
// and a last line without its newline that is not a whole line (the disk
// filled as it was written) are left out, so a demo is read up to its last
// whole line whatever happened to its end.
//
// Shared by every platform (the common part), the recording one included.
// Never included by the game.
#ifndef PINCHWELL_CORE_DEMO_H
#define PINCHWELL_CORE_DEMO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game_keys.h"

namespace pw::core {

// The largest demo read or written: some 80000 changes of the keys, hours
// of play; and the longest line, far more than the longest a demo needs.
constexpr std::uint64_t kDemoSizeLimit = std::uint64_t{1} << 20;
constexpr std::size_t kDemoLineLimit = 256;
// The last frame a demo may name (a year and more at 60 frames a second).
constexpr long long kDemoFrameLimit = 2000000000;

struct DemoLine {
    long long frame;
    unsigned keys;
};

struct Demo {
    std::string version;  // the "pinchwell" line's version; empty: none
    std::string data;     // the "data" line's hash; empty: none
    bool hastick = false;
    unsigned int tick = 0;
    std::vector<DemoLine> lines;  // frames never decrease; the end line last
    bool ended = false;           // closed by its end line
    // The closing line: the frame the game ended on and its final score,
    // as the demo claims them (replaying it is the proof).
    bool claims = false;
    long long claimedend = 0;
    long long claimedscore = 0;
    // The frame at whose first servicing the game ends: the end line's,
    // else the one after the last line's (1 for a demo of no lines).
    long long EndFrame() const;
};

// The keys a demo's lines hold, frame by frame: each line's from its frame
// up to the next line's, none before the first. Asked for frames in
// increasing order it only moves on; asked for an earlier frame it looks
// again from the start. The lines are the caller's and must not change
// while it steps through them (a new set of lines, a new DemoSteps).
struct DemoSteps {
    std::size_t next = 0;  // the first line not yet in force
    unsigned held = 0;     // what the lines before it hold
    unsigned KeysAt(const std::vector<DemoLine>& lines, long long frame);
};

// Parses a demo (or a key script: the tick line is optional here). False at
// the first fault, with *why saying where and what ("line 3: ...").
bool ParseDemo(const char* text, std::size_t size, Demo* out, std::string* why);

// Reads the file at path (UTF-8) with the core's file reading (a FIFO, a
// folder or a file over kDemoSizeLimit is refused unread) and parses it.
// False with *why saying what is wrong, without the path.
bool ReadDemo(const char* path, Demo* out, std::string* why);

// "Tab,Z" for the keys, "-" for none.
std::string DemoKeyNames(unsigned keys);

// The program's version, as the "pinchwell" line gives it.
const char* ProgramVersion();

// A hash of the game's pictures and sounds as they are now in ./Data
// (every file the build found there, read whole; one missing or unreadable
// counts as such): the first 128 bits of a SHA-256, in hex. Read afresh
// each time until every file could be read, then kept.
std::string DataHash();

// The entry that knows the game's state says what the game scored so far
// (the result's score once it has been shown, else 0): the closing line
// says it. Without one the demo has no closing line.
void SetScoreReading(long long (*score)());
// What that says now (0 without it).
long long ScoreNow();

// ---- the demo of the running program --------------------------------------
// Every game is kept as its demo, in memory (DemoText), unless a demo is
// played: the browser's "Save this game" and "Share a link" take it from
// there. The entry (platform/entry) starts what the command line asks for
// before the first game.

// --record FILE: opens (or creates) FILE, refusing a folder, a device, a
// symbolic link, a file with other names (hard links) or one that is not
// the user's; it is emptied only once the game is seeded (the window open,
// the one copy the user runs), and gets the lines of that game as they
// come, and of that game only. A program that never starts its game leaves
// the file as it was.
// --play FILE [--fast]: reads and checks FILE; it must have its tick line.
// False with *why as for ReadDemo; nothing is then started.
bool StartRecording(const char* path, std::string* why);
bool StartPlaying(const char* path, bool fast, std::string* why);
// Plays a demo already parsed (a link's, in the browser).
bool StartPlayingDemo(const Demo& demo, bool fast, std::string* why);
// Takes a game up again where it was saved (a frontend's saved state): the
// demo plays as StartPlayingDemo plays it, but its frames before `from`
// run unseen, neither shown nor paced, as a fast demo's are, so that the
// game reaches frame `from` at once. With goeson, the game does not end at
// the demo's end: from the first servicing of its end frame it goes on by
// hand, recorded from the demo's start as if it had been played so all
// along (DemoText then holds the demo's lines and what followed). False
// with *why, as StartPlayingDemo.
bool ResumeDemo(const Demo& demo, long long from, bool goeson, std::string* why);

// The played demo's idle start (the sender standing at the cabinet before
// the first key) passes kDemoBriskSpeed times as fast, shown a frame in so
// many, up to kDemoIdleKept frames before its first key: the browser's
// shared links. Every frame is still run.
constexpr long long kDemoBriskSpeed = 8;
constexpr long long kDemoIdleKept = 60;
void PassIdleStartBriskly();

// Whether the game is being recorded (always, unless a demo plays), whether
// into a file as well, and whether a demo plays, as fast as it can.
bool DemoRecording();
bool DemoToFile();
bool DemoPlaying();
bool DemoFast();

// The seed: the core's GetTickCount returns GameTick(the system's clock). A
// recorded game writes the tick line with it, a played one gets the demo's
// tick instead.
unsigned int GameTick(unsigned int clock);

// The frame's servicing (frame.cpp) hands over, for the frame (counted
// from 1) whose servicing ends, what the game sees at that servicing (0 the
// loop top, where Escape is read; 1 the frame's own, where the crane's keys
// and the coin are read): a recorded game writes a line when that changes.
void DemoSeen(long long frame, int servicing, unsigned seen);
// What the played demo holds on frame (counted from 1).
unsigned DemoKeysAt(long long frame);

// Whether FlipScreen shows this frame (counted from 1) and keeps its pace:
// always, except in a fast demo, which shows only its last frame, in a
// resumed one before its frame `from`, and in the brisk idle start of a
// watched one.
bool DemoShowsFrame(long long frame);

// The game ended (PlatformEnd) before the first servicing of frame: a
// recorded game gets its end line and its closing line (and its file, if it
// had one, is closed: a file keeps one game), a fast demo prints the frames
// it ran and how fast on out. The next game is recorded in memory afresh.
void DemoGameEnded(long long frame, std::FILE* out);

// The demo of the game being played, closed at the frame now running as if
// the game ended there, or of the game that just ended, with its header and
// closing line; empty before a game has started and while a demo plays.
std::string DemoText();

// Everything forgotten, the file closed (for tests and the program's end).
void StopDemo();

}  // namespace pw::core

#endif
