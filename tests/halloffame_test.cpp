// The hall of fame on the template's system (platform/posix/posix_kept.cpp
// keeps it, the entry proves its demos by replaying the game headless):
// scores in and out of the ten, ties, initials, entries that do not prove
// their score, and every way the kept file can be wrong (corrupt, cut,
// another program's, huge, unreadable, its folder a file), a full disk and
// a kill at every step of a save, two copies saving at once, and the
// commands through the template's own program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "halloffame.h"
#include "posix.h"
#include "proof.h"

namespace pw::core {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const std::string kDemos = std::string(PW_SOURCE_DIR) + "/tests/demos/";

// A kept demo of a whole game, played on for `later` more idle frames
// before it ended: the same game and score, another demo.
std::string GameDemo(const char* name, int later = 0) {
    std::string d = ReadAll(kDemos + name + ".demo");
    std::size_t end = d.rfind("\nend ");
    std::size_t esc = d.rfind('\n', end - 1);
    long long frame = std::stoll(d.substr(end + 5));
    std::string score = d.substr(d.find(" score ", end) + 7);
    std::string f = std::to_string(frame + later);
    return d.substr(0, esc + 1) + f + " Escape\nend " + f + " score " + score;
}

long long ScoreOf(const std::string& demo) { return std::stoll(demo.substr(demo.rfind(' ') + 1)); }

// Captures what a call says on a FILE*.
struct Said {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&text, &size);
    std::string Take() {
        std::fflush(file);
        std::string s(text, size);
        std::fclose(file);
        std::free(text);
        text = nullptr;
        file = open_memstream(&text, &size);
        return s;
    }
    ~Said() {
        std::fclose(file);
        std::free(text);
    }
};

class HallOfFame : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("pinchwell-fame-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        folder_ = dir_ + "/pinchwell";
        file_ = folder_ + "/hall-of-fame";
        SetProver(pw::entry::Prove);
        ForgetProofs();
    }
    void TearDown() override {
        posix::WatchKeptSteps(nullptr);
        fs::remove_all(dir_);
    }
    Table Load(std::string* said = nullptr) {
        Table t;
        std::string place;
        Said err;
        LoadTable(&t, &place, err.file);
        std::string s = err.Take();
        if (said != nullptr) *said = s;
        return t;
    }
    // a game just played entering the kept table
    void Enter(const std::string& demo, const char* initials, std::string* said = nullptr) {
        std::string loading;
        Table t = Load(&loading);
        Said err;
        KeepEntry(EntryOfGame(demo, ScoreOf(demo), initials), &t, err.file);
        std::string s = loading + err.Take();
        if (said != nullptr) *said = s;
    }
    std::vector<std::string> Listed() {
        std::vector<std::string> out;
        Table t = Load();
        for (const Entry* e : t.Counted())
            out.push_back(e->initials + " " + std::to_string(e->score));
        return out;
    }
    std::string dir_, folder_, file_;
};

TEST_F(HallOfFame, TheTenBestStayBestFirstTheOlderFirstOfEquals) {
    EXPECT_EQ(Load().RankOf(0), 0) << "a score of 0 never enters";
    EXPECT_EQ(Load().RankOf(1), 1);
    // eleven games of 31000, then a better and a worse one
    for (int i = 0; i < 11; ++i) {
        std::string initials = std::string("AB") + static_cast<char>('A' + i);
        Table t = Load();
        int rank = t.RankOf(31000);
        if (i < 10) {
            EXPECT_EQ(rank, i + 1) << "an equal score comes after the older";
            Enter(GameDemo("three-coins-31000", i), initials.c_str());
        } else {
            EXPECT_EQ(rank, 0) << "the eleventh equal score does not beat the tenth";
        }
    }
    ASSERT_EQ(Listed().size(), 10u);
    EXPECT_EQ(Listed().front(), "ABA 31000");
    EXPECT_EQ(Listed().back(), "ABJ 31000");
    EXPECT_EQ(Load().RankOf(44000), 1);
    Enter(GameDemo("three-coins-44000"), "ZED");
    std::vector<std::string> l = Listed();
    ASSERT_EQ(l.size(), 10u);
    EXPECT_EQ(l.front(), "ZED 44000") << "the better game first";
    EXPECT_EQ(l.back(), "ABI 31000") << "and the tenth of before pushed out";
    EXPECT_EQ(Load().last, "ZED") << "the last initials are offered first next time";
    // the same game entered again only changes its initials
    Enter(GameDemo("three-coins-44000"), "ZOE");
    EXPECT_EQ(Listed().front(), "ZOE 44000");
    EXPECT_EQ(Listed().size(), 10u);
}

