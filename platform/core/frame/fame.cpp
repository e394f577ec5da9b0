// fame.cpp -- the hall of fame over the dead cabinet (halloffame.h), a
// layer of its own (overlay.h). Once a game played by hand has shown its
// result and the view is back, a score among the ten best enters the table
// at once, under the last initials entered, so that nothing ends it
// unkept; then the initials are asked the arcade way, with the cabinet's
// own controls: Move steps the letter on, Hurry steps it back, Drop (or
// Coin) takes it; three letters, and the table shows with the new entry
// lit until the next key. The keyboard, a controller's pad and buttons and
// the page's touch buttons all hold those keys. Escape and New game go on
// doing what they do; a game ended before the third letter keeps the
// letters taken so far.
//
// Everything is drawn with the game's own calls from Data/fame.png, the
// cabinet's dot-matrix letters (tools/art/fame.cpp), and boxes in its
// colours: the same pixels on every system, at the window's scale. Without
// the picture the panel shows without its letters (said once, as any
// missing picture is).
#include "core.h"
#include "demo.h"
#include "halloffame.h"
#include "newgame.h"
#include "overlay.h"
#include "platform.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace pw::core {
namespace {

// The picture's letters, in the order tools/art/fame.cpp draws them, in
// three lights; small 12 x 16 cells in rows from the top, big 24 x 32 cells
// below them.
constexpr const char* kPicture = "./Data/fame.png";
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-";
enum Light { kPlain = 0, kLit = 1, kDim = 2 };
constexpr int kLights = 3;
constexpr int kSmallW = 12, kSmallH = 16;
constexpr int kBigW = 24, kBigH = 32;
constexpr int kBigY = kLights * kSmallH;

// The panel, in the cabinet's colours.
constexpr int kPanelX = 72, kPanelY = 36, kPanelW = 496, kPanelH = 408;
constexpr Color kChrome = 0xB3BDD1;
constexpr Color kPlum = 0x1A0C20;
constexpr Color kEdge = 0x5A3A64;

// A blinking letter: so many frames lit, as many plain.
constexpr long long kBlink = 16;

enum class Mode { kDown, kInitials, kTable };

class HallOfFame : public Layer {
public:
    void Draw(int width, int height) override {
        if (picture_ < 0 && !tried_) {
            tried_ = true;
            picture_ = LoadImageFile(kPicture);
        }
        const int dx = (width - 640) / 2, dy = (height - 480) / 2;
        DrawFilledBox(dx + kPanelX - 3, dy + kPanelY - 3, dx + kPanelX + kPanelW + 3,
                      dy + kPanelY + kPanelH + 3, kChrome, 1);
        DrawFilledBox(dx + kPanelX, dy + kPanelY, dx + kPanelX + kPanelW, dy + kPanelY + kPanelH,
                      kPlum, 1);
        DrawFilledBox(dx + kPanelX + 6, dy + kPanelY + 6, dx + kPanelX + kPanelW - 6,
                      dy + kPanelY + kPanelH - 6, kEdge, 0);
        x0_ = dx;
        y0_ = dy;
        if (mode_ == Mode::kInitials) {
            DrawInitials();
        } else {
            DrawTable();
        }
    }

    bool TakeKey(int key) override {
        if (mode_ == Mode::kTable) {
            // any key takes the table down; quitting and New game go on
            HideLayer(this);
            mode_ = Mode::kDown;
            return key != KEY_ESCAPE && key != kNewGameKey;
        }
        const int n = static_cast<int>(std::strlen(kInitialLetters));
        char& letter = letters_[at_];
        int i = static_cast<int>(std::strchr(kInitialLetters, letter) - kInitialLetters);
        switch (key) {
        case KEY_Z: letter = kInitialLetters[(i + 1) % n]; break;
        case KEY_TAB: letter = kInitialLetters[(i + n - 1) % n]; break;
        case KEY_X:
        case KEY_F5:
            if (++at_ == 3) {
                entry_.initials = letters_;
                KeepEntry(entry_, &table_, stderr);
                mode_ = Mode::kTable;
            } else {
                letters_[at_] = letter;  // the next letter starts where this one stands
            }
            break;
        default: return false;
        }
        since_ = frame_;
        return true;
    }

    void Tick(long long frame) override {
        frame_ = frame;
        if (decided_) return;
        // a demo played (or watched) is someone's game already
        if (!DemoRecording()) {
            decided_ = true;
            return;
        }
        if (!GameIsOver()) return;
        decided_ = true;
        long long score = ScoreNow();
        if (score <= 0) return;
        std::string place;
        LoadTable(&table_, &place, stderr);
        if (table_.RankOf(score) == 0) return;
        entry_ = EntryOfGame(DemoText(), score, table_.last);
        KeepEntry(entry_, &table_, stderr);
        std::memcpy(letters_, entry_.initials.c_str(), 3);
        letters_[3] = '\0';
        at_ = 0;
        since_ = frame;
        mode_ = Mode::kInitials;
        ShowLayer(this);
    }

