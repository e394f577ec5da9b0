// window.cpp -- what the game asks of its window before PlatformInit opens
// it: the picture's size and the title. The same on every system; each
// shows the title on a window of its own (ShowTitle).
#include "core.h"
#include "headless.h"
#include "system.h"
#include "platform.h"

namespace pw::core {
namespace {

WindowWish wish;

}  // namespace

const WindowWish& TheWindowWish() { return wish; }

}  // namespace pw::core

// The cabinet is always a window: a full screen is the player's choice.
int ChangeWindowMode(int) { return 0; }

int SetScreenMode(int width, int height, int, int) {
    if (pw::core::Headless()) return 0;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return -1;
    pw::core::wish.width = width;
    pw::core::wish.height = height;
    return 0;
}

int SetTitleText(const char* text) {
    if (pw::core::Headless()) return 0;
    if (text == nullptr) text = "";
    pw::core::DecodeCp932(text, pw::core::wish.title, sizeof pw::core::wish.title);
    pw::core::ShowTitle(pw::core::wish.title);
    return 0;
}
