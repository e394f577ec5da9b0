// The browser's entry: the game's own WinMain runs the whole program. When
// it returns the page stays, showing that the game has ended. A New game
// (F2 or Y held, or the page's button) ends WinMain with the canvas kept;
// the game's state is put back as the program started and WinMain runs
// again.
//
// Every game is recorded in memory, for the page's "Save this game" and
// "Share a link" (demo_link.js); a page opened with a demo in its link
// plays that demo first, held to the same checks as a demo file.
#include "demo.h"
#include "fresh_cabinet.h"
#include "newgame.h"
#include "platform.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// library_pinchwell.js: the link's demo, or null; the caller frees it.
extern "C" char* pw_web_link_demo();

namespace {

// A link's demo played, or said once why not (the game then starts as
// usual).
bool PlayLinkDemo() {
    char* text = pw_web_link_demo();
    if (text == nullptr) return false;
    std::size_t size = std::strlen(text);
    pw::core::Demo demo;
    std::string why;
    bool ok = size <= pw::core::kDemoSizeLimit && pw::core::ParseDemo(text, size, &demo, &why) &&
              pw::core::StartPlayingDemo(demo, false, &why);
    if (!ok && why.empty()) why = "larger than a demo may be";
    if (!ok) std::fprintf(stderr, "pinchwell: the link's demo: %s\n", why.c_str());
    std::free(text);
    return ok;
}

std::string saved;

}  // namespace

// The page's side (demo_link.js).
extern "C" {
// The demo of the game being played (closed at this frame) or just ended.
EMSCRIPTEN_KEEPALIVE const char* pw_demo_text() {
    saved = pw::core::DemoText();
    return saved.c_str();
}
// The page's New game button: no hold.
EMSCRIPTEN_KEEPALIVE void pw_new_game() { pw::core::AskNewGame(); }
// Whether the result has been shown (the page then offers the game).
EMSCRIPTEN_KEEPALIVE int pw_game_over() { return pw::fresh::GameIsOver() ? 1 : 0; }
}

int main() {
    pw::fresh::KeepStartingState();
    pw::core::SetGameOverTest(pw::fresh::GameIsOver);
    if (!PlayLinkDemo()) pw::core::StartRecordingInMemory();
    for (;;) {
        int result = WinMain(nullptr, nullptr, nullptr, 1);
        if (result != 0 || !pw::core::NewGameWanted()) return result == 0 ? 0 : 255;
        pw::fresh::RestoreStartingState();
        pw::core::BeginNewGame();
        if (!pw::core::DemoRecording()) pw::core::StartRecordingInMemory();
    }
}
