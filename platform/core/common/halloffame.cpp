// halloffame.cpp -- the hall of fame (halloffame.h): its file, its rules,
// the proofs of its entries, and the changes made to the kept table.
#include "halloffame.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "files.h"
#include "sha256.h"
#include "system.h"

namespace pw::core {
namespace {

// Keeps the table of best games as text and decides which of its entries count by replaying their
// demos. Text goes through ReadTableText, then ProveTable, which marks the entries, orders them
// and trims them; TableText writes the result back. Changes run as KeptChange objects: Apply
// rebuilds the table from the bytes found and alters it, then Done reports and hands the result to
// the caller's table. The proofs made so far and the prover are shared by the whole run, so
// SetProver has to come before the first table is proved.
constexpr char kMagic[] = "pinchwell hall of fame";
constexpr int kFormat = 1;
// A demo of kDemoSizeLimit bytes has no more lines than this.
constexpr long long kDemoLinesLimit = static_cast<long long>(kDemoSizeLimit / 2);

// Null until SetProver is called. ProveDemo then returns an empty Proof whose ran is false, and
// Prove remembers that outcome, so an entry proved too early stays unproven until ForgetProofs.
Prover prover = nullptr;

// The proofs made in this run, by the entry's hash: proven, or why not.
struct Known {
    std::string hash;
    // Failures are remembered as well as successes, so a demo that did not prove is not replayed a
    // second time.
    bool proven;
    std::string why;
};
// One list for the whole run, created on first use. Prove and EntryOfGame add to it after
// searching it for the hash, which keeps the hashes unique.
std::vector<Known>& Proofs() {
    static std::vector<Known> known;
    return known;
}

// The score is part of the key, so the same demo under an edited score gets a proof of its own.
// The newline keeps the two parts apart: score 12 with a demo starting "3" must not hash like
// score 123.
std::string HashOf(long long score, const std::string& demo) {
    return Sha256Hex(std::to_string(score) + "\n" + demo);
}

bool IsInitials(const std::string& s) {
    if (s.size() != 3) return false;
    for (char c : s) {
        // strchr also finds the terminating zero of kInitialLetters, so a zero byte in the string
        // would pass as a letter without the first test.
        if (c == '\0' || std::strchr(kInitialLetters, c) == nullptr) return false;
    }
    return true;
}

// Checks the shape only, four digits, two and two with dashes between: 2027-99-99 passes. The
// fixed length and the lack of spaces keep the date a single word in the table's text.
bool IsDate(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
    }
    return true;
}

bool ReadNumber(const std::string& s, long long limit, long long* out) {
    // Twelve digits at most cannot overflow a long long, so the limit can be checked after the
    // loop. The length counts leading zeros too, and a sign is refused as a non-digit.
    if (s.empty() || s.size() > 12) return false;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // On every failure *out is left as it was.
    if (v > limit) return false;
    *out = v;
    return true;
}

// Runs of spaces count as one separator, and an empty or blank line gives no words, so callers
// test the size before indexing. A tab does not separate; it stays inside its word.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        std::size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        out.push_back(line.substr(start, end - start));
        pos = end;
    }
    return out;
}

bool IsText(const std::string& line) {
    for (char c : line) {
        // Where char is signed, bytes from 0x80 up would be negative and slip past the upper
        // bound; as unsigned they are refused. A carriage return is refused too.
        unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u >= 0x7f) return false;
    }
    return true;
}

// Counts newlines, so a last line without one is not counted. TableText adds the missing newline
// before it asks.
long long LinesOf(const std::string& demo) {
    return static_cast<long long>(std::count(demo.begin(), demo.end(), '\n'));
}

std::string Today() {
    std::time_t now = std::time(nullptr);
    const std::tm* t = std::localtime(&now);
    if (t == nullptr) return "1970-01-01";
    char day[48];
    // The remainders bound each field to a known width, so the text is the ten characters IsDate
    // accepts. The date is the local one.
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", (t->tm_year + 1900) % 10000,
                  (t->tm_mon + 1) % 100, t->tm_mday % 100);
    return day;
}

// Best first; the older (earlier in the table) first of equals.
void Order(Table* table) {
    // a few entries: an insertion sort, stable
    std::vector<Entry>& e = table->entries;
    for (std::size_t i = 1; i < e.size(); ++i) {
        // The strict comparison stops at an equal score, which is what keeps the older first:
        // adding 700 after 900, 700, 500 swaps it past 500 only and leaves it third.
        for (std::size_t j = i; j > 0 && e[j - 1].score < e[j].score; --j)
            std::swap(e[j - 1], e[j]);
    }
}

