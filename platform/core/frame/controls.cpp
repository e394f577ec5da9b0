// controls.cpp -- the card of the controls: what each key does, drawn over
// the cabinet in the cabinet's own colours from Data/card.png (the panel
// and a key cap; tools/art draws it), the texts in the game's own face.
// F1 brings it up at any time, as do a controller's guide button, Back
// tapped and the page's "?" button; it comes by itself once a new cabinet
// has stood ten seconds without a key (kControlsAfter frames), unless a
// demo plays; the next key, whatever it is, takes it down and is not the
// game's (overlay.h). Where a controller is plugged in, or the page shows
// its touch buttons, their names stand beside the keys. Without the
// picture the card is a plain panel; without a font, only the panel.
#include "core.h"
#include "damage.h"
#include "demo.h"
#include "overlay.h"
#include "platform.h"

namespace pw::core {
namespace {

// The card's picture: the panel at (0, 0), the key cap beside it.
constexpr const char* kPicture = "./Data/card.png";
constexpr int kPanelW = 544;
constexpr int kPanelH = 360;
constexpr int kCapX = 544;
constexpr int kCapW = 48;
constexpr int kCapH = 22;

// Where things are on the panel, from its top-left corner.
constexpr int kTitleBand = 52;  // the picture's own title over the rows
constexpr int kHeadY = 58;      // the names of the extra columns
constexpr int kFirstRowY = 80;
constexpr int kRowStep = 26;
constexpr int kCapLeft = 20;
constexpr int kWhatLeft = 80;
constexpr int kPadLeft = 356;
constexpr int kTouchLeft = 456;
constexpr int kRulesY = 246;
constexpr int kRuleStep = 20;
constexpr int kFootY = 332;

// The cabinet's colours: cream on plum, the key names dark on chrome, the
// controllers' names blue as the Z button, the touch buttons' pink.
constexpr Color kCream = 0xFFF1DC;
constexpr Color kInk = 0x1A1C28;
constexpr Color kPlum = 0x2A0D2C;
constexpr Color kPink = 0xFF6FB5;
constexpr Color kPadBlue = 0x8FD0FF;
constexpr Color kTouchPink = 0xFFA8D8;
constexpr Color kGold = 0xFFD21A;
constexpr Color kDim = 0xB89AB0;

struct Row {
    const char* key;
    const char* what;
    const char* pad;
    const char* touch;
};
constexpr Row kRows[] = {
    {"F5", "drop a coin: one play", "Start", "Coin"},
    {"Z", "hold: the crane goes right", "right", "Move"},
    {"X", "hold to lower, let go to grab", "down, A", "Drop"},
    {"Tab", "hold: carry the catch faster", "B, RB", "Hurry"},
    {"F2", "hold a second: a new game", "Y held", "menu"},
    {"Esc", "quit", "Back held", ""},
};
// What counts as a catch in this cabinet, and what a catch gives.
constexpr const char* kRules[] = {
    "A ball is caught only if it lies wholly between the",
    "tips as the claw closes: let go of X when the tips are",
    "just past a ball's middle. At the bottom: nothing.",
    "A ball in the chute: that play is free, plus one more.",
};
constexpr const char* kFoot = "F1: this card    any key: back to the game";

class Controls : public Layer {
public:
    void Draw(int width, int height) override {
        const int x = (width - kPanelW) / 2, y = (height - kPanelH) / 2;
        if (picture < 0 && !tried) {
            tried = true;
            picture = LoadImageFile(kPicture);
        }
        if (picture >= 0) {
            DrawImageRect(x, y, 0, 0, kPanelW, kPanelH, picture, 1, 0);
        } else {
            DrawFilledBox(x, y, x + kPanelW, y + kPanelH, kPlum, 1);
            DrawFilledBox(x, y, x + kPanelW, y + kPanelH, kPink, 0);
            DrawFilledBox(x + 1, y + 1, x + kPanelW - 1, y + kTitleBand, kPink, 1);
            Centred(x + kPanelW / 2, y + 18, "HOW TO PLAY", kPlum, 0);
        }
        const bool pads = PadsInUse();
        if (pads) DrawText(x + kPadLeft, y + kHeadY, "game pad", kDim, 0);
        if (touch) DrawText(x + kTouchLeft, y + kHeadY, "touch", kDim, 0);
        int rowy = y + kFirstRowY;
        for (const Row& r : kRows) {
            if (picture >= 0) {
                DrawImageRect(x + kCapLeft, rowy - 3, kCapX, 0, kCapW, kCapH, picture, 1, 0);
            } else {
                DrawFilledBox(x + kCapLeft, rowy - 3, x + kCapLeft + kCapW, rowy - 3 + kCapH,
                              kCream, 1);
            }
            Centred(x + kCapLeft + kCapW / 2, rowy, r.key, kInk, 0);
            DrawText(x + kWhatLeft, rowy, r.what, kCream, 0);
            if (pads) DrawText(x + kPadLeft, rowy, r.pad, kPadBlue, 0);
            if (touch) DrawText(x + kTouchLeft, rowy, r.touch, kTouchPink, 0);
            rowy += kRowStep;
        }
        int ruley = y + kRulesY;
        for (const char* line : kRules) {
            DrawText(x + kCapLeft, ruley, line, kCream, 0);
            ruley += kRuleStep;
        }
        Centred(x + kPanelW / 2, y + kFootY, kFoot, kGold, 0);
    }

    // Any key takes the card down, and is not the game's.
    bool TakeKey(int) override {
        HideLayer(this);
        return true;
    }

    bool Summon(int key) override {
        touched = true;
        if (key != kControlsKey) return false;
        Show();
        return true;
    }

    // At the cabinet's 600th frame, untouched since it started (and not a
    // demo playing, nor a game taken up from a frontend's state, which
    // plays its demo up to there): the card comes.
    void Tick(long long frame) override {
        if (touched || came || frame != kControlsAfter || DemoPlaying()) return;
        came = true;
        Show();
    }

    void Forget() override {
        picture = -1;
        tried = false;
        touched = false;
        came = false;
    }

    void Show() {
        // a picture missing when the card last came may be there by now
        if (picture < 0) tried = false;
        ShowLayer(this);
    }

    bool touch = false;

private:
    // A text centred on cx.
    static void Centred(int cx, int top, const char* text, Color color, Color edge) {
        DrawText(cx - TextWidth(text) / 2, top, text, color, edge);
    }

    int picture = -1;
    bool tried = false;
    bool touched = false;  // a key has gone down in this game
    bool came = false;     // the card has come by itself in this game
};

Controls controls;

}  // namespace

Layer* ControlsCard() { return &controls; }

void ToggleControls() {
    if (LayerShown(&controls)) {
        HideLayer(&controls);
    } else {
        controls.Show();
    }
}

bool ControlsShown() { return LayerShown(&controls); }

void UseTouchNames(bool on) { controls.touch = on; }

}  // namespace pw::core
