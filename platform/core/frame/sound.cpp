// The cabinet's two sound slots, the same rules on every platform: one
// effect slot, whose every call first stops the effect still playing (even
// when the new file then fails), and the music slot, which effects never
// touch. Decoded effects are kept by path: the game plays five different
// ones, and a coin or a fall must not wait for a decode again. A file that
// could not be played is remembered too, so an incomplete Data/ costs one
// look per sound.
//
// No frame waits for a decode either: a system that decodes on a thread of
// its own (Windows' MP3s) or in the browser hands out the sound at once,
// and an effect asked for before it is decoded starts late, from its
// beginning, at the first frame after its decode, unless the slot has been
// asked for another effect or stopped meanwhile. Such an effect is not
// waited for even with PLAY_WAIT (which the game never uses).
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

// The effect asked for while its sound was still decoding, and how it was
// to be played; -1 when none waits.
int latesound = -1;
int lateplay = PLAY_ONCE;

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

// The effect slot plays the sound now, or once it is decoded.
int StartOrWait(int sound, int playtype) {
    switch (StateOfEffect(sound)) {
    case EffectState::kDecoded: return StartEffect(sound, playtype);
    case EffectState::kDecoding:
        latesound = sound;
        lateplay = playtype == PLAY_WAIT ? PLAY_ONCE : playtype;
        return 0;
    case EffectState::kFailed: break;
    }
    return -1;
}

void StartLateEffect() {
    if (latesound < 0) return;
    EffectState state = StateOfEffect(latesound);
    if (state == EffectState::kDecoding) return;
    int sound = latesound;
    latesound = -1;
    if (state == EffectState::kDecoded) StartEffect(sound, lateplay);
}

void StartWaitingTune() {
    if (!tunewaits || !SoundReady()) return;
    tunewaits = false;
    static char name[kUtf8Limit];
    DecodeCp932(looptune, name, sizeof name);
    StartMusic(name, PLAY_LOOP);
}

}  // namespace

void ForgetEffects() {
    for (Effect& e : effects) {
        if (e.sound >= 0) FreeEffect(e.sound);
        e = Effect{};
    }
    nexteffect = 0;
    latesound = -1;
}

void StartWaitingSounds() {
    StartLateEffect();
    StartWaitingTune();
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
    // an effect still waiting for its decode gives way as one playing does
    latesound = -1;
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
    return StartOrWait(sound, playtype);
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