// The proven ten best and every unproven entry stay, each game once (the
// first of the same demo).
void Trim(Table* table) {
    // Expects the entries in order already, since the first ten proven ones met are those kept.
    // ProveTable calls Order just before.
    int proven = 0;
    std::vector<Entry> kept;
    for (Entry& e : table->entries) {
        bool again = false;
        for (const Entry& k : kept) again = again || k.demo == e.demo;
        // The order of the tests matters: a repeated demo is dropped before the counter moves, so
        // it uses up no place, and an unproven entry never moves the counter. The eleventh proven
        // entry is the first dropped for want of room.
        if (again || (e.proven && ++proven > kTableSize)) continue;
        kept.push_back(std::move(e));
    }
    table->entries = std::move(kept);
}

// Sets proven and why from a remembered proof if there is one, else by working down the chain
// below. The first test that fails gives the reason, and the replay comes after every test that
// needs only the parsed demo.
void Prove(Entry* e) {
    std::string hash = HashOf(e->score, e->demo);
    for (const Known& k : Proofs()) {
        if (k.hash == hash) {
            e->proven = k.proven;
            e->why = k.why;
            return;
        }
    }
    Demo demo;
    std::string why;
    Proof proof;
    if (!ParseDemo(e->demo.data(), e->demo.size(), &demo, &why)) {
        why = "its demo is not a demo (" + why + ")";
    } else if (!demo.hastick) {
        why = "its demo has no tick, not a demo";
    } else if (!demo.claims) {
        why = "its demo claims no score";
    } else if (demo.claimedscore != e->score) {
        why = "its demo claims score " + std::to_string(demo.claimedscore);
    } else if (demo.EndFrame() > kEntryFrameLimit) {
        why = "its game is longer than four hours of play, and was not replayed";
    } else if (!(proof = ProveDemo(demo)).ran) {
        why = "its demo could not be replayed";
    } else if (!proof.over) {
        why = "its game had not shown its result when its demo ends";
    } else if (proof.score != e->score) {
        why = "its demo replays to score " + std::to_string(proof.score);
    }
    // No reason found is what makes an entry proven, so each failing branch has to leave why
    // non-empty.
    e->proven = why.empty();
    e->why = why;
    Proofs().push_back({hash, e->proven, e->why});
}

// What the kept table is, from what the system found, and what to say
// when it must be set aside.
struct Found {
    Table table;
    bool usable = true;     // false: the place can hold no table
    bool setaside = false;  // what is there is not to be trusted
    std::string said;       // the line's reason, when set aside or unusable
};

// A missing file is not an error: it gives an empty, usable table with nothing to set aside. A
// file with the right heading but a later fault is set aside too, yet its entries before the fault
// come back in the table.
Found FromKept(ReadResult result, const std::vector<unsigned char>& bytes, const std::string& why) {
    Found f;
    switch (result) {
    case ReadResult::kMissing: break;
    case ReadResult::kNoFolder:
        f.usable = false;
        f.said = why;
        break;
    case ReadResult::kBroken:
        f.setaside = true;
        f.said = why;
        break;
    case ReadResult::kRead: {
        TableRead r = ReadTableText(std::string(bytes.begin(), bytes.end()));
        f.table = std::move(r.table);
        f.setaside = !r.ours || !r.fault.empty();
        if (!r.ours) {
            f.said = r.fault;
        } else if (!r.fault.empty()) {
            std::size_t n = f.table.entries.size();
            f.said = r.fault + "; " +
                     (n == 0 ? std::string("no whole entry before it")
                             : "its " + std::to_string(n) + " whole entr" + (n == 1 ? "y" : "ies") +
                                   " kept");
        }
        break;
    }
    }
    // The text carries no proof results, so the entries just read are unproven until this call.
    ProveTable(&f.table);
    return f;
}

// True on the first call of the run and false after that, so asking uses up the one message.
// Callers test it last, once they are otherwise sure to print.
bool SaidNotKept() {
    static bool said = false;
    bool first = !said;
    said = true;
    return first;
}