    void Forget() override {
        // the letters taken so far are kept with the entry
        if (mode_ == Mode::kInitials && at_ > 0) {
            for (int i = at_; i < 3; ++i)
                letters_[i] = entry_.initials[static_cast<std::size_t>(i)];
            entry_.initials = letters_;
            KeepEntry(entry_, &table_, stderr);
        }
        mode_ = Mode::kDown;
        decided_ = false;
        picture_ = -1;
        tried_ = false;
    }

private:
    // One letter from the picture; false for one it has not (a space).
    void Letter(char c, int x, int y, bool big, Light light) {
        const char* at = c != '\0' ? std::strchr(kLetters, c) : nullptr;
        if (at == nullptr || picture_ < 0) return;
        int i = static_cast<int>(at - kLetters);
        if (big) {
            DrawImageRect(x0_ + x, y0_ + y, i * kBigW, kBigY + light * kBigH, kBigW, kBigH,
                          picture_, 1, 0);
        } else {
            DrawImageRect(x0_ + x, y0_ + y, i * kSmallW, light * kSmallH, kSmallW, kSmallH,
                          picture_, 1, 0);
        }
    }
    void Text(const char* text, int x, int y, bool big, Light light) {
        for (const char* p = text; *p != '\0'; ++p, x += big ? kBigW : kSmallW)
            Letter(*p, x, y, big, light);
    }
    // Centred on the panel.
    void Centred(const char* text, int y, bool big, Light light) {
        int w = static_cast<int>(std::strlen(text)) * (big ? kBigW : kSmallW);
        Text(text, kPanelX + (kPanelW - w) / 2, y, big, light);
    }
    bool BlinkOn() const { return ((frame_ - since_) / kBlink) % 2 == 0; }

    void DrawInitials() {
        Centred("HIGH SCORE", kPanelY + 24, true, kLit);
        char line[48];
        std::snprintf(line, sizeof line, "RANK %d", Rank());
        Centred(line, kPanelY + 76, false, kPlain);
        std::snprintf(line, sizeof line, "%lld", entry_.score);
        Centred(line, kPanelY + 100, true, kPlain);
        Centred("ENTER YOUR INITIALS", kPanelY + 160, false, kPlain);
        const int x = kPanelX + (kPanelW - 3 * kBigW - 2 * 16) / 2;
        for (int i = 0; i < 3; ++i) {
            Light light = i < at_ ? kPlain : i == at_ ? (BlinkOn() ? kLit : kPlain) : kDim;
            Letter(letters_[i], x + i * (kBigW + 16), kPanelY + 190, true, light);
            // the place of the letter being chosen, underlined
            if (i == at_) {
                DrawFilledBox(x0_ + x + i * (kBigW + 16), y0_ + kPanelY + 226,
                              x0_ + x + i * (kBigW + 16) + kBigW, y0_ + kPanelY + 229, 0xFF5A4E, 1);
            }
        }
        Centred("MOVE  NEXT LETTER", kPanelY + 270, false, kDim);
        Centred("HURRY  LETTER BACK", kPanelY + 292, false, kDim);
        Centred("DROP  TAKE IT", kPanelY + 314, false, kDim);
    }

    // The entry's place among those that count (1 to 10), 0 if pushed out.
    int Rank() const {
        int rank = 0;
        for (const Entry* e : table_.Counted()) {
            ++rank;
            if (e->demo == entry_.demo) return rank;
        }
        return 0;
    }

    void DrawTable() {
        Centred("HALL OF FAME", kPanelY + 20, true, kLit);
        int rank = 0;
        const int mine = Rank();
        for (const Entry* e : table_.Counted()) {
            ++rank;
            char line[64];
            std::snprintf(line, sizeof line, "%2d  %s %8lld  %s", rank, e->initials.c_str(),
                          e->score, e->date.c_str());
            Light light = rank == mine ? (BlinkOn() ? kLit : kPlain) : kPlain;
            Text(line, kPanelX + 32, kPanelY + 72 + (rank - 1) * 28, false, light);
        }
        // the places still free, as a cabinet shows them
        for (++rank; rank <= kTableSize; ++rank) {
            char line[64];
            std::snprintf(line, sizeof line, "%2d  ---  --------  ----------", rank);
            Text(line, kPanelX + 32, kPanelY + 72 + (rank - 1) * 28, false, kDim);
        }
        Centred("ANY KEY", kPanelY + kPanelH - 36, false, kDim);
    }

    Mode mode_ = Mode::kDown;
    bool decided_ = false;  // this game's result has been looked at
    Table table_;
    Entry entry_;
    char letters_[4] = "AAA";
    int at_ = 0;  // the letter being chosen
    long long frame_ = 0, since_ = 0;
    int picture_ = -1;
    bool tried_ = false;
    int x0_ = 0, y0_ = 0;
};

}  // namespace

Layer* HallOfFameLayer() {
    static HallOfFame fame;
    return &fame;
}

}  // namespace pw::core
