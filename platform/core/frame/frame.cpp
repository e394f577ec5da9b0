// frame.cpp -- the cabinet's frame, the same on every system: the window
// opened and closed around the screen, the servicing of a frame's events
// with the pause while the window is inactive, the picture shown and the
// wait for the next frame deadline, the count of the frames, and the demo
// kept of them: what the game saw at each servicing, whether a frame is
// shown, where the game ended, and the tick that seeds it. Each system
// supplies only the calls of system.h. The order here is what the tap rule
// of the keys (keys.cpp) counts on: BeginServicing before the events,
// EndServicing after the controllers' tick, FrameShown once the picture is
// out.
#include <atomic>
#include <cstdio>

#include "core.h"
#include "headless.h"
#include "damage.h"
#include "demo.h"
#include "files.h"
#include "newgame.h"
#include "overlay.h"
#include "platform.h"
#include "system.h"

namespace pw::core {
namespace {

struct Frame {
    bool open = false;
    // the window kept open through a New game (newgame.h), the screen closed
    bool kept = false;
    Pace pace;
    std::int64_t lastwait = 0;
};
Frame frame;

// Read by tests from another thread while the game waits.
std::atomic<bool> waiting{false};

Options options;

long long frames = 0;  // frames shown so far
int servicing = 0;     // servicings since the last frame was shown

// The whole game waits, silent, until the player comes back. Keys still
// held from before the pause count as held, those let go meanwhile as let
// go: the system's events cannot be trusted to tell (the keyboard went
// elsewhere), and a Z read as let go would start a play. The deadlines
// start afresh, and the picture, which the system may have lost, is shown
// again.
void Pause() {
    PauseSound();
    waiting = true;
    while (!WindowClosed() && !WindowActive()) WaitForChange();
    waiting = false;
    if (!WindowClosed()) {
        bool held[kKeyCount] = {};
        int labels[kKeyCount] = {};
        if (!ReadHeldKeys(held, labels, kKeyCount)) {
            for (bool& h : held) h = false;
        }
        KeyboardHeldNow(held, kKeyCount, labels);
    }
    ResumeSound();
    RestartPace(&frame.pace);
    if (!WindowClosed()) {
        ShowWholeNextFrame();
        ShowFrame(Damage{});
    }
}

// The screen at the window's size; without the memory for it, that is
// said and the system closes again.
bool OpenWishedScreen() {
    const WindowWish& wish = TheWindowWish();
    if (OpenScreen(wish.width, wish.height)) return true;
    SayLine("pinchwell: cannot open the window: out of memory");
    CloseSystem();
    return false;
}

}  // namespace

void ShowScreenNow() {
    if (!TheScreen().pixels.empty()) ShowFrame(Damage{});
}

bool WaitingForActive() { return waiting; }

void UseOptions(const Options& o) {
    options = o;
    SetWholeScalesOnly(o.wholescales);
}

const Options& TheOptions() { return options; }

std::int64_t LastFrameWait() { return frame.lastwait; }

long long FrameNow() { return frames + 1; }

int ServicingNow() { return servicing; }

void ServicingEnded(unsigned seen) {
    DemoSeen(frames + 1, servicing, seen);
    ++servicing;
}

void FrameShown() {
    ++frames;
    servicing = 0;
}

void CountFramesAfresh() {
    frames = 0;
    servicing = 0;
    ForgetTaps();
}

bool FrameToShow() { return DemoShowsFrame(frames + 1); }

void GameEnds(std::FILE* out) { DemoGameEnded(frames + 1, out); }

}  // namespace pw::core

using namespace pw::core;

int PlatformInit(void) {
    if (Headless()) return 0;
    if (frame.kept) {
        // A new game in the window kept open: only the screen opens again,
        // black until the loading text is drawn.
        if (!OpenWishedScreen()) {
            frame = Frame{};
            ForgetKeys();
            return -1;
        }
        frame = Frame{};
        frame.open = true;
        ShowWholeNextFrame();
        ShowScreenNow();
        return 0;
    }
    if (frame.open) return 0;
    if (!OpenSystem()) return -1;
    if (!OpenWishedScreen()) return -1;
    frame = Frame{};
    frame.open = true;
    // a program's first game (or a program run again in the same process)
    CountFramesAfresh();
    // The window opens black, and stays so until the loading text is drawn.
    ShowScreenNow();
    return 0;
}

int PlatformEnd(void) {
    if (Headless()) return 0;
    GameEnds(stdout);
    // Escape or a closed window with it: the player quits after all
    if (!frame.open || WindowClosed() || IsKeyDown(KEY_ESCAPE) != 0) ForgetNewGame();
    if (frame.kept) {
        // a new game's start failed before its PlatformInit: all goes
        frame.kept = false;
        CloseSystem();
        ForgetKeys();
        return 0;
    }
    if (!frame.open) return 0;
    frame.open = false;
    // What the game loaded goes, and its sounds stop (the next game's
    // music replaces the tune as it starts); the cards over it go too.
    ForgetLayers();
    StopEffect();
    ForgetEffects();
    ForgetTune();
    ForgetGlyphs();
    CloseScreen();
    if (NewGameWanted()) {
        // The window, the one-copy lock, the devices and full screen stay
        // for the next game.
        frame.kept = true;
        return 0;
    }
    CloseSystem();
    ForgetKeys();
    return 0;
}

int ProcessWindowMessages(void) {
    if (Headless()) return HeadlessService();
    if (!frame.open || WindowClosed() || NewGameWanted()) return -1;
    BeginServicing();
    PollEvents();
    if (!WindowClosed() && !WindowActive()) Pause();
    StartWaitingSounds();
    PadTick(Now());
    EndServicing();
    // from the servicing a New game is asked on, the game's loop ends
    bool newgame = NewGameAsked(Now());
    return WindowClosed() || newgame ? -1 : 0;
}

int FlipScreen(void) {
    if (Headless()) return HeadlessFlip();
    if (!frame.open) return 0;
    Damage damage;
    // a fast demo shows only its last frame, whole, and waits for no
    // deadline; the frames it does not show are not even drawn
    // the cards over the cabinet, after the game's last call (overlay.h)
    DrawLayers(FrameNow());
    if (!FrameToShow()) {
        DropFrame();
        ShowWholeNextFrame();
        FrameShown();
        return 0;
    }
    if (ComposeFrame(&damage)) ShowFrame(damage);
    FrameShown();
    std::int64_t now = Now();
    WaitUntil(NextDeadline(&frame.pace, now));
    frame.lastwait = Now() - now;
    return 0;
}

// Every system's clock seeds the game through the demo: a recorded game
// writes the tick down, a played one is seeded with the demo's own.
unsigned int GetTickCount(void) { return Headless() ? HeadlessTick() : GameTick(MachineTicks()); }
