// The frame pace, the same arithmetic on every platform: deadlines at
// start + n / 60 s, whatever the display's refresh rate.
#include "core.h"

namespace pw::core {

std::int64_t NextDeadline(Pace* pace, std::int64_t now) {
    if (!pace->pacing) {
        pace->pacing = true;
        pace->start = now;
        pace->frames = 0;
        return -1;
    }
    ++pace->frames;
    std::int64_t deadline = pace->start + pace->frames * kSecond / kFramesPerSecond;
    if (now > deadline + kLateLimit) {
        // a stall, a drag of the window: start afresh rather than race
        pace->start = now;
        pace->frames = 0;
        return -1;
    }
    return now < deadline ? deadline : -1;
}

}  // namespace pw::core
