// The twenty prize balls: loading the pictures, the scatter, the drawing
// order, the drawing.
#include "game.h"

Ball ball[20];
int ballrow[20];

// Sets one ball up as big (40) or small (10), with the swing it starts with.
static void SetBallSize(Ball* b, int big) {
    if (big) {
        b->w = 80;
        b->h = 80;
        b->weight = 40;
        b->liftswing = 2.0;
        b->carryswing = 6.0;
        b->kind = 1;
    } else {
        b->w = 64;
        b->h = 64;
        b->weight = 10;
        b->liftswing = 15.0;
        b->carryswing = 20.0;
        b->kind = 0;
    }
}

void InitBalls(void) {
    bgimage = LoadImageFile("./Data/bg.png");
    digitimage = LoadImageFile("./Data/digit.png");
    catcherimage = LoadImageFile("./Data/catcher.png");
    ballimage = LoadImageFile("./Data/ball.png");

    // four draws per ball, always in this order: x, y, size, face
    for (int i = 0; i < 20; i++) {
        ball[i].x = GetRandom() % 360 + 215;
        ball[i].y = GetRandom() % 139 + 202;
        SetBallSize(&ball[i], GetRandom() % 2 == 1);
        ball[i].face = GetRandom() % 2;
        ball[i].catchflag = 0;
        ball[i].getflag = 0;
        ball[i].holdflag = 0;
        ball[i].carrycount = 0;
    }
}

// Light balls first so the big ones cover them. The sort never looks at
// record 0, which is drawn first whatever its size; kept as the cabinet
// always behaved.
void SortBalls(void) {
    for (int i = 1; i < 20; i++) {
        for (int j = 1; j < 19; j++) {
            if (ball[i].weight < ball[j].weight) {
                Ball t = ball[i];
                ball[i] = ball[j];
                ball[j] = t;
            }
        }
    }
}

void DrawBalls(void) {
    Color white = MakeColor(255, 255, 255);
    for (int i = 0; i < 20; i++) {
        if (ball[i].holdflag) {
            ballrow[i] = (ball[i].face + 1) * 128;
            // a leftover read-out of the grabbed face; the background covers
            // it except where the glass is clear. Kept as it always was.
            DrawTextFormat(0, 40, white, "2=%d", ball[i].face);
        } else {
            ballrow[i] = 0;
        }
        int column = ball[i].kind == 1 ? 0 : 192;
        DrawImageRect((int)ball[i].x, (int)(ball[i].y - scroll), column, ballrow[i], ball[i].w,
                      ball[i].h, ballimage, 1, 0);
    }
}
