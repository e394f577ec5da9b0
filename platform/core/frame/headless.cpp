// headless.cpp -- see headless.h.
#include "headless.h"

#include "platform.h"

namespace pw::core {
namespace {

struct Run {
    bool on = false;
    const Demo* demo = nullptr;
    long long flips = 0;
    DemoSteps steps;  // through the demo's lines
    int handles = 0;
};
Run run;

}  // namespace

void BeginHeadless(const Demo& demo) {
    // A fresh Run puts the flips, the handles and the demo steps back to their start, so nothing
    // of an earlier proof carries over.
    run = Run{};
    run.on = true;
    run.demo = &demo;
}

bool Headless() { return run.on; }

long long EndHeadless() {
    // Read before the reset below, which zeroes the count.
    long long frames = run.flips;
    run = Run{};
    return frames;
}

int HeadlessLoad() { return run.handles++; }

int HeadlessService() {
    // a game that outlives its demo is stopped: its window "closes"
    return run.flips >= run.demo->EndFrame() ? -1 : 0;
}

int HeadlessFlip() {
    ++run.flips;
    return 0;
}

int HeadlessKey(int key) {
    unsigned bit = 0;
    switch (key) {
    case KEY_ESCAPE: bit = kDemoEscape; break;
    case KEY_TAB: bit = kDemoTab; break;
    case KEY_Z: bit = kDemoZ; break;
    case KEY_X: bit = kDemoX; break;
    case KEY_F5: bit = kDemoF5; break;
    default: return 0;
    }
    // flips counts finished frames, so keys read now belong to the next one: frame 1 before the
    // first flip. With an end frame of 100, Escape is held from flips 99 on, and HeadlessService
    // returns -1 once flips reaches 100.
    long long frame = run.flips + 1;
    unsigned keys = run.steps.KeysAt(run.demo->lines, frame) |
                    (frame >= run.demo->EndFrame() ? kDemoEscape : 0u);
    return (keys & bit) != 0 ? 1 : 0;
}

unsigned int HeadlessTick() { return run.demo->tick; }

}  // namespace pw::core
