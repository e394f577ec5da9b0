// The entry routine: start-up, then one pass of the frame loop per
// presented frame until the player quits.
#include "game.h"

int bgimage = -1;
int digitimage = -1;
int catcherimage = -1;
int ballimage = -1;
int scroll = 0;

// The crane picture for the claw's closing stage: a new picture every 15
// frames, 0 open to 5 closed.
void DrawCatcher(int cx, int cy, int count) {
    DrawImageRect(cx, cy - scroll, (count / 15) * 128, 0, 128, 480, catcherimage, 1, 0);
}

// The cabinet over everything: balls and crane show through its windows.
void DrawBackground(int sx, int sy) {
    DrawImageRect(0, 0, sx, sy, 640, 480, bgimage, 1, 0);
}

int WinMain(void* instance, void* previnstance, char* cmdline, int showcmd) {
    (void)instance;
    (void)previnstance;
    (void)cmdline;
    (void)showcmd;
    int state = -1;
    int catcherx = 0;
    int catchery = -320;
    int armcount = 0;
    int angle = 0;
    int nowz = 0;
    int nowx = 0;
    int prevz = 0;
    int prevx = 0;
    int zrelease = 0;
    int xrelease = 0;
    int mesflag = 0;
    int boxx = 320;
    int boxy = 240;
    int boxw = 0;
    int boxh = 0;
    int rollcount = 0;
    int lastscore = 0;
    int scoredigit[10] = {0};
    int smallcount = 0;
    int bigcount = 0;
    Color white = MakeColor(255, 255, 255);

    ChangeWindowMode(1);
    SetScreenMode(640, 480, 32, 60);
    SetTitleText("Pinchwell ver0.8a");
    if (PlatformInit() == -1) return -1;

    // still on the visible screen, so it shows while the pictures load
    DrawText(0, 0, "\x83\x66\x81\x5b\x83\x5e\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86" /* データ読み込み中 */,
             white, 0);
    SeedRandom(GetTickCount());
    InitBalls();
    SelectBackBuffer();
    SortBalls();
    PlayMusicFile("./Data/color drop.mp3", PLAY_LOOP);

    while (ProcessWindowMessages() == 0 && IsKeyDown(KEY_ESCAPE) == 0) {
        ProcessWindowMessages();
        ClearBackBuffer();
        CoinInput(&mesflag);

        // balls and crane as they stood at the end of the last frame
        DrawBalls();
        DrawCatcher(catcherx, catchery, armcount);
        DrawBackground(0, scroll);
        DrawCredit();
        DrawGuide();

        nowz = IsKeyDown(KEY_Z);
        nowx = IsKeyDown(KEY_X);
        RunPlaySteps(&state, &catcherx, &catchery, &armcount, &angle, nowz, nowx, prevz, prevx,
                     &zrelease, &xrelease, &mesflag);
        RunResultSteps(&state, &boxx, &boxy, &boxw, &boxh, &rollcount, &lastscore, scoredigit,
                       &smallcount, &bigcount);

        DrawTextFormat(500, 0, white, "Score=%08d", lastscore);
        DrawTextFormat(0, 0, white, "\x82\xb1\x82\xc3\x82\xa9\x82\xa2=%03d\x89\x7e" /* こづかい=%03d円 */,
                       coin * 100);
        prevz = nowz;
        prevx = nowx;
        FlipScreen();
    }

    PlatformEnd();
    return 0;
}
