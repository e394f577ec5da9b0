// The claw's grab test: a ball is held while its whole box lies strictly
// inside the grab box near the bottom of the crane picture.
#include "game.h"

int prevhold[20];

void CatchCheck(int cx, int cy) {
    for (int i = 0; i < 20; i++) {
        Ball* b = &ball[i];
        // touching an edge of the box is outside
        if (cx + 8 < b->x && cx + 116 > b->x + b->w && cy + 370 < b->y && cy + 470 > b->y + b->h) {
            b->catchflag = 1;
            b->holdflag = 1;
        } else {
            b->catchflag = 0;
        }
        // the grip sounds once per ball in a whole run
        if (prevhold[i] == 0 && b->holdflag) {
            PlayEffectFile("./Data/cat1a.mp3", PLAY_ONCE);
        }
        prevhold[i] = b->holdflag;
    }
}
