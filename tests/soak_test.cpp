// Hours of play with random keys, built with AddressSanitizer and
// UndefinedBehaviorSanitizer: whole games on the recording platform, each in
// a fresh child process (the game's records start as the program starts
// them), with the cabinet's invariants checked after every frame.
//
//   PW_SOAK_FRAMES  frames to play in all (default 100000)
//   PW_SOAK_SEED    the seed of the keys and of every game's layout (default 1)
//   PW_SOAK_GAME    play only this game of the run, to replay a failure
#include <gtest/gtest.h>

#include <sanitizer/lsan_interface.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game.h"
#include "recording.h"

namespace {

long long EnvNumber(const char* name, long long fallback) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return fallback;
    return std::strtoll(v, nullptr, 10);
}

// splitmix64: the keys' own generator, apart from the game's.
std::uint64_t Mix(std::uint64_t& s) {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// What one game saw, sent from the child to the test.
struct Tally {
    long long frames = 0;
    long long coins = 0;    // coins put in
    long long plays = 0;    // plays settled: won or lost
    long long wins = 0;     // plays that delivered a ball
    long long prizes = 0;   // balls delivered
    long long results = 0;  // result sequences (the view reached the panel)
    int failed = 0;         // an invariant broke (told on stderr)
};

// ---- the child: one game ---------------------------------------------

// A player of random habits: each key is held and let go for random spans,
// long enough for the crane to travel and the claw to reach the balls.
struct Hand {
    unsigned bit;
    int holdmin, holdmax, freemin, freemax;
    bool down;
    long long until;
};

struct Child {
    std::uint64_t random = 0;
    Hand hands[4] = {
        {pw::core::kDemoF5, 1, 3, 20, 400, false, 0},
        {pw::core::kDemoZ, 1, 450, 1, 200, false, 0},
        {pw::core::kDemoX, 1, 340, 1, 150, false, 0},
        {pw::core::kDemoTab, 1, 100, 1, 300, false, 0},
    };
    Tally tally;
    long long seed = 0;
    long long game = 0;
    bool over = false;  // coins and credits spent and the result shown
    // the last frame's readings
    Ball start[20];
    int coin = 3, credit = 0, scroll = 0, wonflag = 0;
    bool delivered[20] = {};
};
Child child;

int Between(int low, int high) {
    return low + static_cast<int>(Mix(child.random) % static_cast<std::uint64_t>(high - low + 1));
}

unsigned Keys(long long frame) {
    if (child.over) return pw::core::kDemoEscape;
    unsigned keys = 0;
    for (Hand& h : child.hands) {
        if (frame >= h.until) {
            h.down = !h.down;
            h.until =
                frame + (h.down ? Between(h.holdmin, h.holdmax) : Between(h.freemin, h.freemax));
        }
        if (h.down) keys |= h.bit;
    }
    return keys;
}

void Fail(long long frame, const char* what) {
    if (child.tally.failed) return;  // the first break is the one to replay
    child.over = true;
    std::fprintf(
        stderr,
        "soak: game %lld, frame %lld: %s (replay with PW_SOAK_SEED=%lld PW_SOAK_GAME=%lld)\n",
        child.game, frame, what, child.seed, child.game);
    child.tally.failed = 1;
}

bool Finite(double v) { return std::isfinite(v); }

// After every frame.
void Check(long long frame) {
    Tally& t = child.tally;
    t.frames = frame;
    if (frame == 1) {
        for (int i = 0; i < 20; ++i) child.start[i] = ball[i];
    }
    if (coin < 0 || coin > 3) Fail(frame, "coin left 0 to 3");
    if (credit < 0) Fail(frame, "credit went below 0");
    if (scroll < 0 || scroll > 480) Fail(frame, "scroll left 0 to 480");
    for (int i = 0; i < 20; ++i) {
        const Ball& b = ball[i];
        const Ball& s = child.start[i];
        bool big = b.kind == 1 && b.w == 80 && b.h == 80 && b.weight == 40;
        bool small = b.kind == 0 && b.w == 64 && b.h == 64 && b.weight == 10;
        if (!big && !small) Fail(frame, "a ball's size and kind no longer match");
        if (b.kind != s.kind || b.w != s.w || b.h != s.h || b.weight != s.weight) {
            Fail(frame, "a ball changed its size or kind");
        }
        if (!Finite(b.x) || !Finite(b.y) || !Finite(b.liftswing) || !Finite(b.carryswing)) {
            Fail(frame, "a ball's position or swing is not a finite number");
        }
        bool in = b.y >= 748;
        if (in && !child.delivered[i]) ++t.prizes;
        child.delivered[i] = in;
    }
    if (coin < child.coin) t.coins += child.coin - coin;
    if (credit < child.credit) ++t.plays;  // a lost play costs its credit
    if (child.wonflag == 1 && wonflag == 0) {
        ++t.plays;  // a won play costs nothing
        ++t.wins;
    }
    if (scroll == 480 && child.scroll < 480) ++t.results;
    child.coin = coin;
    child.credit = credit;
    child.scroll = scroll;
    child.wonflag = wonflag;
    // nothing can happen any more: end the game
    if (t.results > 0 && coin == 0 && credit == 0 && scroll == 0) child.over = true;
}

[[noreturn]] void PlayOneGame(int out, long long seed, long long game, long long frames) {
    child.seed = seed;
    child.game = game;
    child.random =
        static_cast<std::uint64_t>(seed) * 0x100000001B3ull + static_cast<std::uint64_t>(game);
    pw::rec::Options options;
    options.tick = static_cast<unsigned>(Mix(child.random));
    options.frames = frames;
    options.log = nullptr;
    options.keysource = Keys;
    options.onflip = Check;
    pw::rec::Configure(options);
    int r = WinMain(nullptr, nullptr, nullptr, 1);
    if (r != 0) Fail(child.tally.frames, "WinMain did not return 0");
    if (__lsan_do_recoverable_leak_check() != 0) Fail(child.tally.frames, "memory leaked");
    ssize_t n = write(out, &child.tally, sizeof child.tally);
    _exit(n == static_cast<ssize_t>(sizeof child.tally) ? 0 : 3);
}

// ---- the test --------------------------------------------------------

// Plays game `game` in a child; false when it crashed or a sanitizer stopped it.
bool Game(long long seed, long long game, long long frames, Tally* tally) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        PlayOneGame(fds[1], seed, game, frames);
    }
    close(fds[1]);
    ssize_t n = read(fds[0], tally, sizeof *tally);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n == static_cast<ssize_t>(sizeof *tally) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(Soak, RandomKeysKeepTheCabinetWhole) {
    const long long total = EnvNumber("PW_SOAK_FRAMES", 100000);
    const long long seed = EnvNumber("PW_SOAK_SEED", 1);
    const long long only = EnvNumber("PW_SOAK_GAME", -1);
    // one game ends when its money is spent and the result has been shown;
    // past this it is cut short
    const long long kGameLimit = 200000;
    Tally sum;
    long long games = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (long long game = only >= 0 ? only : 0; sum.frames < total; ++game) {
        Tally t;
        bool ok =
            Game(seed, game, only >= 0 ? kGameLimit : std::min(kGameLimit, total - sum.frames), &t);
        ASSERT_TRUE(ok) << "game " << game
                        << " stopped (see above); replay with PW_SOAK_SEED=" << seed
                        << " PW_SOAK_GAME=" << game;
        ASSERT_EQ(t.failed, 0) << "game " << game << " broke the cabinet (see above)";
        ++games;
        sum.frames += t.frames;
        sum.coins += t.coins;
        sum.plays += t.plays;
        sum.wins += t.wins;
        sum.prizes += t.prizes;
        sum.results += t.results;
        if (only >= 0) break;
    }
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
    std::printf(
        "soak: seed %lld: %lld frames in %lld games: %lld coins, %lld plays, %lld won "
        "(%lld balls delivered), %lld results; %.1f s\n",
        seed, sum.frames, games, sum.coins, sum.plays, sum.wins, sum.prizes, sum.results,
        spent.count());
    if (only < 0) {
        // the run must have played whole games, not idled: every game but
        // the last, cut short by the frame count, spent its three coins and
        // showed its result
        EXPECT_GE(sum.frames, total);
        EXPECT_GE(sum.coins, 3 * (games - 1));
        EXPECT_GE(sum.plays, 3 * (games - 1));
        EXPECT_GE(sum.results, games - 1);
        EXPECT_GT(sum.wins, 0);
    }
}

}  // namespace