// A change to the kept table: what is kept now, taken as Found, changed by
// Change(), kept again; *into (a table that outlives the change: a browser
// may make it later) gets what the table became.
class TableChange : public KeptChange {
public:
    TableChange(std::string place, std::FILE* err, Table* into)
        : place_(std::move(place)), err_(err), into_(into) {}
    std::uint64_t Limit() const override { return kTableSizeLimit; }
    bool Apply(ReadResult found, const std::vector<unsigned char>& bytes, const std::string& why,
               std::string* out, bool* setaside) override {
        Found f = FromKept(found, bytes, why);
        // Stored before the early return, because Done needs the reason when the place is
        // unusable.
        said_ = f.said;
        if (!f.usable) return false;
        *setaside = f.setaside;
        Change(&f.table);
        // Proves again after the change, since an added entry may be out of order, a duplicate or
        // one too many. Entries already proved come from the remembered proofs, without a replay.
        ProveTable(&f.table);
        // Runs on the trimmed table and before the move that empties f.table, so a derived class
        // sees what really stayed.
        After(f.table);
        result_ = std::move(f.table);
        applied_ = true;
        *out = TableText(result_);
        return true;
    }
    void Done(bool kept, const std::string& aside, const std::string& why) override {
        // The caller's table gets the changed table even when it could not be kept, so the player
        // still sees the game in this run.
        if (into_ != nullptr && applied_) *into_ = result_;
        if (err_ != nullptr) {
            // Three different outcomes: the old file was set aside, no table could be made (said
            // once a run), or the table was made but not kept (said each time).
            if (!aside.empty()) {
                std::fprintf(err_, "pinchwell: %s: %s; set aside as %s%s\n", place_.c_str(),
                             said_.c_str(), aside.c_str(),
                             kept ? ", and the table begun again" : "");
            } else if (!applied_ && SaidNotKept()) {
                std::fprintf(err_, "pinchwell: %s: %s; the hall of fame is not kept\n",
                             place_.c_str(), (said_.empty() ? why : said_).c_str());
            } else if (applied_ && !kept) {
                std::fprintf(err_, "pinchwell: %s: %s; the hall of fame stays as it was\n",
                             place_.c_str(), why.c_str());
            }
            std::fflush(err_);
        }
        // Derived classes hear true only when the change was made and also kept, so ImportChange
        // reports nothing for a table that was lost.
        Kept(kept && applied_);
    }

protected:
    // The change itself, to the table as kept now; then what it came to,
    // once the table is in order; and whether it was kept.
    virtual void Change(Table*) {}
    virtual void After(const Table&) {}
    virtual void Kept(bool) {}

private:
    std::string place_;
    std::FILE* err_;
    // May be null. Otherwise it is written in Done, possibly after the call that started the
    // change has returned.
    Table* into_;
    std::string said_;
    Table result_;
    // Tells Done whether result_ holds a table; it stays false when Apply stopped at an unusable
    // place.
    bool applied_ = false;
};

// The entry put in the table, or only its initials changed when it is
// there already.
void PutEntry(const Entry& entry, Table* t) {
    // The last initials are set even when the entry is already there, so entering a game again
    // still updates what is offered next time.
    t->last = entry.initials;
    for (Entry& e : t->entries) {
        if (e.demo == entry.demo && e.score == entry.score) {
            e.initials = entry.initials;
            return;
        }
    }
    t->entries.push_back(entry);
    Order(t);
}

// Falls back to the reason when there is no place, so the messages built from place_ still have
// something to show.
std::string Place() {
    std::string why;
    std::string place = KeptPlace(&why);
    return place.empty() ? why : place;
}

}  // namespace

// The pointers lead into entries and are good only until that vector changes. Takes the first
// proven ones as they stand, so the table must be in order.
std::vector<const Entry*> Table::Counted() const {
    std::vector<const Entry*> out;
    for (const Entry& e : entries) {
        if (e.proven && static_cast<int>(out.size()) < kTableSize) out.push_back(&e);
    }
    return out;
}

int Table::RankOf(long long score) const {
    if (score <= 0) return 0;
    int rank = 1;
    // Equal scores count as ahead. With 900, 700, 700 counted, a new 700 gets rank 4; with ten
    // counted, equalling the tenth gives 11, which becomes 0.
    for (const Entry* e : Counted()) rank += e->score >= score ? 1 : 0;
    return rank <= kTableSize ? rank : 0;
}

