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

int OpenCabinet(Cabinet* c) {
    c->white = MakeColor(255, 255, 255);
    ChangeWindowMode(1);
    SetScreenMode(640, 480, 32, 60);
    SetTitleText("Pinchwell ver0.8a");
    if (PlatformInit() == -1) return -1;
    // still on the visible screen, so it shows while the pictures load
    DrawText(0, 0, "\x83\x66\x81\x5b\x83\x5e\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x92\x86" /* データ読み込み中 */,
             c->white, 0);
    return 0;
}

void LoadCabinet(void) {
    InitBalls();
    SelectBackBuffer();
    SortBalls();
    PlayMusicFile("./Data/color drop.mp3", PLAY_LOOP);
}

void RunFrame(Cabinet* c) {
    ProcessWindowMessages();
    ClearBackBuffer();
    CoinInput(&c->mesflag);

    // balls and crane as they stood at the end of the last frame
    DrawBalls();
    DrawCatcher(c->catcherx, c->catchery, c->armcount);
    DrawBackground(0, scroll);
    DrawCredit();
    DrawGuide();

    c->nowz = IsKeyDown(KEY_Z);
    c->nowx = IsKeyDown(KEY_X);
    RunPlaySteps(&c->state, &c->catcherx, &c->catchery, &c->armcount, &c->angle, c->nowz, c->nowx,
                 c->prevz, c->prevx, &c->zrelease, &c->xrelease, &c->mesflag);
    RunResultSteps(&c->state, &c->boxx, &c->boxy, &c->boxw, &c->boxh, &c->rollcount,
                   &c->lastscore, c->scoredigit, &c->smallcount, &c->bigcount);

    DrawTextFormat(500, 0, c->white, "Score=%08d", c->lastscore);
    DrawTextFormat(0, 0, c->white, "\x82\xb1\x82\xc3\x82\xa9\x82\xa2=%03d\x89\x7e" /* こづかい=%03d円 */,
                   coin * 100);
    c->prevz = c->nowz;
    c->prevx = c->nowx;
    FlipScreen();
}

int WinMain(void* instance, void* previnstance, char* cmdline, int showcmd) {
    (void)instance;
    (void)previnstance;
    (void)cmdline;
    (void)showcmd;
    Cabinet cabinet;

    if (OpenCabinet(&cabinet) == -1) return -1;
    SeedRandom(GetTickCount());
    LoadCabinet();

    while (ProcessWindowMessages() == 0 && IsKeyDown(KEY_ESCAPE) == 0) RunFrame(&cabinet);

    PlatformEnd();
    return 0;
}
