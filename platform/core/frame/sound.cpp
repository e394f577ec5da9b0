// The cabinet's two sound slots, the same rules on every platform: one
// effect slot, whose every call first stops the effect still playing (even
// when the new file then fails), and the music slot, which effects never
// touch. Decoded effects are kept by path: the game plays five different
// ones, and a coin or a fall must not wait for a decode again. A file that
// could not be played is remembered too, so an incomplete Data/ costs one
// look per sound.
#include "core.h"
#include "headless.h"
#include "system.h"
#include "files.h"
#include "platform.h"

#include <cstring>
#include <string>

namespace pw::core {
namespace {

struct Effect {
    std::string path;  // as the game passed it (cp932)
    int sound = -1;    // the platform's handle
    bool failed = false;
    bool Used() const { return sound >= 0 || failed; }
};
Effect effects[kEffectSlots];
int nexteffect = 0;  // the slot a new effect takes when all are used

// The looping tune the game asked for last, as it passed it (cp932), or
// empty; and whether it waits for a device to start on. A fixed array: the
// frame's look at it allocates nothing.
char looptune[kUtf8Limit] = {};
bool tunewaits = false;

// The tune, when it loops and its path fits.
void KeepTune(const char* path, int playtype) {
    if (playtype != PLAY_LOOP || std::strlen(path) >= sizeof looptune) return;
    std::strcpy(looptune, path);
}

const Effect* Kept(const char* path) {
    for (const Effect& e : effects) {
        if (e.Used() && e.path == path) return &e;
    }
    return nullptr;
}

// The slot the next new file takes: a free one, else the one kept longest,
// whose sound is let go first.
Effect& FreeSlot() {
    for (Effect& e : effects) {
        if (!e.Used()) return e;
    }
    Effect& e = effects[nexteffect];
    nexteffect = (nexteffect + 1) % kEffectSlots;
    if (e.sound >= 0) FreeEffect(e.sound);
    e = Effect{};
    return e;
}

}  // namespace

void ForgetEffects() {
    for (Effect& e : effects) {
        if (e.sound >= 0) FreeEffect(e.sound);
        e = Effect{};
    }
    nexteffect = 0;
}

void StartWaitingTune() {
    if (!tunewaits || !SoundReady()) return;
    tunewaits = false;
    static char name[kUtf8Limit];
    DecodeCp932(looptune, name, sizeof name);
    StartMusic(name, PLAY_LOOP);
}

void TuneLost() { tunewaits = looptune[0] != '\0'; }

void ForgetTune() {
    looptune[0] = '\0';
    tunewaits = false;
}

}  // namespace pw::core

using namespace pw::core;

int PlayEffectFile(const char* path, int playtype) {
    if (Headless()) return 0;
    bool ready = SoundReady();
    if (ready) StopEffect();
    if (path == nullptr) return -1;
    const Effect* kept = ready ? Kept(path) : nullptr;
    if (kept != nullptr && kept->failed) return -1;
    int sound = kept != nullptr ? kept->sound : -1;
    if (sound < 0) {
        static char name[kUtf8Limit];
        DecodeCp932(path, name, sizeof name);
        if (!ready) return FileIsThere(name) ? 0 : -1;
        Effect& e = FreeSlot();
        e.path = path;
        e.sound = LoadEffect(name);
        e.failed = e.sound < 0;
        if (e.failed) return -1;
        sound = e.sound;
    }
    return StartEffect(sound, playtype);
}

int PlayMusicFile(const char* path, int playtype) {
    if (Headless()) return 0;
    if (path == nullptr) return -1;
    static char name[kUtf8Limit];
    DecodeCp932(path, name, sizeof name);
    if (!SoundReady()) {
        if (!FileIsThere(name)) return -1;
        // the newest music asked for is the one that would be playing; a
        // tune played once is not worth hearing late, a looping one waits
        // for a device as one lost with its device does
        ForgetTune();
        KeepTune(path, playtype);
        TuneLost();
        return 0;
    }
    ForgetTune();
    int started = StartMusic(name, playtype);
    if (started == 0) KeepTune(path, playtype);
    return started;
}
