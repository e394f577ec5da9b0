// game.h -- the crane game's records, program-wide state and routines.
//
// One thread, one loop (WinMain in main.cpp). Everything that moves is
// counted in frames at 60 per second. The game calls only platform.h.
#ifndef PINCHWELL_GAME_H
#define PINCHWELL_GAME_H

#include "platform.h"

// One prize ball. The twenty of them live in ball[] for the whole run.
struct Ball {
    double x;           // left edge, scene pixels
    double y;           // top edge, scene pixels
    int w;              // 80 big, 64 small
    int h;              // equal to w
    int weight;         // 40 big, 10 small; orders the drawing
    double liftswing;   // swing in pixels while the claw lifts: 2.0 big, 15.0 small
    double carryswing;  // swing in pixels while the claw carries: 6.0 big, 20.0 small
    int kind;           // 1 big, 0 small
    int face;           // which grabbed picture the ball shows, 0 or 1
    int catchflag;      // 1 while the last grab test found it inside the claw
    int getflag;        // 1 once it counts in the result
    int holdflag;       // 1 once it has ever been grabbed; never cleared
    int carrycount;     // frames it has been carried
};

// Prize balls (balls.cpp).
extern Ball ball[20];
extern int ballrow[20];  // picture row of each ball for this frame
extern int bgimage, digitimage, catcherimage, ballimage;

// Which 480-row window of the two-screen scene is shown, 0 to 480 (result.cpp
// moves it; main.cpp owns it).
extern int scroll;

// Coins, credits and read-outs (coins.cpp).
extern int coin;        // coins left in the pocket, 100 yen each
extern int credit;      // plays bought and not yet spent
extern int prevf5;      // F5 on the previous frame
extern int guidestate;  // key hint: 0 the Z hint, 1 the X hint, -1 none
extern int guidecount;  // blink counter of the key hints

// The claw's grab test (catch.cpp).
extern int prevhold[20];

// The play cycle (crane.cpp).
extern int catchlist[20];  // entry e is e once ball e has been carried
extern int wonflag;        // a ball reached the chute during this release
extern int holeflag;       // latch of the chute rule for loose balls

// The game-over result (result.cpp).
extern int boxflag;      // the panel has reached full size
extern int resultcount;  // frames the final score has been shown
extern int score;        // the number on the panel's third line

// The entry routine's own variables, at their starting values. They live as
// long as the loop does; WinMain keeps them in this one record so that one
// pass of its loop can also be run on its own (the benchmarks do).
struct Cabinet {
    int state = -1;        // play state: -1 idle, 1 to 5 a play, 6 to 9 the result
    int catcherx = 0;      // crane, left edge of its picture
    int catchery = -320;   // crane, top edge of its picture
    int armcount = 0;      // the claw's closing count, 0 to 75
    int angle = 0;         // swing angle in degrees
    int nowz = 0;          // Z and X held this frame
    int nowx = 0;
    int prevz = 0;         // and on the frame before
    int prevx = 0;
    int zrelease = 0;      // Z or X let go this frame
    int xrelease = 0;
    int mesflag = 0;       // 1 while "Press F5 Key !!" shows
    int boxx = 320;        // the result panel
    int boxy = 240;
    int boxw = 0;
    int boxh = 0;
    int rollcount = 0;     // frames the panel's digits have rolled
    int lastscore = 0;     // the last result's score, shown top right
    int scoredigit[10] = {0};
    int smallcount = 0;    // balls counted on the panel this frame
    int bigcount = 0;
    Color white = 0;
};

// main.cpp
void DrawCatcher(int cx, int cy, int count);
void DrawBackground(int sx, int sy);
// Start-up before the generator is seeded: the window, then the loading
// text. -1 when the platform cannot start.
int OpenCabinet(Cabinet* c);
// Start-up after it: the pictures and the scatter, the back buffer, the
// drawing order, the music.
void LoadCabinet(void);
// One pass of the loop body, from the second message servicing to the flip.
void RunFrame(Cabinet* c);

// balls.cpp
void InitBalls(void);
void SortBalls(void);
void DrawBalls(void);

// catch.cpp
void CatchCheck(int cx, int cy);

// coins.cpp
void CoinInput(int* mesflag);
void DrawCredit(void);
void DrawGuide(void);

// crane.cpp: the play steps for states -1 to 5, run once per frame.
void RunPlaySteps(int* state, int* catcherx, int* catchery, int* armcount, int* angle,
                  int nowz, int nowx, int prevz, int prevx, int* zrelease, int* xrelease,
                  int* mesflag);

// result.cpp: the result steps for states 6 to 9, run right after the play
// steps in the same frame.
void RunResultSteps(int* state, int* boxx, int* boxy, int* boxw, int* boxh, int* rollcount,
                    int* lastscore, int* scoredigit, int* smallcount, int* bigcount);

#endif
