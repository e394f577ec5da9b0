// The game-over result: the view scrolls down to the cabinet's lower body,
// a panel opens and rolls random digits for three seconds, shows the balls
// that count and the score for five, and the view scrolls back.
#include "game.h"

int boxflag = 0;
int resultcount = 0;
int score = 0;

void RunResultSteps(int* state, int* boxx, int* boxy, int* boxw, int* boxh, int* rollcount,
                    int* lastscore, int* scoredigit, int* smallcount, int* bigcount) {
    if (*state == 6) {
        scroll += 3;
        if (scroll > 480) {
            scroll = 480;
            *state = 7;
        }
    }

    if (*state == 7) *state = 8;

    if (*state == 8) {
        *smallcount = 0;
        *bigcount = 0;

        // the panel grows out of the screen centre
        *boxx -= 3;
        if (*boxx < 195) *boxx = 195;
        *boxy -= 1;
        if (*boxy < 155) *boxy = 155;
        *boxw += 3;
        if (*boxw > 254) *boxw = 254;
        *boxh += 1;
        if (*boxh > 159) {
            *boxh = 159;
            boxflag = 1;
        }
        DrawFilledBox(*boxx, *boxy, *boxx + *boxw, *boxy + *boxh, MakeColor(0, 0, 0), 1);

        if (boxflag == 1) {
            // a fresh random number every frame while the digits roll
            for (int k = 0; k < 8; k++) scoredigit[k] = GetRandom() % 10;
            *rollcount += 1;
            score = scoredigit[7] * 10000000 + scoredigit[6] * 1000000 + scoredigit[5] * 100000 +
                    scoredigit[0] * 10000 + scoredigit[1] * 1000 + scoredigit[2] * 100 +
                    scoredigit[3] * 10 + scoredigit[4];

            // after three seconds the real tally stands, for five more
            if (*rollcount > 180) {
                for (int i = 0; i < 20; i++) {
                    if (ball[i].getflag == 1) {
                        if (ball[i].kind == 0) {
                            *smallcount += 1;
                        } else {
                            *bigcount += 1;
                        }
                    }
                }
                score = *bigcount * 10000 + *smallcount * 1000;
                resultcount += 1;
                if (resultcount > 300) {
                    *smallcount = 0;
                    *bigcount = 0;
                    *rollcount = 0;
                    boxflag = 0;
                    *lastscore = score;
                    score = 0;
                    resultcount = 0;
                    *state = 9;
                }
            }

            Color white = MakeColor(255, 255, 255);
            DrawTextFormat(*boxx + 10, *boxy + 20, white,
                           "\x8f\xac\x82\xb3\x82\xa2\x83\x7b\x81\x5b\x83\x8b=1000\x81\x7e%d" /* 小さいボール=1000×%d */,
                           *smallcount);
            DrawTextFormat(*boxx + 10, *boxy + 40, white,
                           "\x91\xe5\x82\xab\x82\xa2\x83\x7b\x81\x5b\x83\x8b=10000\x81\x7e%d" /* 大きいボール=10000×%d */,
                           *bigcount);
            DrawTextFormat(*boxx + 10, *boxy + 60, white, "Score=%08d", score);
        }
    }

    if (*state == 9) {
        scroll -= 3;
        if (scroll < 0) {
            scroll = 0;
            *state = -1;
        }
    }
}
