// damage.cpp -- every frame is drawn as the game's calls come, and shown
// whole.
#include "damage.h"

namespace pw::core {

bool ComposeFrame(Damage* out) {
    *out = Damage{};
    return true;
}

void ShowWholeNextFrame() {}

}  // namespace pw::core