// Writes what ReadTableText reads back. The proof's result is left out on purpose of the format: a
// reader has to prove the entries itself.
std::string TableText(const Table& table) {
    std::string text = std::string(kMagic) + " " + std::to_string(kFormat) + "\n";
    if (!table.last.empty()) text += "last " + table.last + "\n";
    for (const Entry& e : table.entries) {
        std::string demo = e.demo;
        // The line count in the heading must match the lines that follow, and the next entry must
        // start on its own line, so the demo has to end in a newline before it is counted.
        if (!demo.empty() && demo.back() != '\n') demo += '\n';
        text += "entry " + std::to_string(e.score) + " " + e.initials + " " + e.date + " " +
                std::to_string(LinesOf(demo)) + "\n" + demo;
    }
    return text;
}

TableRead ReadTableText(const std::string& text) {
    TableRead r;
    std::size_t pos = 0;
    long long number = 0;
    // Hands over the text up to the next newline and moves pos past it. An unfinished last line is
    // still stored in *line, but the result is false so that the caller can treat it as cut.
    auto next = [&](std::string* line) {
        if (pos >= text.size()) return false;
        std::size_t nl = text.find('\n', pos);
        bool whole = nl != std::string::npos;
        *line = text.substr(pos, (whole ? nl : text.size()) - pos);
        pos = whole ? nl + 1 : text.size();
        ++number;
        return whole;  // a last line without its newline is cut
    };
    // Returns a copy of r as it stands, with the entries read so far and ours still true; that is
    // how the whole entries before a fault survive.
    auto fault = [&](const std::string& what) {
        r.fault = "line " + std::to_string(number) + ": " + what;
        return r;
    };
    std::string line;
    bool whole = next(&line);
    std::vector<std::string> w = Words(line);
    // The heading is the four words of kMagic and the format number, so five in all. The size test
    // comes first because the others index into w.
    if (w.size() != 5 || w[0] + " " + w[1] + " " + w[2] + " " + w[3] != kMagic || !whole) {
        r.ours = false;
        r.fault = "not a hall of fame of Pinchwell's";
        return r;
    }
    long long format = 0;
    if (!ReadNumber(w[4], 999999, &format) || format != kFormat) {
        r.ours = false;
        r.fault = "a hall of fame of another version of Pinchwell (format " + w[4] + ")";
        return r;
    }
    while (pos < text.size()) {
        whole = next(&line);
        if (!whole) return fault("cut short");
        if (!IsText(line)) return fault("not text");
        w = Words(line);
        // Accepted once, and only before the first entry. Anywhere else the line falls through to
        // the entry test and is a fault there.
        if (w.size() == 2 && w[0] == "last" && r.table.entries.empty() && r.table.last.empty()) {
            if (!IsInitials(w[1])) return fault("expected \"last INITIALS\"");
            r.table.last = w[1];
            continue;
        }
        // Tested before the line is parsed: 64 entries are kept, and whatever follows them is the
        // fault.
        if (r.table.entries.size() >= static_cast<std::size_t>(kTableEntryLimit))
            return fault("more entries than the " + std::to_string(kTableEntryLimit) +
                         " a hall of fame may have");
        Entry e;
        long long lines = 0;
        if (w.size() != 5 || w[0] != "entry" || !ReadNumber(w[1], 999999999999LL, &e.score) ||
            !IsInitials(w[2]) || !IsDate(w[3]) || !ReadNumber(w[4], kDemoLinesLimit, &lines) ||
            lines < 1)
            return fault("expected \"entry SCORE INITIALS DATE LINES\"");
        e.initials = w[2];
        e.date = w[3];
        // Keeps the entry's own line number, since next() moves number on through the demo and the
        // message should point at the heading.
        long long at = number;
        // Demo lines are taken by count and not interpreted, so one that begins with "entry" or
        // "last" does no harm. IsText is not applied to them.
        for (long long i = 0; i < lines; ++i) {
            if (!next(&line))
                return fault("the demo of the entry of line " + std::to_string(at) +
                             " is cut short");
            e.demo += line + "\n";
        }
        // Reached only when all the promised lines were there, so a demo cut short leaves no
        // partial entry behind.
        r.table.entries.push_back(std::move(e));
    }
    return r;
}

void SetProver(Prover p) { prover = p; }

Proof ProveDemo(const Demo& demo) { return prover != nullptr ? prover(demo) : Proof{}; }