TEST_F(HallOfFame, AnEntryWhoseDemoDoesNotReplayToItsScoreIsMarkedAndNeverCounted) {
    std::string good = GameDemo("three-coins-65000");
    std::string claims = good;
    claims.replace(claims.rfind("65000"), 5, "99000");  // edited by hand
    // cut before its result: its first twelve lines, and an end
    std::size_t twelve = 0;
    for (int i = 0; i < 12; ++i) twelve = good.find('\n', twelve) + 1;
    std::string cut = good.substr(0, twelve) + "2000 Escape\nend 2000 score 99000\n";
    fs::create_directories(folder_);
    WriteAll(file_, "pinchwell hall of fame 1\nentry 99000 EVE 2027-01-02 " +
                        std::to_string(std::count(claims.begin(), claims.end(), '\n')) + "\n" +
                        claims + "entry 99000 MAL 2027-01-02 " +
                        std::to_string(std::count(cut.begin(), cut.end(), '\n')) + "\n" + cut +
                        "entry 65000 ANN 2027-01-03 " +
                        std::to_string(std::count(good.begin(), good.end(), '\n')) + "\n" + good);
    std::string said;
    Table t = Load(&said);
    ASSERT_EQ(t.entries.size(), 3u) << "kept, all of them: " << said;
    ASSERT_EQ(t.Counted().size(), 1u);
    EXPECT_EQ(t.Counted()[0]->initials, "ANN");
    EXPECT_EQ(t.RankOf(65000), 2) << "the marked ones take no place";
    EXPECT_EQ(t.entries[0].why, "its demo replays to score 65000");
    EXPECT_EQ(t.entries[1].why, "its game had not shown its result when its demo ends");
    std::string scores = ScoresText(t, "here");
    EXPECT_NE(scores.find(" 1. ANN    65000  2027-01-03\n"), std::string::npos) << scores;
    EXPECT_NE(scores.find("EVE    99000  2027-01-02  not counted: its demo replays to score 65000"),
              std::string::npos)
        << scores;
}

