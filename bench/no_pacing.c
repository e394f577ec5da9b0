/* Lets a benchmark run the game's frames back to back: the SDL platform's
 * FlipScreen waits for the next frame deadline with an absolute
 * clock_nanosleep on the monotonic clock, and this definition, linked into
 * the benchmark itself, returns from exactly those waits at once. Every
 * other sleep goes to the kernel as usual. */
#define _GNU_SOURCE
#include <errno.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

long pw_bench_skipped_waits = 0;

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remain) {
    if (clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME) != 0) {
        ++pw_bench_skipped_waits;
        return 0;
    }
    if (syscall(SYS_clock_nanosleep, clock, flags, request, remain) == 0) return 0;
    return errno;
}