// The claimed score is held against the replay, the claimed end against the demo's own EndFrame. A
// demo of another version that still ends as it claims gets an empty answer; version and data are
// looked at only to explain a mismatch.
std::string Judge(const Demo& demo, const Proof& proof) {
    if (!proof.ran) return "it is longer than a day of play, and was not replayed";
    if (!demo.claims)
        return "it claims nothing: recorded before demos said what they came to, or cut short";
    std::string why;
    if (demo.claimedscore != proof.score)
        why = "it claims score " + std::to_string(demo.claimedscore);
    if (demo.claimedend != demo.EndFrame()) {
        // Both mismatches can be reported together, as in "it claims score 12000, and it claims it
        // ended on frame 900, not 880".
        if (!why.empty()) why += ", and ";
        why += "it claims it ended on frame " + std::to_string(demo.claimedend) + ", not " +
               std::to_string(demo.EndFrame());
    }
    if (why.empty()) return why;
    const char* version = ProgramVersion();
    if (!demo.version.empty() && demo.version != version) {
        why += "; recorded with pinchwell " + demo.version + ", this is " + version;
    } else if (!demo.data.empty() && demo.data != DataHash()) {
        why += "; played with other pictures and sounds";
    } else {
        why += "; the same program and pictures: the demo was changed after it was recorded";
    }
    return why;
}

int Verdict(const Demo& demo, std::string* line) {
    Proof proof = ProveDemo(demo);
    std::string why = Judge(demo, proof);
    // Without a replay there is no score or frame count to show, so the line is the reason alone.
    // Judge always gives one in that case, so the result is 1.
    if (!proof.ran) {
        *line = why;
    } else {
        *line = "score " + std::to_string(proof.score) + " in " + std::to_string(proof.frames) +
                " frames" + (why.empty() ? ", as it claims" : "; " + why);
    }
    return why.empty() ? 0 : 1;
}

void ProveTable(Table* table) {
    // Proving comes first because Trim counts proven entries, and ordering comes before trimming
    // so that the best ten are the ones kept.
    for (Entry& e : table->entries) Prove(&e);
    Order(table);
    Trim(table);
}

Entry EntryOfGame(const std::string& demo, long long score, const std::string& initials) {
    Entry e;
    e.score = score;
    // Initials that ReadTableText would refuse are replaced, since one bad heading would cut the
    // table off at that entry when it is read again.
    e.initials = IsInitials(initials) ? initials : "AAA";
    e.date = Today();
    e.demo = demo;
    e.proven = true;
    std::string hash = HashOf(score, demo);
    bool known = false;
    for (const Known& k : Proofs()) known = known || k.hash == hash;
    // Remembering the game as proven spares a replay when ProveTable next meets it. A result
    // already remembered for the same hash is left alone and will win there.
    if (!known) Proofs().push_back({hash, true, ""});
    return e;
}

bool LoadTable(Table* table, std::string* place, std::FILE* err) {
    std::string why;
    *place = KeptPlace(&why);
    if (place->empty()) {
        // err is tested first, so a caller without one does not use up the single message.
        if (err != nullptr && SaidNotKept())
            std::fprintf(err, "pinchwell: %s; the hall of fame is not kept\n", why.c_str());
        *table = Table{};
        return false;
    }
    std::vector<unsigned char> bytes;
    ReadResult result = ReadKept(kTableSizeLimit, &bytes, &why);
    Found f = FromKept(result, bytes, why);
    *table = f.table;
    if (!f.usable) {
        if (err != nullptr && SaidNotKept())
            std::fprintf(err, "pinchwell: %s: %s; the hall of fame is not kept\n", place->c_str(),
                         f.said.c_str());
        return false;
    }
    // what is not to be trusted is set aside at once, and what could be
    // kept of it kept
    if (f.setaside) ChangeKept(new TableChange(*place, err, table));
    return true;
}

// A game put in the table.
class EntryChange : public TableChange {
public:
    EntryChange(std::FILE* err, Entry entry, Table* into)
        : TableChange(Place(), err, into), entry_(std::move(entry)) {}

protected:
    void Change(Table* t) override { PutEntry(entry_, t); }

private:
    // A copy of its own, because the change may run after KeepEntry's caller has let its entry go.
    Entry entry_;
};