// What the kept file holds that cannot be trusted, and what it gets: set
// aside whole under another name with one line, the whole entries before a
// fault kept in a table begun again.
TEST_F(HallOfFame, AFileThatIsNotATableIsSetAsideWholeWithOneLine) {
    std::string game = GameDemo("three-coins-31000");
    std::string entry = "entry 31000 CAT 2027-01-03 " +
                        std::to_string(std::count(game.begin(), game.end(), '\n')) + "\n" + game;
    const std::string head = "pinchwell hall of fame 1\nlast CAT\n";
    const struct {
        const char* name;
        std::string text;
        std::size_t kept;
        const char* says;
    } cases[] = {
        {"corrupt", head + entry + "entry 1000 !!! 2027\nentry", 1,
         ": expected \"entry SCORE INITIALS DATE LINES\"; its 1 whole entry kept; set aside as "},
        {"cut", head + entry + entry.substr(0, entry.size() / 2), 1,
         "is cut short; its 1 whole entry kept; set aside as "},
        {"foreign", "\x89PNG\r\n\x1a\n" + std::string(100, '\0'), 0,
         "not a hall of fame of Pinchwell's; set aside as "},
        {"newer", "pinchwell hall of fame 2\nwhatever comes next\n", 0,
         "a hall of fame of another version of Pinchwell (format 2); set aside as "},
        {"binary", head + entry + std::string("entry \x01\x02\n"), 1,
         ": not text; its 1 whole entry"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        WriteAll(file_, c.text);
        std::string said;
        Table t = Load(&said);
        EXPECT_EQ(t.entries.size(), c.kept) << c.name;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.name << ": " << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
        EXPECT_EQ(ReadAll(file_ + ".set-aside-1"), c.text) << c.name << ": never lost";
        Table again = Load(&said);
        EXPECT_EQ(said, "") << c.name << ": set aside once";
        EXPECT_EQ(again.entries.size(), c.kept) << c.name << ": what was whole is the table";
        if (c.kept > 0) {
            EXPECT_EQ(again.last, "CAT") << c.name;
        }
    }
}

TEST_F(HallOfFame, AHugeALinkedOrAnUnreadableTableIsNeverReadAndSetAside) {
    fs::create_directories(folder_);
    {
        int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t{64} << 20), 0);  // sparse, 64 MiB
        close(fd);
    }
    std::string said;
    EXPECT_TRUE(Load(&said).entries.empty());
    EXPECT_NE(said.find("larger than the 12 MiB a hall of fame may have; set aside as"),
              std::string::npos)
        << said;
    EXPECT_EQ(fs::file_size(file_ + ".set-aside-1"), std::uintmax_t{64} << 20);

    // a link planted in its place: the link is set aside, its target untouched
    fs::remove(file_);
    const std::string target = dir_ + "/elsewhere";
    WriteAll(target, "not ours\n");
    fs::create_symlink(target, file_);
    Load(&said);
    EXPECT_NE(said.find("a symbolic link, not written; set aside as"), std::string::npos) << said;
    EXPECT_EQ(ReadAll(target), "not ours\n");
    EXPECT_TRUE(fs::is_symlink(file_ + ".set-aside-2"));

    // unreadable: a table the player cannot read, as a user who is not root
    if (geteuid() != 0) GTEST_SKIP() << "the rest runs as another user, from root";
    fs::remove(file_);
    WriteAll(file_, "pinchwell hall of fame 1\n");
    pid_t child = fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        for (const std::string& p : {dir_, folder_, file_, folder_ + "/hall-of-fame.lock"})
            (void)!chown(p.c_str(), nobody, nobody);
        chmod(file_.c_str(), 0000);
        if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(3);
        Table t;
        std::string place;
        Said err;
        LoadTable(&t, &place, err.file);
        std::string s = err.Take();
        bool ok =
            s.find(": cannot be read: Permission denied; set aside as") != std::string::npos &&
            access((file_ + ".set-aside-3").c_str(), F_OK) == 0;
        if (!ok) std::fprintf(stderr, "said: %s\n", s.c_str());
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST_F(HallOfFame, AFolderThatIsAFileKeepsNothingAndIsLeftAlone) {
    WriteAll(folder_, "a file of the player's\n");
    std::string said;
    Enter(GameDemo("three-coins-31000"), "CAT", &said);
    EXPECT_NE(said.find(folder_ + " is not a folder; the hall of fame is not kept"),
              std::string::npos)
        << said;
    EXPECT_EQ(ReadAll(folder_), "a file of the player's\n");
}

