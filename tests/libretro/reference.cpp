// The pretend system of the reference frames (reference.h): the SDL build's
// pictures and glyphs, no window, no sound, a clock of frames.
#include "reference.h"

#include "damage.h"
#include "entry.h"
#include "posix/posix.h"
#include "sdl_internal.h"
#include "system.h"

namespace pw::sdl {
void OpenDrawing();
void CloseDrawing();
}  // namespace pw::sdl

namespace pw::reference {
namespace {

// Set for the length of one PlayDemo call and called from WaitUntil, which is how the caller sees
// frames while RunCabinet is still running.
OnFrame hook;
bool shown = false;
long long ended = 0;

}  // namespace

int PlayDemo(const std::string& demo, const std::string& folder, const OnFrame& onframe) {
    hook = onframe;
    posix::ReadFilesFrom(folder.c_str());
    std::string path = demo;
    // Writable arrays and a copy of the path, since argv holds plain char pointers and a string
    // literal or the const demo cannot give one.
    char name[] = "pinchwell", play[] = "--play";
    char* argv[] = {name, play, path.data(), nullptr};
    int status = entry::RunCabinet(3, argv);
    posix::ReadFilesFrom(nullptr);
    hook = nullptr;
    return status;
}

}  // namespace pw::reference

namespace pw::core {

void ReadyProcess() {}
bool HandedDemo(Handed*) { return false; }
void ReadyData() {}
bool OpenSystem() {
    reference::ended = 0;
    reference::shown = false;
    sdl::OpenDrawing();
    return true;
}
void CloseSystem() { sdl::CloseDrawing(); }
void ShowTitle(const char*) {}
void PollEvents() {}
bool WindowClosed() { return false; }
bool WindowActive() { return true; }
void WaitForChange() {}
bool ReadHeldKeys(bool*, int*, int) { return false; }
void PauseSound() {}
void ResumeSound() {}
void ShowFrame(const Damage&) { reference::shown = true; }
// The clock moves when WaitUntil raises ended, never by itself, so a run does not depend on the
// machine's speed.
std::int64_t Now() { return reference::ended * kSecond / kFramesPerSecond; }
// The time asked for is ignored: one call ends one frame. The count goes up before the hook runs,
// hence the - 1 that names the frame just finished.
void WaitUntil(std::int64_t) {
    ++reference::ended;
    if (reference::hook) reference::hook(FrameNow() - 1, ComposedScreen(), reference::shown);
    // Cleared after the hook has read it, so a ShowFrame counts for its own frame and not for
    // later ones.
    reference::shown = false;
}
unsigned int MachineTicks() { return 0; }
bool SoundReady() { return false; }
int LoadEffect(const char*) { return -1; }
EffectState StateOfEffect(int) { return EffectState::kFailed; }
void FreeEffect(int) {}
int StartEffect(int, int) { return -1; }
void StopEffect() {}
int StartMusic(const char*, int) { return -1; }

}  // namespace pw::core
