// newgame.cpp -- the New game rule (newgame.h): F2 or a controller's north
// button, held a second while a game is on, pressed once it is over.
//
// The second is timed on the monotonic clock the servicing passes in, as
// Back's is, not in frames: a late or stalled frame must not stretch it.
#include "newgame.h"

#include "core.h"
#include "platform.h"

namespace pw::core {
namespace {

struct State {
    bool (*over)() = nullptr;
    bool asked = false;
    bool armed = true;     // the key has been let go since it last asked
    bool holding = false;  // the key is down, since `since`
    std::int64_t since = 0;
};
State state;

}  // namespace

void SetGameOverTest(bool (*over)()) { state.over = over; }

bool GameIsOver() { return state.over != nullptr && state.over(); }

bool NewGameAsked(std::int64_t now) {
    if (state.asked) return true;
    // what the servicing saw: a tap shorter than a frame counts as a press
    if (IsKeyDown(kNewGameKey) == 0) {
        state.armed = true;
        state.holding = false;
        return false;
    }
    if (!state.armed) return false;
    if (!state.holding) {
        state.holding = true;
        state.since = now;
    }
    if (GameIsOver() || now - state.since >= kNewGameHold) {
        state.asked = true;
        state.armed = false;
    }
    return state.asked;
}

void AskNewGame() { state.asked = true; }

bool NewGameWanted() { return state.asked; }

void BeginNewGame() {
    state.asked = false;
    state.holding = false;
    CountFramesAfresh();
}

void ForgetNewGame() {
    bool (*over)() = state.over;
    state = State{};
    state.over = over;
}

}  // namespace pw::core
