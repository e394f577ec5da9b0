// The pocket of coins, F5 for a credit, the credit digits and the blinking
// key hints.
#include "game.h"

int coin = 3;
int credit = 0;
int prevf5 = 0;
int guidestate = 0;
int guidecount = 0;

void CoinInput(int* mesflag) {
    if (prevf5 == 0 && IsKeyDown(KEY_F5) != 0) {
        if (coin < 1) {
            PlayEffectFile("./Data/\x83\x47\x83\x89\x81\x5b" "4.wav" /* エラー4.wav */, PLAY_ONCE);
        } else {
            credit += 1;
            if (credit > 99) credit = 99;
            *mesflag = 0;
            coin -= 1;
            PlayEffectFile("./Data/sei_ge_coin_watasu03.mp3", PLAY_ONCE);
        }
    }
    prevf5 = IsKeyDown(KEY_F5);
}

// The two LED digits belong to the cabinet and scroll with it. Past 99
// credits the tens cell runs on into the strip beyond the 9.
void DrawCredit(void) {
    int tens = credit / 10;
    int units = credit % 10;
    DrawImageRect(564, 422 - scroll, tens * 32, 0, 32, 32, digitimage, 1, 0);
    DrawImageRect(596, 422 - scroll, units * 32, 0, 32, 32, digitimage, 1, 0);
}

// The lit button blinks 31 frames on, 30 off: Z until Z is first pressed,
// then X until X is pressed.
void DrawGuide(void) {
    if (credit <= 0) return;
    guidecount += 1;
    if (guidecount > 30) {
        if (guidestate == 0) DrawImageRect(249, 418, 640, 0, 64, 48, bgimage, 1, 0);
        if (guidestate == 1) DrawImageRect(391, 409, 702, 0, 50, 60, bgimage, 1, 0);
    }
    if (guidecount > 60) guidecount = 0;
    if (IsKeyDown(KEY_Z) != 0) {
        guidestate = 1;
    } else if (guidestate == 1 && IsKeyDown(KEY_X) != 0) {
        guidestate = -1;
    }
}
