// posix_clock.cpp -- the frame pace's clock on a POSIX system: the monotonic
// clock and an absolute sleep to the deadline on it (a sleep that is woken
// early by a signal goes back to sleep to the same deadline), and the
// machine's milliseconds since it started, which seed the game.
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "posix.h"
#include "system.h"

std::int64_t pw::core::Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kSecond + ts.tv_nsec;
}

void pw::core::WaitUntil(std::int64_t deadline) {
    if (deadline < 0) return;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / kSecond);
    ts.tv_nsec = static_cast<long>(deadline % kSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

unsigned int pw::core::MachineTicks() {
    timespec ts{};
#ifdef CLOCK_BOOTTIME
    clock_gettime(CLOCK_BOOTTIME, &ts);
#else
    clock_gettime(CLOCK_MONOTONIC, &ts);
#endif
    std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                       static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<unsigned int>(ms);
}