// An export's proven entries taken into the table, and one line on out
// saying how many.
class ImportChange : public TableChange {
public:
    ImportChange(std::FILE* err, std::vector<Entry> in, std::string name, int unproven,
                 std::FILE* out, Table* into)
        : TableChange(Place(), err, into),
          in_(std::move(in)),
          name_(std::move(name)),
          unproven_(unproven),
          out_(out) {}

protected:
    void Change(Table* t) override {
        // Starts the counts afresh, so a second run of the change would not add to the first one's
        // numbers.
        there_ = 0;
        added_.clear();
        for (const Entry& in : in_) {
            bool known = false;
            // Looks through the entries just added as well, so a game listed twice in the import
            // is taken once and counted once as already there.
            for (const Entry& e : t->entries) known = known || e.demo == in.demo;
            if (known) {
                ++there_;
            } else {
                t->entries.push_back(in);
                added_.push_back(&in.demo);
            }
        }
    }
    // what entered is what is still there once the ten best are kept
    void After(const Table& t) override {
        // With a full table and three games, one known, one beating the tenth and one not, there_,
        // taken_ and below_ each come to 1.
        taken_ = below_ = 0;
        for (const std::string* demo : added_) {
            bool stayed = false;
            for (const Entry& e : t.entries) stayed = stayed || e.demo == *demo;
            ++(stayed ? taken_ : below_);
        }
    }
    void Kept(bool kept) override {
        if (out_ == nullptr || !kept) return;
        std::string line = name_ + ": " + std::to_string(taken_) + " game" +
                           (taken_ == 1 ? "" : "s") + " taken into the hall of fame";
        if (there_ > 0) line += ", " + std::to_string(there_) + " already there";
        if (below_ > 0) line += ", " + std::to_string(below_) + " below the ten best";
        if (unproven_ > 0)
            line += ", " + std::to_string(unproven_) + " left out: not proven by its demo";
        std::fprintf(out_, "%s\n", line.c_str());
        std::fflush(out_);
    }

private:
    std::vector<Entry> in_;
    std::string name_;
    int unproven_;
    std::FILE* out_;
    // Points at the demos inside in_, which must therefore not be altered between Change and
    // After.
    std::vector<const std::string*> added_;
    int there_ = 0, taken_ = 0, below_ = 0;
};

void KeepEntry(const Entry& entry, Table* table, std::FILE* err) {
    // The caller's table is changed at once, so it shows the game even if the kept one is changed
    // later. The same entry is then put in the table as found at that moment, and that result
    // replaces this one.
    PutEntry(entry, table);
    ProveTable(table);
    ChangeKept(new EntryChange(err, entry, table));
}

bool ImportTable(const std::string& text, const std::string& name, Table* table, std::FILE* out,
                 std::FILE* err) {
    TableRead r = ReadTableText(text);
    if (!r.ours) {
        std::fprintf(err, "pinchwell: %s: %s\n", name.c_str(), r.fault.c_str());
        return false;
    }
    if (!r.fault.empty() && err != nullptr)
        std::fprintf(err, "pinchwell: %s: %s; the whole entries before it are taken\n",
                     name.c_str(), r.fault.c_str());
    std::vector<Entry> proven;
    int unproven = 0;
    for (Entry& e : r.table.entries) {
        // Proved before the change is made, so only proven entries go into it, and ProveTable
        // inside the change finds their results remembered.
        Prove(&e);
        if (e.proven) {
            proven.push_back(e);
        } else {
            ++unproven;
        }
    }
    ChangeKept(new ImportChange(err, std::move(proven), name, unproven, out, table));
    return true;
}

std::string ScoresText(const Table& table, const std::string& place) {
    std::vector<const Entry*> counted = table.Counted();
    std::string text;
    if (counted.empty()) {
        text =
            "The hall of fame is empty (" + place + "): a game whose result is shown enters it.\n";
    } else {
        text = "The hall of fame (" + place + "):\n";
    }
    char line[160];
    int rank = 0;
    for (const Entry* e : counted) {
        std::snprintf(line, sizeof line, "%2d. %s %8lld  %s\n", ++rank, e->initials.c_str(),
                      e->score, e->date.c_str());
        text += line;
    }
    // Unproven entries follow the ranked ones without a number, as they take no place, each with
    // the reason Prove gave.
    for (const Entry& e : table.entries) {
        if (e.proven) continue;
        std::snprintf(line, sizeof line, "    %s %8lld  %s  not counted: %s\n", e.initials.c_str(),
                      e.score, e.date.c_str(), e.why.c_str());
        text += line;
    }
    return text;
}

// After this the next Prove of an entry replays its demo again, including a game that EntryOfGame
// had recorded as proven without a replay.
void ForgetProofs() { Proofs().clear(); }

}  // namespace pw::core
