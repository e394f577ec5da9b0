// libretro_main.cpp -- the core's program: the cabinet's entry (entry.h),
// run on a context of its own. The frontend owns the loop of frames and
// calls retro_run once a frame; the game owns its loop in WinMain. Each
// keeps its own, and they take turns: retro_run hands the game the turn,
// the game runs one frame and hands it back as the frame ends (WaitUntil),
// and only then does the frontend show the picture and play the sound. The
// game's thread is the game's one thread: every call of platform.h is made
// there, and the frontend's thread waits meanwhile.
#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "entry.h"
#include "libretro_internal.h"

namespace pw::retro {
namespace {

struct Context {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    bool gameturn = false;  // the game runs; the frontend waits
    bool started = false;
    bool returned = false;  // RunCabinet has returned
    bool closing = false;
    const std::function<void()>* job = nullptr;  // to run on the game's context
    core::Handed handed;
    bool hashanded = false;
};
Context context;

// The handed demo, for the entry's one question (HandedDemo).
bool TakeHanded(core::Handed* out) {
    if (!context.hashanded) return false;
    *out = std::move(context.handed);
    context.hashanded = false;
    return true;
}

// Waits, on the game's thread, for its turn; runs the jobs it is handed
// meanwhile.
void AwaitTurn(std::unique_lock<std::mutex>& hold) {
    for (;;) {
        context.changed.wait(hold, [] { return context.gameturn || context.closing; });
        if (context.job == nullptr) return;
        const std::function<void()>* job = context.job;
        context.job = nullptr;
        hold.unlock();
        (*job)();
        hold.lock();
        context.gameturn = false;
        context.changed.notify_all();
    }
}

void Program() {
    // named for a profiler's list of the frontend's threads
    pthread_setname_np(pthread_self(), "pinchwell game");
    {
        std::unique_lock<std::mutex> hold(context.lock);
        AwaitTurn(hold);
        if (context.closing) {
            context.returned = true;
            context.gameturn = false;
            context.changed.notify_all();
            return;
        }
    }
    // the program as a player's start runs it, without a command line of
    // its own: the content came as a handed demo
    char name[] = "pinchwell";
    char* argv[] = {name, nullptr};
    try {
        pw::entry::RunCabinet(1, argv);
    } catch (const std::exception& e) {
        // out of memory in the middle of a frame, most likely: the game
        // stops, the frontend goes on
        std::string line = std::string("pinchwell: the game stopped: ") + e.what();
        Log(RETRO_LOG_ERROR, line.c_str());
    }
    std::lock_guard<std::mutex> hold(context.lock);
    context.returned = true;
    context.gameturn = false;
    context.changed.notify_all();
}

// The frontend hands the turn and waits for it back.
void HandTurn(std::unique_lock<std::mutex>& hold) {
    context.gameturn = true;
    context.changed.notify_all();
    context.changed.wait(hold, [] { return !context.gameturn; });
}

}  // namespace

bool StartCabinet(const core::Handed* handed) {
    EndCabinet();
    context.closing = false;
    context.returned = false;
    context.gameturn = false;
    context.hashanded = handed != nullptr;
    context.handed = handed != nullptr ? *handed : core::Handed{};
    try {
        context.thread = std::thread(Program);
    } catch (const std::system_error& e) {
        std::string line = std::string("pinchwell: cannot start the game: ") + e.what();
        Log(RETRO_LOG_ERROR, line.c_str());
        return false;
    }
    context.started = true;
    return true;
}

bool RunTurn() {
    if (!context.started) return false;
    std::unique_lock<std::mutex> hold(context.lock);
    if (context.returned) return false;
    HandTurn(hold);
    return !context.returned;
}

void OnGame(const std::function<void()>& job) {
    if (!context.started) return;
    std::unique_lock<std::mutex> hold(context.lock);
    if (context.returned) return;
    context.job = &job;
    HandTurn(hold);
}

void EndCabinet() {
    if (!context.started) return;
    {
        std::unique_lock<std::mutex> hold(context.lock);
        context.closing = true;
        context.changed.notify_all();
        context.changed.wait(hold, [] { return context.returned; });
    }
    context.thread.join();
    context.started = false;
    context.hashanded = false;
}

bool CabinetRunning() {
    if (!context.started) return false;
    std::lock_guard<std::mutex> hold(context.lock);
    return !context.returned;
}

void EndTurn() {
    std::unique_lock<std::mutex> hold(context.lock);
    if (context.closing) return;
    context.gameturn = false;
    context.changed.notify_all();
    AwaitTurn(hold);
}

bool Closing() {
    std::lock_guard<std::mutex> hold(context.lock);
    return context.closing;
}

}  // namespace pw::retro

// ---- 1. the program's start (system.h) ---------------------------------------------

// The frontend's process is fit to run already.
void pw::core::ReadyProcess() {}

// The content (a demo) or the saved state the frontend handed the core.
bool pw::core::HandedDemo(Handed* handed) { return pw::retro::TakeHanded(handed); }

// The game's files are read from the core's folder (ReadFilesFrom), never
// from the frontend's working folder, which is left alone.
void pw::core::ReadyData() {}
