// web_page.cpp -- what the page's own scripts call in the program: the news
// that sound files fetched after the first frame have arrived.
//
// DEPENDENCIES: web_sound.cpp; called from pre.js, between the game's
// frames (the game's thread is waiting then, as for any page event).
#include "web_internal.h"

#include <emscripten/emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE void pw_web_sounds_arrived(void) { pw::web::SoundsArrived(); }
