// One play of the crane: move right, lower, close, lift with the swing,
// carry back to the chute, release; then the credit is settled.
#include <cmath>

#include "game.h"

int catchlist[20] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int wonflag = 0;
int holeflag = 0;

// A ball in the chute has left the cabinet: it lies at row 748 and nothing
// moves it again.
static int IsDelivered(const Ball* b) { return b->y >= 748; }

static void DeliverBall(Ball* b) {
    b->y = 748;
    b->catchflag = 0;
    credit += 1;
    wonflag = 1;
    b->getflag = 1;
}

// The steps run in this order every frame, each seeing the state the
// earlier ones left, so one frame can pass from a state into the next.
void RunPlaySteps(int* state, int* catcherx, int* catchery, int* armcount, int* angle,
                  int nowz, int nowx, int prevz, int prevx, int* zrelease, int* xrelease,
                  int* mesflag) {
    *zrelease = 0;
    *xrelease = 0;

    // Z held moves the crane right, one pixel a frame, with no limit
    if (*state == -1 && nowz && credit > 0) {
        *catcherx += 1;
    } else if (prevz) {
        *zrelease = 1;
    }

    if (*state == -1 && *zrelease == 1 && credit == 0) *mesflag = 1;

    if (*mesflag == 1) DrawText(250, 240, "Press F5 Key !!", MakeColor(255, 255, 255), 0);

    // letting go of Z commits the move
    if (*state == -1 && *zrelease == 1 && credit != 0) {
        *mesflag = 0;
        *state = 1;
    }

    // X held lowers the claw; letting go of it, or the bottom, closes it
    if (*state == 1 && nowx) {
        *catchery += 1;
        if (*catchery > 0) *state = 2;
    } else if (prevx) {
        *xrelease = 1;
    }

    if (*xrelease == 1 && *state == 1) *state = 2;

    // the claw closes over 76 frames, then the grab test decides
    if (*state == 2) {
        *armcount += 1;
        if (*armcount > 75) {
            *state = 3;
            *armcount = 75;
            CatchCheck(*catcherx, *catchery);
        }
    }

    // lifting: the held balls rise and swing; the angle wraps here
    if (*state == 3) {
        *catchery -= 1;
        *angle += 7;
        if (*angle > 360) *angle = 0;
        for (int i = 0; i < 20; i++) {
            if (ball[i].catchflag == 1) {
                ball[i].y -= 1.0;
                ball[i].x = cos(*angle * 3.14159265 / 180) * ball[i].liftswing + *catcherx + 30;
                CatchCheck(*catcherx, *catchery);
            }
        }
        if (*catchery < -250) *state = 4;
    }

    // carrying back to the chute, Tab for speed; the angle runs on unwrapped
    if (*state == 4) {
        if (IsKeyDown(KEY_TAB) != 0) {
            *catcherx -= 5;
        } else {
            *catcherx -= 1;
        }
        *angle += 7;
        for (int e = 0; e < 20; e++) {
            // a carried ball that slipped out drops to the floor and still
            // counts in the result; kept as the cabinet always behaved
            if (catchlist[e] != -1 && ball[e].catchflag == 0 && !IsDelivered(&ball[e])) {
                ball[e].y += 5.0;
                if (ball[e].y > 336) {
                    ball[e].y = 336;
                    ball[e].catchflag = 0;
                    ball[e].getflag = 1;
                }
            }
            if (ball[e].catchflag == 1) {
                catchlist[e] = e;
                ball[e].x = cos(*angle * 3.14159265 / 180) * ball[e].carryswing + *catcherx + 30;
                ball[e].carrycount += 1;
                CatchCheck(*catcherx, *catchery);
            }
        }
        if (*catcherx < 20) {
            *catcherx = 20;
            *state = 5;
        }
    }

    // releasing over the chute: the claw opens over 76 frames
    if (*state == 5) {
        *armcount -= 1;
        for (int e = 0; e < 20; e++) {
            if (ball[e].catchflag == 1) {
                ball[e].y += 10.0;
                if (ball[e].y > 268) DeliverBall(&ball[e]);
            } else if (ball[e].x <= 215 && !IsDelivered(&ball[e])) {
                // a loose ball over the chute falls in too
                ball[e].y += 10.0;
                if (holeflag == 0 && ball[e].y > 268) DeliverBall(&ball[e]);
                holeflag = ball[e].y > 215 ? 1 : 0;
            }
        }
        if (*armcount < 0) {
            *armcount = 0;
            if (wonflag == 1) {
                // a win costs nothing
                PlayEffectFile("./Data/ta_ge_quiz_yes01.mp3", PLAY_ONCE);
                wonflag = 0;
            } else {
                // nothing won: the play costs a credit and the swings start
                // again from their first width
                credit -= 1;
                PlayEffectFile("./Data/Huseikai01-1.wav", PLAY_ONCE);
                for (int e = 0; e < 20; e++) {
                    if (ball[e].weight == 40) {
                        ball[e].liftswing = 2.0;
                        ball[e].carryswing = 6.0;
                    } else {
                        ball[e].liftswing = 15.0;
                        ball[e].carryswing = 20.0;
                    }
                }
            }
            if (credit != 0 || coin != 0) {
                *state = -1;
            } else {
                *state = 6;
            }
        }
    }
}
