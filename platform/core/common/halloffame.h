// halloffame.h -- the hall of fame: the ten best games of the player, each
// with its score, three initials, the date and the demo of the game, so
// that every score in it can be watched again and proven by replaying it.
// The same on every system; the system keeps the table (system.h, section
// 8) and the entry proves the demos (platform/entry/proof.h).
//
// The rules, as arcade players expect them:
// - A game enters once its result has been shown, when its score is above
//   the tenth best (with fewer than ten, any score above 0). A score of 0
//   never enters.
// - Best first; of two equal scores the older stays first, so a new game
//   must beat the tenth, not equal it.
// - Only proven entries count: an entry whose demo does not replay to its
//   score (a table edited by hand, a demo of another version of the game)
//   is kept, marked, and never counted as a record; it takes no place.
// - The table remembers the last initials entered, offered first next time.
//
// The table's file (and the file --export writes, the same format), text,
// one record a line:
//
//   pinchwell hall of fame 1          the format and its version
//   last ABC                          the last initials entered
//   entry 65000 ABC 2027-01-03 8      score, initials, date, and the
//   pinchwell 0.8.1                   number of lines of its demo, which
//   data 49d7...                      follow it as they are
//   tick 123456
//   ...
//   end 16866 score 65000
//
// A file that is not one of these (another program's, a newer version's, a
// broken or cut one, one that cannot be read) is never trusted and never
// deleted: it is set aside under another name with one line saying so,
// the whole entries before its first fault are kept, and a new table
// begun.
//
// Never included by the game.
#ifndef PINCHWELL_CORE_HALLOFFAME_H
#define PINCHWELL_CORE_HALLOFFAME_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"

namespace pw::core {

constexpr int kTableSize = 10;
// The largest table read: ten demos at their own limit, and room; and the
// most entries read from one (the ten, and room for the unproven a hand
// may have added): a file is outside input, and each entry costs a proof.
constexpr std::uint64_t kTableSizeLimit = 12 * kDemoSizeLimit;
constexpr int kTableEntryLimit = 64;
// The longest game an entry's proof replays: four hours of play (under a
// second to replay; a game of three coins takes minutes).
constexpr long long kEntryFrameLimit = 4LL * 60 * 60 * 60;
// The letters of initials, in the order Move steps through them.
constexpr char kInitialLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.";

struct Entry {
    long long score = 0;
    std::string initials = "AAA";  // three of kInitialLetters
    std::string date;              // YYYY-MM-DD, when it was played
    std::string demo;              // the game's demo, whole
    // What its proof found: proven entries count; the others are marked,
    // with why.
    bool proven = false;
    std::string why;
};

struct Table {
    std::vector<Entry> entries;  // best first, the older first of equals
    std::string last;            // the last initials entered; empty: none
    // The entries that count, best first: at most kTableSize.
    std::vector<const Entry*> Counted() const;
    // The rank a score would take (1 to kTableSize), or 0 when it does not
    // enter.
    int RankOf(long long score) const;
};

// ---- the format -------------------------------------------------------------

// The table's text.
std::string TableText(const Table& table);

// What reading a table's text found.
struct TableRead {
    Table table;       // the whole entries read (proven or not yet: see Prove)
    bool ours = true;  // false: not a table of this format (nothing taken)
    // Empty when the text is a whole table; else what is wrong with it
    // ("line 57: ..."), the entries before the fault kept.
    std::string fault;
};
TableRead ReadTableText(const std::string& text);

// ---- proofs -------------------------------------------------------------------

// What replaying a demo came to.
struct Proof {
    bool ran = false;      // false: not replayed (no tick, or over a day of play)
    long long frames = 0;  // the frames it ran
    long long score = 0;   // its final score (0 unless the result was shown)
    bool over = false;     // the result was shown and the view is back
};

// Replays a demo to its end: the game run headless (the entry's, proof.h).
using Prover = Proof (*)(const Demo& demo);
void SetProver(Prover prover);
// The demo proved by the prover set (none: not replayed).
Proof ProveDemo(const Demo& demo);

// What the proof says of the demo's claim: empty when the demo ends as it
// claims (the same score, on the same frame), else why not, in words
// ("it claims score 12000; recorded with pinchwell 0.7.0, this is 0.8.1").
std::string Judge(const Demo& demo, const Proof& proof);

// The verdict as pinchwell --verify says it: "score S in F frames, as it
// claims", or with why not; 0 when it ends as it claims, else 1.
int Verdict(const Demo& demo, std::string* line);

// Proves every entry of the table that has not been proven yet in this run
// (a proof is kept by the demo's hash): an entry counts when its demo is a
// demo that claims the entry's score and replays to it with its result
// shown. Then puts the table in order and keeps the proven ten best and
// every unproven entry, each game once (the first entry of the same demo).
void ProveTable(Table* table);

// An entry for the game just played: its demo (DemoText), score, the date
// today and the initials offered first. Proven: it was just played here.
Entry EntryOfGame(const std::string& demo, long long score, const std::string& initials);

// ---- the table kept (system.h, section 8) -------------------------------------

// The table as kept now, proven. A table that is not one of ours, or cut,
// or that cannot be trusted, is set aside (one line on err) and what could
// be kept of it is kept. *place is where it lives; false when the system
// keeps no table at all (one line on err, once).
bool LoadTable(Table* table, std::string* place, std::FILE* err);

// Puts the entry in the kept table (the table as kept at that moment, by
// whichever copy of the program, under the system's lock), and sets last
// to its initials. When an entry with the same demo is there already, only
// its initials change. What the table became is in *table afterwards
// (a browser may keep it a moment later: *table is then the change as
// made here).
void KeepEntry(const Entry& entry, Table* table, std::FILE* err);

// --import: the proven entries of a table file (one --export wrote) taken
// into the kept table; the ones already there (the same demo) and the
// unproven are left out. One line on out says what was taken; false (one
// line on err) when the text is not a table.
bool ImportTable(const std::string& text, const std::string& name, Table* table, std::FILE* out,
                 std::FILE* err);

// --scores: the table as text for the player, one line an entry, the
// unproven marked, and where it is kept.
std::string ScoresText(const Table& table, const std::string& place);

// Forgets the proofs kept and what was said (tests).
void ForgetProofs();

}  // namespace pw::core

#endif