// Runs body in a child with mounts of its own; its exit status.
int InPrivateMounts(int (*body)(const std::string& folder), const std::string& folder) {
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        _exit(body(folder));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A save onto a disk that is full: the table stays as it was.
int SaveOntoAFullDisk(const std::string& folder) {
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
    std::string file = folder + "/hall-of-fame";
    std::string game = GameDemo("three-coins-31000");
    Table t;
    KeepEntry(EntryOfGame(game, 31000, "CAT"), &t, nullptr);
    std::string before = ReadAll(file);
    if (before.find("entry 31000 CAT") == std::string::npos) return 2;
    // the disk filled by something else
    { std::ofstream(folder + "/filler") << std::string(60 * 1024, 'x'); }
    Said err;
    std::string big = GameDemo("three-coins-65000");
    Table u;
    std::string place;
    LoadTable(&u, &place, nullptr);
    // twenty games of 65000 are more than the disk has room for
    for (int i = 0; i < 20; ++i)
        KeepEntry(EntryOfGame(GameDemo("three-coins-65000", i), 65000, "BIG"), &u, err.file);
    std::string said = err.Take();
    std::string after = ReadAll(file);
    bool whole = after == before || after.rfind("pinchwell hall of fame 1\n", 0) == 0;
    Table read;
    Said reading;
    LoadTable(&read, &place, reading.file);
    bool ok = said.find("No space left on device; the hall of fame stays as it was") !=
                  std::string::npos &&
              whole && reading.Take().empty() && !read.entries.empty() &&
              !fs::exists(file + ".new");
    if (!ok) std::fprintf(stderr, "said: %s\n", said.c_str());
    umount2(folder.c_str(), MNT_DETACH);
    return ok ? 0 : 1;
}

TEST_F(HallOfFame, AFullDiskWhileSavingLeavesTheTableAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
    fs::create_directories(folder_);
    int status = InPrivateMounts(SaveOntoAFullDisk, folder_);
    if (status == 77) GTEST_SKIP() << "no mounts of its own here";
    EXPECT_EQ(status, 0);
}

int killat = 0;
void KillAt(int step) {
    if (step == killat) raise(SIGKILL);
}

// A save killed at each of its steps leaves the old table or the new one,
// readable, and the next save goes through.
TEST_F(HallOfFame, AKillAtAnyStepOfASaveLeavesTheOldTableOrTheNew) {
    const std::string older = GameDemo("three-coins-31000");
    const std::string newer = GameDemo("three-coins-44000");
    for (int step = 1; step <= 9; ++step) {
        fs::remove_all(folder_);
        Enter(older, "OLD");
        const std::string before = ReadAll(file_);
        pid_t child = fork();
        if (child == 0) {
            killat = step;
            posix::WatchKeptSteps(KillAt);
            Enter(newer, "NEW");
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << step;
        const std::string after = ReadAll(file_);
        std::string said;
        Table t = Load(&said);
        EXPECT_EQ(said, "") << "step " << step << ": the table is whole";
        if (after == before) {
            EXPECT_LE(step, 7) << "the new table was renamed in at step 8";
            EXPECT_EQ(t.Counted().size(), 1u) << "step " << step;
        } else {
            EXPECT_GE(step, 8) << "step " << step << ": the old table was changed in place";
            ASSERT_EQ(t.Counted().size(), 2u) << "step " << step;
            EXPECT_EQ(t.Counted()[0]->initials, "NEW");
        }
        Enter(GameDemo("three-coins-65000"), "NXT");
        Table next = Load();
        EXPECT_EQ(next.Counted()[0]->initials, "NXT") << "step " << step << ": saves go on";
    }
}

// Two copies of the program saving at once: every entry is kept.
TEST_F(HallOfFame, CopiesSavingAtOnceKeepEveryEntry) {
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        pid_t child = fork();
        if (child == 0) {
            std::string initials = std::string("CP") + static_cast<char>('A' + i);
            Enter(GameDemo("three-coins-31000", i), initials.c_str());
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t c : children) {
        int status = 0;
        waitpid(c, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Listed().size(), 8u) << "no change lost to another";
}

// ---- the commands, through the template's own program ------------------------

struct Ran {
    int status;
    std::string out;
};

Ran Program(const std::string& args, const std::string& xdg) {
    Ran r{-1, ""};
    std::string line =
        "cd '" PW_SOURCE_DIR "' && XDG_DATA_HOME='" + xdg + "' '" PW_TEMPLATE "' " + args + " 2>&1";
    FILE* p = popen(line.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST_F(HallOfFame, TheCommandsPrintExportImportAndPlayTheTable) {
    Enter(GameDemo("three-coins-31000"), "CAT");
    Enter(GameDemo("three-coins-65000"), "ANN");
    Ran r = Program("--scores", dir_);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("The hall of fame (" + file_ + "):\n 1. ANN    65000  "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n 2. CAT    31000  "), std::string::npos) << r.out;

    const std::string exported = dir_ + "/exported.txt";
    r = Program("--export '" + exported + "'", dir_);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, exported + ": the hall of fame written, 2 games with their demos\n");
    EXPECT_EQ(ReadAll(exported).rfind("pinchwell hall of fame 1\n", 0), 0u);

    // on another machine: an empty table takes them, once
    const std::string other = dir_ + "/other";
    fs::create_directories(other);
    r = Program("--import '" + exported + "'", other);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, exported + ": 2 games taken into the hall of fame\n");
    r = Program("--import '" + exported + "'", other);
    EXPECT_EQ(r.out, exported + ": 0 games taken into the hall of fame, 2 already there\n");
    r = Program("--scores", other);
    EXPECT_NE(r.out.find(" 1. ANN    65000"), std::string::npos) << r.out;

    // entry 1 plays as its demo: the window closes at the demo's end
    r = Program("--play-entry 1 --fast", other);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("16865 frames in "), std::string::npos) << r.out;
    r = Program("--play-entry 3", other);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("pinchwell: the hall of fame has no entry 3 (it has 2; see --scores)"),
              std::string::npos)
        << r.out;
    // what is not a table is refused, and the export never replaces a link
    WriteAll(dir_ + "/junk.txt", "junk\n");
    r = Program("--import '" + dir_ + "/junk.txt'", other);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("junk.txt: not a hall of fame of Pinchwell's"), std::string::npos)
        << r.out;
    fs::create_symlink(dir_ + "/junk.txt", dir_ + "/link.txt");
    r = Program("--export '" + dir_ + "/link.txt'", dir_);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("link.txt: a symbolic link, not written"), std::string::npos) << r.out;
    EXPECT_EQ(ReadAll(dir_ + "/junk.txt"), "junk\n");
}

// ---- a whole game to an entry, through the program's own entry ----------------

}  // namespace
}  // namespace pw::core

#include "core.h"
#include "entry.h"
#include "newgame.h"
#include "system.h"
#include "platform.h"
#include "template_platform.h"

namespace pw::core {
namespace {

long long overat = 0;  // the first frame run with the game over
void WatchForTheEnd(long long run) {
    if (overat == 0 && GameIsOver()) overat = run;
}

// A controller's presses on the frames counted from the game's end (known
// from a run before): the pad's right, then A.
long long padover = 0;
void PressThePad(long long run) {
    if (padover == 0) return;
    PadState s;
    if (run == padover + 60) s.dpadright = true;
    if (run == padover + 70) s.south = true;
    if (run >= padover + 60 && run <= padover + 72) PadUpdate(0, s, Now());
}

// The kept game of 65000 played on the template's keyboard, then the keys
// given, each pressed and let go on its frame counted from the game's end.
std::vector<pw::templ::TemplateKey> GameThen(const std::vector<std::pair<long long, int>>& after,
                                             long long over) {
    Demo d;
    std::string why, text = GameDemo("three-coins-65000");
    ParseDemo(text.data(), text.size(), &d, &why);
    std::vector<pw::templ::TemplateKey> keys;
    const struct {
        unsigned bit;
        int place;
    } places[] = {{kDemoTab, KEY_TAB}, {kDemoZ, KEY_Z}, {kDemoX, KEY_X}, {kDemoF5, KEY_F5}};
    unsigned held = 0;
    for (const DemoLine& l : d.lines) {
        if (l.keys & kDemoEscape) break;
        for (const auto& p : places) {
            if (((held ^ l.keys) & p.bit) != 0)
                keys.push_back({l.frame, p.place, (l.keys & p.bit) != 0});
        }
        held = l.keys;
    }
    for (const auto& [at, place] : after) {
        keys.push_back({over + at, place, true});
        keys.push_back({over + at + 2, place, false});
    }
    return keys;
}

int RunTheProgram(const std::vector<const char*>& args) {
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    return pw::entry::RunCabinet(static_cast<int>(argv.size()), argv.data());
}

TEST_F(HallOfFame, AWholeGameEntersAndTakesItsInitialsFromTheCabinetsKeys) {
    pw::templ::SetTemplateFrameClock(true);
    pw::templ::SetTemplateFrameHook(WatchForTheEnd);
    pw::templ::SetTemplateTick(true, 123456);
    // first the game alone: it enters, under the initials offered
    overat = 0;
    pw::templ::SetTemplateKeys(GameThen({}, 0));
    pw::templ::SetTemplateFrames(17500);
    ASSERT_EQ(RunTheProgram({"pinchwell"}), 0);
    ASSERT_GT(overat, 15846) << "the result shown and the view back";
    const long long over = overat;
    {
        Table t = Load();
        ASSERT_EQ(t.Counted().size(), 1u) << "entered the moment its result was over";
        EXPECT_EQ(t.Counted()[0]->initials, "AAA");
        EXPECT_EQ(t.Counted()[0]->score, 65000);
    }
    // again, in a table of its own: on the keyboard Move twice (C), Drop,
    // Hurry back (B), Drop; on a controller right (C), A; a coin to put the
    // table away; then the game quits
    fs::remove_all(folder_);
    const std::string demo = dir_ + "/recorded.demo";
    pw::templ::SetTemplateKeys(GameThen({{10, KEY_Z},
                                         {20, KEY_Z},
                                         {30, KEY_X},
                                         {40, KEY_TAB},
                                         {50, KEY_X},
                                         {90, KEY_F5},
                                         {200, KEY_ESCAPE}},
                                        over));
    padover = over;
    pw::templ::SetTemplateFrameHook(PressThePad);
    ASSERT_EQ(RunTheProgram({"pinchwell", "--record", demo.c_str()}), 0);
    Table t = Load();
    ASSERT_EQ(t.Counted().size(), 1u);
    EXPECT_EQ(t.Counted()[0]->initials, "CBC");
    EXPECT_EQ(t.last, "CBC") << "offered first next time";
    EXPECT_TRUE(t.Counted()[0]->proven);
    // the keys were the initials', never the game's: its demo has none of
    // them, and ends on the Escape
    std::string recorded = ReadAll(demo);
    std::size_t last = recorded.rfind("\n15846 -\n");
    ASSERT_NE(last, std::string::npos) << recorded;
    EXPECT_EQ(recorded.substr(last + 9, recorded.find('\n', last + 9) - last - 9),
              std::to_string(over + 200) + " Escape");
    // the entry's own demo ends where it entered, and proves its score
    Demo entered;
    std::string why;
    ASSERT_TRUE(
        ParseDemo(t.Counted()[0]->demo.data(), t.Counted()[0]->demo.size(), &entered, &why));
    EXPECT_EQ(entered.EndFrame(), over + 1);
    std::string line;
    EXPECT_EQ(Verdict(entered, &line), 0) << line;
    padover = 0;
    PadGone(0);
    pw::templ::SetTemplateFrameHook(nullptr);
    pw::templ::SetTemplateTick(false, 0);
    pw::templ::SetTemplateFrameClock(false);
}

}  // namespace
}  // namespace pw::core
