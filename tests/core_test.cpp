// The platform core on its own, against a pretend system: the hooks a real
// platform supplies are defined here, so each rule of the core (code page
// 932, the keys' tap rule and their sources, the frame deadlines, the glyph
// runs and their edge, the effect slot) is checked without any window.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core.h"
#include "overlay.h"
#include "sharp_check.h"
#include "damage.h"
#include "demo.h"
#include "platform.h"
#include "system.h"

namespace pw::core {

// ---- the pretend system --------------------------------------------------

namespace fake {
int shown = 0;  // ShowScreenNow calls
bool font = true;
std::map<std::string, int> loads;  // LoadEffect calls by path
std::vector<std::string> started;  // effects started, by path
std::vector<int> startedhow;       // and the play type of each
// Files whose sound is still decoding, and files whose decode fails after
// LoadEffect gave a handle for them.
std::set<std::string> decoding;
std::set<std::string> undecodable;
int stops = 0;
std::vector<int> freed;
bool sound = true;
std::vector<std::string> paths;  // the path of each handle LoadEffect gave
std::vector<std::string> music;  // StartMusic calls: the path, then " loop" or " once"

// The window and its clock, for the frame's servicing.
bool opens = true;                // OpenSystem succeeds
bool closed = false;              // WindowClosed
bool active = true;               // WindowActive
std::int64_t now = 0;             // Now(), in nanoseconds
std::vector<std::int64_t> waits;  // WaitUntil's deadlines
std::vector<std::string> calls;   // the system calls, in order
// Events that arrive at the next PollEvents or WaitForChange, each run once.
std::vector<void (*)()> events;
// What ReadHeldKeys reports: false, or the keys by place and their labels.
bool canread = true;
bool held[kKeyCount] = {};
int labels[kKeyCount] = {};
void Reset() {
    opens = true;
    closed = false;
    active = true;
    now = 0;
    waits.clear();
    calls.clear();
    events.clear();
    canread = true;
    sound = true;
    music.clear();
    for (bool& h : held) h = false;
    for (int& l : labels) l = 0;
}
void RunEvents() {
    std::vector<void (*)()> due;
    due.swap(events);
    for (auto e : due) e();
}
}  // namespace fake

void ReadyProcess() {}
bool HandedDemo(Handed*) { return false; }
void ReadyData() {}
unsigned int MachineTicks() { return 0; }

bool OpenSystem() {
    fake::calls.push_back("open");
    return fake::opens;
}
void CloseSystem() { fake::calls.push_back("close"); }
void PollEvents() {
    fake::calls.push_back("poll");
    fake::RunEvents();
}
bool WindowClosed() { return fake::closed; }
bool WindowActive() { return fake::active; }
void WaitForChange() {
    fake::calls.push_back("wait");
    fake::now += kSecond / 10;
    fake::RunEvents();
}
bool ReadHeldKeys(bool* held, int* labels, int count) {
    fake::calls.push_back("held");
    if (!fake::canread) return false;
    for (int i = 0; i < count; ++i) {
        held[i] = fake::held[i];
        labels[i] = fake::labels[i];
    }
    return true;
}
void PauseSound() { fake::calls.push_back("pause"); }
void ResumeSound() { fake::calls.push_back("resume"); }
void ShowFrame(const Damage&) {
    ++fake::shown;
    fake::calls.push_back("show");
}
std::int64_t Now() { return fake::now; }
void WaitUntil(std::int64_t deadline) {
    fake::waits.push_back(deadline);
    if (deadline > fake::now) fake::now = deadline;
}
void ShowTitle(const char*) {}

bool DecodePicture(const unsigned char*, std::size_t, Picture*) { return false; }

bool HaveFont() { return fake::font; }

namespace fake {
int glyphs = 0;  // RenderGlyph calls
}  // namespace fake

// Every glyph is a 4 x 6 cell: 'I' a one-pixel column in the cell's second
// column, anything else a solid 2 x 2 block at (1, 1); the pen moves 5.
bool RenderGlyph(char32_t code, GlyphMask* out) {
    ++fake::glyphs;
    out->left = 0;
    out->width = 4;
    out->height = 6;
    out->advance = 5;
    out->ink.assign(24, 0);
    if (code == U'I') {
        for (int y = 0; y < 6; ++y) out->ink[y * 4 + 1] = 1;
    } else {
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 3; ++x) out->ink[y * 4 + x] = 1;
    }
    return true;
}

bool SoundReady() { return fake::sound; }

int LoadEffect(const char* path) {
    ++fake::loads[path];
    if (std::strstr(path, "bad") != nullptr) return -1;
    fake::paths.push_back(path);
    return static_cast<int>(fake::paths.size()) - 1;
}

void FreeEffect(int sound) { fake::freed.push_back(sound); }

EffectState StateOfEffect(int sound) {
    const std::string& path = fake::paths.at(static_cast<std::size_t>(sound));
    if (fake::decoding.count(path) != 0) return EffectState::kDecoding;
    return fake::undecodable.count(path) != 0 ? EffectState::kFailed : EffectState::kDecoded;
}

int StartEffect(int sound, int playtype) {
    const std::string& path = fake::paths.at(static_cast<std::size_t>(sound));
    EXPECT_EQ(StateOfEffect(sound), EffectState::kDecoded) << path << " started before its decode";
    fake::started.push_back(path);
    fake::startedhow.push_back(playtype);
    return 0;
}

void StopEffect() { ++fake::stops; }

int StartMusic(const char* path, int playtype) {
    fake::music.push_back(std::string(path) + (playtype == PLAY_LOOP ? " loop" : " once"));
    return 0;
}

}  // namespace pw::core

namespace {

using namespace pw::core;

// ---- code page 932 ---------------------------------------------------------

// What the C library's converter makes of the bytes, with the same rule for
// a byte that starts no character: U+FFFD, and the next byte read afresh.
std::string IconvReference(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "CP932");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        bool done = false;
        for (std::size_t len = 1; len <= 2 && i + len <= in.size() && !done; ++len) {
            char buf[8];
            char* ip = const_cast<char*>(in.data() + i);
            std::size_t il = len;
            char* op = buf;
            std::size_t ol = sizeof buf;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0) {
                out.append(buf, sizeof buf - ol);
                i += len;
                done = true;
            } else if (errno != EINVAL) {
                break;  // not the start of a longer character either
            }
        }
        if (!done) {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    iconv_close(cd);
    return out;
}

TEST(Cp932, EveryOneAndTwoByteSequenceDecodesAsTheSystemConverterDoes) {
    int checked = 0;
    for (int a = 1; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            if (b != 0 && a < 0x80) continue;  // plain ASCII pairs say nothing new
            std::string in{static_cast<char>(a)};
            if (b != 0) in += static_cast<char>(b);
            in += 'A';  // a character after the pair must survive it
            char out[32];
            ASSERT_TRUE(DecodeCp932(in.c_str(), out, sizeof out));
            ASSERT_EQ(std::string(out), IconvReference(in))
                << "bytes " << std::hex << a << " " << b;
            ++checked;
        }
    }
    EXPECT_GT(checked, 30000);
}

TEST(Cp932, CodePointsOfTheGamesTexts) {
    char32_t codes[16];
    // こづかい=, with a half-width katakana and a broken lead byte at the end
    int n = Cp932CodePoints("\x82\xb1\x82\xc3\x82\xa9\x82\xa2=\xb1\x83", codes, 16);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(codes[0], U'こ');
    EXPECT_EQ(codes[1], U'づ');
    EXPECT_EQ(codes[3], U'い');
    EXPECT_EQ(codes[4], U'=');
    EXPECT_EQ(codes[5], U'ｱ');
    EXPECT_EQ(codes[6], U'\uFFFD');
    EXPECT_EQ(Cp932CodePoints("abc", codes, 2), 2);
}

// ---- keys ----------------------------------------------------------------

// One frame of the game's loop as the platforms run it: two servicings,
// Escape read after the first, the crane's keys after the second.
struct FrameReads {
    int escape, z;
};
FrameReads Frame(void (*between)() = nullptr) {
    BeginServicing();
    EndServicing();
    int escape = IsKeyDown(KEY_ESCAPE);
    if (between != nullptr) between();
    BeginServicing();
    EndServicing();
    int z = IsKeyDown(KEY_Z);
    FrameShown();
    return {escape, z};
}

class CoreKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetKeys();
        ForgetLayers();
        Frame();
        Frame();
    }
    void TearDown() override {
        ForgetKeys();
        ForgetLayers();
    }
    static int Seen(int key) {
        BeginServicing();
        EndServicing();
        return IsKeyDown(key);
    }
};

TEST_F(CoreKeys, AKeyIsHeldWhileAnySourceHoldsIt) {
    KeyboardKey(KEY_Z, 0, true);
    SourceKey(kPadSource, KEY_Z, true);
    EXPECT_EQ(Seen(KEY_Z), 1);
    KeyboardKey(KEY_Z, 0, false);
    Frame();
    Frame();
    EXPECT_EQ(Seen(KEY_Z), 1) << "the controller still holds it";
    ReleaseSource(kPadSource);
    Frame();
    Frame();
    EXPECT_EQ(Seen(KEY_Z), 0);
    // a source letting go of a key it never held changes nothing
    SourceKey(kPadSource + 1, KEY_X, false);
    EXPECT_EQ(Seen(KEY_X), 0);
}

// Every system turns its own word for what a key types into a character;
// the one rule of which game key that is lies here.
TEST(CoreKeyLabels, OnlyZAndXInEitherCaseAreTheGamesLetters) {
    // U+017A is a Polish z with its accent, whose low byte is z's; U+FF5A a
    // full-width z
    const struct {
        char32_t typed;
        int key;
    } cases[] = {
        {U'z', KEY_Z}, {U'Z', KEY_Z}, {U'x', KEY_X}, {U'X', KEY_X},  {0, 0},         {U'y', 0},
        {U'w', 0},     {U'c', 0},     {U'1', 0},     {U'\u017A', 0}, {U'\uFF5A', 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LabelKey(c.typed), c.key) << static_cast<unsigned>(c.typed);
}

TEST_F(CoreKeys, AKeyHoldsItsPlaceAndTheLetterItsLabelTypes) {
    const int kPlaceY = 0x15;
    KeyboardKey(kPlaceY, KEY_Z, true);  // the key labelled Z on a German keyboard
    EXPECT_EQ(Seen(KEY_Z), 1);
    EXPECT_EQ(Seen(kPlaceY), 1);
    // let go with no label: whatever it held goes with it
    KeyboardKey(kPlaceY, 0, false);
    Frame();
    Frame();
    EXPECT_EQ(Seen(KEY_Z), 0);
    EXPECT_EQ(Seen(kPlaceY), 0);
}

TEST_F(CoreKeys, ATapReachesEachReadOfTheFrameOnce) {
    // pressed and let go before the first servicing of a frame
    KeyboardKey(KEY_ESCAPE, 0, true);
    KeyboardKey(KEY_ESCAPE, 0, false);
    KeyboardKey(KEY_Z, 0, true);
    KeyboardKey(KEY_Z, 0, false);
    FrameReads f = Frame();
    EXPECT_EQ(f.escape, 1);
    EXPECT_EQ(f.z, 1);
    f = Frame();
    EXPECT_EQ(f.escape, 0);
    EXPECT_EQ(f.z, 0);
    // pressed and let go between the two servicings: the crane's read sees
    // it in this frame, the Escape read in the next
    f = Frame([] {
        KeyboardKey(KEY_ESCAPE, 0, true);
        KeyboardKey(KEY_ESCAPE, 0, false);
    });
    EXPECT_EQ(f.escape, 0);
    f = Frame();
    EXPECT_EQ(f.escape, 1);
    f = Frame();
    EXPECT_EQ(f.escape, 0);
}

TEST_F(CoreKeys, KeysHeldAfterAPauseComeFromTheKeyboardItself) {
    KeyboardKey(KEY_TAB, 0, true);
    KeyboardKey(KEY_F5, 0, true);
    KeyboardKey(KEY_F5, 0, false);  // a tap from before the pause
    bool held[0x80] = {};
    held[KEY_Z] = true;
    KeyboardHeldNow(held, 0x80);
    EXPECT_EQ(Seen(KEY_Z), 1);
    EXPECT_EQ(Seen(KEY_TAB), 0);
    EXPECT_EQ(Seen(KEY_F5), 0);
    KeyboardKey(KEY_Z, 0, false);
    Frame();
    Frame();
    EXPECT_EQ(Seen(KEY_Z), 0);
}

TEST_F(CoreKeys, OutOfRangeKeysAndSourcesAreIgnored) {
    KeyboardKey(0, KEY_Z, true);
    KeyboardKey(kKeyCount, KEY_Z, true);
    SourceKey(-1, KEY_Z, true);
    SourceKey(kSourceCount, KEY_Z, true);
    SourceKey(kPadSource, kKeyCount, true);
    EXPECT_EQ(Seen(KEY_Z), 0);
    EXPECT_EQ(IsKeyDown(-1), 0);
    EXPECT_EQ(IsKeyDown(kKeyCount), 0);
}

TEST_F(CoreKeys, ALetterHeldByItsLabelStaysHeldAcrossAPause) {
    const int kPlaceY = 0x15;
    KeyboardKey(kPlaceY, KEY_Z, true);
    bool held[0x80] = {};
    int labels[0x80] = {};
    held[kPlaceY] = true;
    labels[kPlaceY] = KEY_Z;
    KeyboardHeldNow(held, 0x80, labels);
    Frame();
    Frame();
    EXPECT_EQ(Seen(KEY_Z), 1);
    KeyboardKey(kPlaceY, 0, false);
    Frame();
    Frame();
    EXPECT_EQ(Seen(KEY_Z), 0);
}

// ---- controllers -------------------------------------------------------------

constexpr std::int64_t kMs = kSecond / 1000;

class CorePads : public CoreKeys {
protected:
    void TearDown() override {
        for (int slot = 0; slot < kPadSlots; ++slot) PadGone(slot);
        CoreKeys::TearDown();
    }
    // The game keys held after one servicing in which the controller in
    // slot 0 read s, and whatever a tap latched is over.
    static std::vector<int> Held(const PadState& s, std::int64_t now = 0) {
        PadUpdate(0, s, now);
        Frame();
        Frame();
        return HeldKeys();
    }
    static std::vector<int> HeldKeys() {
        BeginServicing();
        EndServicing();
        std::vector<int> keys;
        for (const GameKey& g : kGameKeys)
            if (IsKeyDown(g.key) != 0) keys.push_back(g.key);
        return keys;
    }
};

struct PadCase {
    const char* name;
    PadState state;
    std::vector<int> keys;
};

PadState Pad(void (*set)(PadState&)) {
    PadState s;
    set(s);
    return s;
}

TEST_F(CorePads, EachButtonAndTheStickHoldTheirKey) {
    const PadCase cases[] = {
        {"nothing", PadState{}, {}},
        {"d-pad right", Pad([](PadState& s) { s.dpadright = true; }), {KEY_Z}},
        {"stick just past a quarter right", Pad([](PadState& s) { s.stickx = 0.2501f; }), {KEY_Z}},
        {"stick at a quarter right", Pad([](PadState& s) { s.stickx = 0.25f; }), {}},
        {"stick all the way left", Pad([](PadState& s) { s.stickx = -1; }), {}},
        {"d-pad down", Pad([](PadState& s) { s.dpaddown = true; }), {KEY_X}},
        {"stick past a quarter down", Pad([](PadState& s) { s.sticky = 0.26f; }), {KEY_X}},
        {"stick up", Pad([](PadState& s) { s.sticky = -1; }), {}},
        {"A", Pad([](PadState& s) { s.south = true; }), {KEY_X}},
        {"B", Pad([](PadState& s) { s.east = true; }), {KEY_TAB}},
        {"right shoulder", Pad([](PadState& s) { s.rightshoulder = true; }), {KEY_TAB}},
        {"Start", Pad([](PadState& s) { s.start = true; }), {KEY_F5}},
        {"Back, just pressed", Pad([](PadState& s) { s.back = true; }), {}},
        {"stick right and down, B",
         Pad([](PadState& s) {
             s.stickx = s.sticky = 0.9f;
             s.east = true;
         }),
         {KEY_TAB, KEY_Z, KEY_X}},
    };
    for (const PadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Held(c.state), c.keys);
        EXPECT_EQ(Held(PadState{}), std::vector<int>{}) << "let go";
        // Back let go at once is a tap: the card of the controls, nothing else
        EXPECT_EQ(ControlsShown(), c.state.back) << "the card";
        if (ControlsShown()) ToggleControls();
    }
}

TEST_F(CorePads, BackQuitsOnlyOnceHeldASecond) {
    PadState back;
    back.back = true;
    const std::int64_t t0 = 7 * kSecond;
    PadUpdate(0, back, t0);
    PadTick(t0 + 500 * kMs);
    EXPECT_EQ(HeldKeys(), std::vector<int>{});
    // let go after half a second (a tap: the card of the controls, which
    // the next key would take down), pressed again: the second starts afresh
    PadUpdate(0, PadState{}, t0 + 500 * kMs);
    EXPECT_TRUE(ControlsShown());
    ToggleControls();
    PadUpdate(0, back, t0 + 600 * kMs);
    PadTick(t0 + 1500 * kMs);
    EXPECT_EQ(HeldKeys(), std::vector<int>{});
    PadTick(t0 + 1599 * kMs);
    EXPECT_EQ(HeldKeys(), std::vector<int>{});
    // another button changing meanwhile does not restart it
    back.start = true;
    PadUpdate(0, back, t0 + 1599 * kMs);
    PadTick(t0 + 1600 * kMs);
    EXPECT_EQ(HeldKeys(), (std::vector<int>{KEY_ESCAPE, KEY_F5}));
    PadUpdate(0, PadState{}, t0 + 1700 * kMs);
    Frame();
    Frame();
    EXPECT_EQ(HeldKeys(), std::vector<int>{});
}

TEST_F(CorePads, ATapLatchesAndControllersHoldTogether) {
    PadState a;
    a.south = true;
    // pressed and let go between two servicings: seen, like a key's tap
    PadUpdate(0, a, 0);
    PadUpdate(0, PadState{}, 0);
    BeginServicing();
    EndServicing();
    EXPECT_EQ(IsKeyDown(KEY_X), 1);
    FrameShown();
    Frame();
    EXPECT_EQ(HeldKeys(), std::vector<int>{}) << "and over a frame later";
    // two controllers and the keyboard on one key: held until the last lets go
    PadUpdate(0, a, 0);
    PadUpdate(1, a, 0);
    KeyboardKey(KEY_X, 0, true);
    KeyboardKey(KEY_X, 0, false);
    PadGone(0);
    Frame();
    Frame();
    EXPECT_EQ(HeldKeys(), std::vector<int>{KEY_X}) << "the second controller still holds X";
    PadGone(1);
    Frame();
    Frame();
    EXPECT_EQ(HeldKeys(), std::vector<int>{});
    // what a controller held is held again after the keys were forgotten
    PadState right;
    right.dpadright = true;
    PadUpdate(2, right, 0);
    ForgetKeys();
    PadTick(0);
    EXPECT_EQ(HeldKeys(), std::vector<int>{KEY_Z});
}

// Every system's reading of a controller becomes the same PadState: each
// button its own field, whichever order the system reads them in.
TEST(CorePadReading, EachButtonIsItsOwn) {
    const struct {
        PadButton button;
        bool PadState::*field;
    } cases[] = {
        {kPadRight, &PadState::dpadright},
        {kPadDown, &PadState::dpaddown},
        {kPadSouth, &PadState::south},
        {kPadEast, &PadState::east},
        {kPadRightShoulder, &PadState::rightshoulder},
        {kPadStart, &PadState::start},
        {kPadBack, &PadState::back},
        {kPadNorth, &PadState::north},
        {kPadGuide, &PadState::guide},
    };
    static_assert(std::size(cases) == kPadButtonCount);
    for (const auto& c : cases) {
        PadReading r;
        r.buttons[c.button] = true;
        PadState s = PadStateOf(r);
        for (const auto& other : cases)
            EXPECT_EQ(s.*other.field, other.button == c.button) << c.button << " " << other.button;
        EXPECT_EQ(s.stickx, 0.0f);
        EXPECT_EQ(s.sticky, 0.0f);
    }
}

// The stick's raw values as SDL, XInput (whose up is positive) and the
// browser give them: rest is 0, each end of the travel exactly -1 or 1
// (a signed 16-bit axis reaches one further to its negative end), and the
// crane moves only past a quarter of the travel toward right or down.
TEST_F(CorePads, EachSystemsStickRangeScalesToTheSameTravel) {
    const struct {
        const char* name;
        PadAxis axis;
        float scaled;
        bool moves;  // past the quarter toward right or down
    } cases[] = {
        {"16-bit at rest", {0, -32768, 32767}, 0.0f, false},
        {"16-bit all the way to its negative end", {-32768, -32768, 32767}, -1.0f, false},
        {"16-bit all the way to its positive end", {32767, -32768, 32767}, 1.0f, true},
        {"16-bit half way to its negative end", {-16384, -32768, 32767}, -0.5f, false},
        {"16-bit just past a quarter", {8192, -32768, 32767}, 8192 / 32767.0f, true},
        {"16-bit just short of a quarter", {8191, -32768, 32767}, 8191 / 32767.0f, false},
        {"16-bit past its end", {-40000, -32768, 32767}, -1.0f, false},
        {"XInput's up all the way", {32767, 32767, -32768}, -1.0f, false},
        {"XInput's down all the way", {-32768, 32767, -32768}, 1.0f, true},
        {"XInput's down at a quarter", {-8192, 32767, -32768}, 0.25f, false},
        {"XInput's down just past a quarter", {-8193, 32767, -32768}, 8193 / 32768.0f, true},
        {"the browser's left all the way", {-1, -1, 1}, -1.0f, false},
        {"the browser's right at a quarter", {0.25, -1, 1}, 0.25f, false},
        {"the browser's right just past a quarter", {0.2501, -1, 1}, 0.2501f, true},
        {"the browser's past its end", {1.5, -1, 1}, 1.0f, true},
    };
    for (const auto& c : cases) {
        PadReading x;
        x.stickx = c.axis;
        PadState sx = PadStateOf(x);
        EXPECT_FLOAT_EQ(sx.stickx, c.scaled) << c.name;
        EXPECT_GE(sx.stickx, -1.0f) << c.name;
        EXPECT_LE(sx.stickx, 1.0f) << c.name;
        EXPECT_EQ(sx.sticky, 0.0f) << c.name;
        EXPECT_EQ(Held(sx), c.moves ? std::vector<int>{KEY_Z} : std::vector<int>{}) << c.name;
        PadReading y;
        y.sticky = c.axis;
        PadState sy = PadStateOf(y);
        EXPECT_FLOAT_EQ(sy.sticky, c.scaled) << c.name;
        EXPECT_EQ(Held(sy), c.moves ? std::vector<int>{KEY_X} : std::vector<int>{}) << c.name;
    }
    // the ends exactly, not within a float's step of them
    EXPECT_EQ(PadStateOf(PadReading{{}, {-32768, -32768, 32767}, {}}).stickx, -1.0f);
    EXPECT_EQ(PadStateOf(PadReading{{}, {}, {-32768, 32767, -32768}}).sticky, 1.0f);
}

// ---- the picture at any size -------------------------------------------------

TEST(CoreScale, TheWindowOpensAtTheLargestScaleTheDisplayTakes) {
    struct Case {
        int w, h, scale;
    };
    const Case cases[] = {
        {1024, 768, 1},  {1920, 1080, 1}, {1920, 1040, 1}, {2560, 1440, 2}, {3840, 2160, 3},
        {3840, 2100, 3}, {5120, 2880, 5}, {800, 480, 1},   {320, 240, 1},   {30000, 20000, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartScale(c.w, c.h, 640, 480), c.scale) << c.w << " x " << c.h;
    }
}

TEST(CoreScale, TheWindowOpensAsAskedNeverBelowThePictureUnlessTheDisplayIsSmaller) {
    struct Case {
        int w, h, scale;
        bool whole;
        Opening want;
    };
    const Case cases[] = {
        // as large as 90 % of the usable width and 85 % of its height take,
        // at whatever factor: 1.91x on a 1920 x 1080 display, 1.84x with a
        // panel, 1.8x on 1280 x 1024, 2.55x and 3.83x on the larger ones
        {1920, 1080, 0, false, {1224, 918, 640, 480}},
        {1920, 1040, 0, false, {1176, 882, 640, 480}},
        {1280, 1024, 0, false, {1152, 864, 640, 480}},
        {2560, 1440, 0, false, {1632, 1224, 640, 480}},
        {3840, 2160, 0, false, {2448, 1836, 640, 480}},
        {1024, 768, 0, false, {868, 651, 640, 480}},
        // a whole scale where it fills that room well
        {800, 600, 0, false, {640, 480, 640, 480}},
        {1500, 1200, 0, false, {1280, 960, 640, 480}},
        // whole scales only: the largest that fits the room
        {1920, 1080, 0, true, {640, 480, 640, 480}},
        {2560, 1440, 0, true, {1280, 960, 640, 480}},
        {3840, 2160, 0, true, {1920, 1440, 640, 480}},
        // asked for, even past the display
        {1920, 1080, 3, false, {1920, 1440, 640, 480}},
        {1920, 1080, 2, true, {1280, 960, 640, 480}},
        // the room smaller than the picture, the display not: 1x
        {700, 560, 0, false, {640, 480, 640, 480}},
        // too small: the picture's shape
        {320, 240, 0, false, {320, 240, 320, 240}},
        {400, 240, 0, true, {320, 240, 320, 240}},
        {320, 240, 1, false, {640, 480, 640, 480}},  // asked for 1x all the same
    };
    for (const Case& c : cases) {
        SetWholeScalesOnly(c.whole);
        Opening o = WindowOpening(c.w, c.h, c.scale, 640, 480);
        EXPECT_EQ(std::vector<int>({o.w, o.h, o.minw, o.minh}),
                  std::vector<int>({c.want.w, c.want.h, c.want.minw, c.want.minh}))
            << c.w << " x " << c.h << " at " << c.scale << (c.whole ? ", whole scales" : "");
    }
    SetWholeScalesOnly(false);
}

TEST(CoreScale, ThePictureIsAsLargeAsFitsAtAWholeScaleWhereThatFillsTheArea) {
    struct Case {
        int w, h;
        bool whole;
        Rect want;
    };
    const Case cases[] = {
        // whole scales that fill the area, or within 90 % of the largest
        {640, 480, false, {0, 0, 640, 480}},
        {1280, 960, false, {0, 0, 1280, 960}},
        {1400, 1000, false, {60, 20, 1280, 960}},
        {700, 500, false, {30, 10, 640, 480}},
        {2560, 1440, false, {320, 0, 1920, 1440}},
        {2560, 1600, false, {320, 80, 1920, 1440}},
        // otherwise the largest of the picture's shape: 2.25x on a 1920 x
        // 1080 screen, 4.5x on 3840 x 2160, just short of 2x
        {1920, 1080, false, {240, 0, 1440, 1080}},
        {3840, 2160, false, {480, 0, 2880, 2160}},
        {1279, 959, false, {1, 1, 1276, 957}},
        {900, 700, false, {0, 12, 900, 675}},
        {1366, 768, false, {171, 0, 1024, 768}},
        // whole scales only
        {1920, 1080, true, {320, 60, 1280, 960}},
        {1279, 959, true, {319, 239, 640, 480}},
        {3840, 2160, true, {640, 120, 2560, 1920}},
        // too small for the picture: shrunk to its shape, either way
        {320, 240, false, {0, 0, 320, 240}},
        {600, 480, false, {0, 15, 600, 450}},
        {800, 300, true, {200, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) +
                     (c.whole ? ", whole scales" : ""));
        Rect r = FitPicture(c.w, c.h, 640, 480, c.whole, 1);
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h}),
                  std::vector<int>({c.want.x, c.want.y, c.want.w, c.want.h}));
    }
    // PictureRect follows the mode now in force
    SetWholeScalesOnly(true);
    EXPECT_EQ(PictureRect(1920, 1080, 640, 480).w, 1280);
    SetWholeScalesOnly(false);
    EXPECT_EQ(PictureRect(1920, 1080, 640, 480).w, 1440);
}

TEST(CoreScale, TheSizeLiesOnThePagesStepsOfWholeCssPixels) {
    // the width a whole number of steps, 4 x 3 of them at a time; a whole
    // scale whatever the steps
    struct Case {
        int w, h, step;
        Rect want;
    };
    const Case cases[] = {
        {1000, 700, 3, {38, 3, 924, 693}},
        {2532, 1107, 3, {528, 0, 1476, 1107}},
        {1920, 1440, 7, {0, 0, 1920, 1440}},
        {1000, 700, 1, {34, 0, 932, 699}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " in steps of " +
                     std::to_string(c.step));
        Rect r = FitPicture(c.w, c.h, 640, 480, false, c.step);
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h}),
                  std::vector<int>({c.want.x, c.want.y, c.want.w, c.want.h}));
    }
}

// A screen whose every pixel has its own colour, shown into a destination
// wider than the picture (its pitch has room to spare) and filled with a
// colour the picture never has.
class CoreShow : public ::testing::Test {
protected:
    static constexpr std::uint32_t kUntouched = 0xFF00FF;
    void Open(int w, int h) {
        ASSERT_TRUE(OpenScreen(w, h));
        Screen& s = TheScreen();
        for (int i = 0; i < w * h; ++i)
            s.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFF00u;
    }
    void TearDown() override { CloseScreen(); }
    std::vector<std::uint32_t> Show(const Rect& r, int areah, int pitchpixels) {
        std::vector<std::uint32_t> dst(static_cast<std::size_t>(pitchpixels) * areah, kUntouched);
        ShowScaled(TheScreen(), dst.data(), pitchpixels * 4, r);
        return dst;
    }
};

TEST_F(CoreShow, EveryPixelBecomesAnNByNBlockOfItsColour) {
    // an odd width leaves a row's last pixels to the plain loop
    for (auto [w, h] : {std::pair{640, 480}, std::pair{13, 5}}) {
        Open(w, h);
        const Screen& s = TheScreen();
        for (int n = 1; n <= kMaxScale; ++n) {
            SCOPED_TRACE(std::to_string(w) + " wide at " + std::to_string(n) + "x");
            const Rect r{3, 2, w * n, h * n};
            const int areaw = r.w + 7, areah = r.h + 4, pitch = areaw + 5;
            std::vector<std::uint32_t> dst = Show(r, areah, pitch);
            int wrong = 0;
            for (int y = 0; y < areah; ++y) {
                for (int x = 0; x < pitch; ++x) {
                    bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                    std::uint32_t want =
                        inside
                            ? s.pixels[static_cast<std::size_t>((y - r.y) / n) * w + (x - r.x) / n]
                            : kUntouched;
                    if (dst[static_cast<std::size_t>(y) * pitch + x] != want && ++wrong <= 3)
                        ADD_FAILURE() << "at " << x << "," << y;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
        CloseScreen();
    }
}

// At any other size larger than the screen: sharp bilinear, each pixel a
// block of its colour, blended only over the one window pixel across each
// edge; and it does blend there (it is no nearest neighbour).
TEST_F(CoreShow, AtAnyOtherFactorEveryPixelIsABlockWithAtMostOneBlendedEdge) {
    Open(640, 480);
    const Screen& s = TheScreen();
    struct Size {
        int w, h;
    };
    // 1.36x, 1.8x, 1.91x, 2.25x, 2.55x, 4.5x, and rectangles not of the
    // picture's shape
    const Size sizes[] = {{868, 651},   {1152, 864},  {1224, 918}, {1440, 1080},
                          {1632, 1224}, {2880, 2160}, {1000, 480}, {700, 900}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(z.w) + " x " + std::to_string(z.h));
        const Rect r{5, 3, z.w, z.h};
        const int areah = r.h + 6, pitch = r.w + 9;
        std::vector<std::uint32_t> dst = Show(r, areah, pitch);
        pw::test::SharpCount got =
            pw::test::CheckSharp(dst.data(), pitch, r.x, r.y, r.w, r.h, s.pixels.data(), 640, 480);
        EXPECT_EQ(got.wrong, 0) << got.first;
        EXPECT_GT(got.blended, 0) << "the smooth step blends the edges";
        long untouched = 0;
        for (int y = 0; y < areah; ++y) {
            for (int x = 0; x < pitch; ++x) {
                bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                if (!inside)
                    untouched += dst[static_cast<std::size_t>(y) * pitch + x] == kUntouched;
            }
        }
        EXPECT_EQ(untouched, static_cast<long>(pitch) * areah - static_cast<long>(r.w) * r.h)
            << "nothing outside the rectangle is written";
    }
}

TEST_F(CoreShow, ASmallScreenGetsThePictureShrunkAndBlackAround) {
    Open(640, 480);
    const Screen& s = TheScreen();
    const int areaw = 500, areah = 300;
    const Rect r = PictureRect(areaw, areah, 640, 480);
    ASSERT_EQ(r.w, 400);
    ASSERT_EQ(r.h, 300);
    std::vector<std::uint32_t> dst = Show(r, areah, areaw);
    ClearAround(dst.data(), areaw * 4, areaw, areah, r);
    auto at = [&](int x, int y) { return dst[static_cast<std::size_t>(y) * areaw + x]; };
    auto src = [&](int x, int y) { return s.pixels[static_cast<std::size_t>(y) * 640 + x]; };
    // the corners are the screen's corners, and each pixel shows the screen
    // pixel under its middle (1.6 screen pixels a pixel here)
    EXPECT_EQ(at(r.x, 0), src(0, 0));
    EXPECT_EQ(at(r.x + r.w - 1, r.h - 1), src(639, 479));
    EXPECT_EQ(at(r.x + 10, 10), src(16, 16));
    EXPECT_EQ(at(r.x + 11, 11), src(18, 18));
    int black = 0, wrong = 0;
    for (int y = 0; y < areah; ++y) {
        for (int x = 0; x < areaw; ++x) {
            bool inside = x >= r.x && x < r.x + r.w;
            if (!inside) {
                black += at(x, y) == 0;
            } else if (at(x, y) != src((2 * (x - r.x) + 1) * 640 / 800, (2 * y + 1) * 480 / 600) &&
                       ++wrong <= 3) {
                ADD_FAILURE() << "at " << x << "," << y;
            }
        }
    }
    EXPECT_EQ(black, (areaw - r.w) * areah);
    EXPECT_EQ(wrong, 0);
}

// ---- frame deadlines ---------------------------------------------------------

TEST(CorePace, DeadlinesFallAtWholeSixtiethsFromTheStart) {
    Pace pace;
    const std::int64_t t0 = 5 * kSecond;
    EXPECT_EQ(NextDeadline(&pace, t0), -1) << "the first frame sets the start";
    // frames that take no time wait for their deadline, which never drifts
    for (std::int64_t n = 1; n <= 120; ++n) {
        std::int64_t now = t0 + (n - 1) * kSecond / 60 + 1000;
        ASSERT_EQ(NextDeadline(&pace, now), t0 + n * kSecond / 60) << "frame " << n;
    }
    EXPECT_EQ(pace.start, t0);
}

TEST(CorePace, ALateFrameWaitsForNothingAndAStallStartsAfresh) {
    Pace pace;
    NextDeadline(&pace, 0);
    // a little late: no wait, but the deadlines stay where they were
    EXPECT_EQ(NextDeadline(&pace, kSecond / 60 + 1), -1);
    EXPECT_EQ(NextDeadline(&pace, kSecond / 60 + 2), 2 * kSecond / 60);
    // a stall longer than a tenth of a second: the next deadlines count
    // from now, not from the frames missed
    const std::int64_t late = 3 * kSecond;
    EXPECT_EQ(NextDeadline(&pace, late), -1);
    EXPECT_EQ(NextDeadline(&pace, late + 10), late + kSecond / 60);
    // after a pause the first frame starts afresh too
    RestartPace(&pace);
    EXPECT_EQ(NextDeadline(&pace, 9 * kSecond), -1);
    EXPECT_EQ(NextDeadline(&pace, 9 * kSecond), 9 * kSecond + kSecond / 60);
}

// ---- texts ---------------------------------------------------------------------

class CoreText : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenScreen(40, 20));
        SelectBackBuffer();
        fake::font = true;
    }
    void TearDown() override {
        ForgetGlyphs();
        CloseScreen();
    }
    static std::string Row(int y, int x0, int x1) {
        std::string s;
        for (int x = x0; x < x1; ++x) {
            unsigned p = ScreenPixel(x, y);
            s += p == 0 ? '.' : p == 0xFFFFFF ? 'W' : p == 0x0000FF ? 'e' : '?';
        }
        return s;
    }
};

TEST_F(CoreText, GlyphsAreDrawnFromThePenWithTheirEdgeUnderneath) {
    ASSERT_EQ(DrawText(2, 3, "aI", 0xFFFFFF, 0x0000FF), 0);
    // 'a': a 2 x 2 block at (3..4, 4..5), edged from (2, 3) to (5, 6);
    // 'I': a column at x = 8 from y = 3 to 8, edged 7..9 and 2..9
    EXPECT_EQ(Row(2, 0, 12),
              "......."
              "eee..");
    EXPECT_EQ(Row(3, 0, 12),
              "..eeee."
              "eWe..");
    EXPECT_EQ(Row(4, 0, 12),
              "..eWWe."
              "eWe..");
    EXPECT_EQ(Row(6, 0, 12),
              "..eeee."
              "eWe..");
    EXPECT_EQ(Row(9, 0, 12),
              "......."
              "eee..");
    // with no edge only the ink is set
    ASSERT_EQ(ClearBackBuffer(), 0);
    ASSERT_EQ(DrawText(2, 3, "\tI", 0xFFFFFF, 0), 0);
    EXPECT_EQ(Row(3, 0, 6), "...W..") << "a control character takes no room";
    EXPECT_EQ(Row(2, 0, 6), "......");
}

TEST_F(CoreText, TextIsClippedToTheScreenAndAbsentWithoutAFont) {
    ASSERT_EQ(DrawText(-2, -3, "aaaaaaaaaaaa", 0xFFFFFF, 0x0000FF), 0);
    EXPECT_EQ(Row(0, 0, 4), "ee.e") << "cut at the top and the left";
    ASSERT_EQ(DrawText(36, 16, "I", 0xFFFFFF, 0x0000FF), 0);
    EXPECT_EQ(Row(19, 36, 40), "eWe.");
    fake::font = false;
    ClearBackBuffer();
    EXPECT_EQ(DrawText(0, 0, "a", 0xFFFFFF, 0), -1);
    EXPECT_EQ(Row(1, 0, 4), "....");
}

TEST_F(CoreText, DrawingToTheVisibleScreenShowsEachDraw) {
    CloseScreen();
    ASSERT_TRUE(OpenScreen(40, 20));
    int before = fake::shown;
    DrawText(0, 0, "a", 0xFFFFFF, 0);
    DrawFilledBox(0, 0, 4, 4, 0xFFFFFF, 1);
    EXPECT_EQ(fake::shown, before + 2);
    SelectBackBuffer();
    DrawText(0, 0, "a", 0xFFFFFF, 0);
    ClearBackBuffer();
    EXPECT_EQ(fake::shown, before + 2) << "the back buffer is seen only when flipped";
}

// ---- the effect slot -------------------------------------------------------------

TEST(CoreSound, OneEffectSlotWithEachFileDecodedOnce) {
    ForgetEffects();
    fake::sound = true;
    fake::loads.clear();
    fake::started.clear();
    int stops = fake::stops;
    EXPECT_EQ(PlayEffectFile("coin.wav", PLAY_ONCE), 0);
    EXPECT_EQ(PlayEffectFile("coin.wav", PLAY_ONCE), 0);
    EXPECT_EQ(PlayEffectFile("bad.wav", PLAY_ONCE), -1);
    EXPECT_EQ(PlayEffectFile("bad.wav", PLAY_ONCE), -1);
    EXPECT_EQ(PlayEffectFile(nullptr, PLAY_ONCE), -1);
    EXPECT_EQ(fake::stops - stops, 5) << "every call stops the effect playing, even a failing one";
    EXPECT_EQ(fake::loads["coin.wav"], 1);
    EXPECT_EQ(fake::loads["bad.wav"], 1) << "a file that failed is not looked at again";
    EXPECT_EQ(fake::started, (std::vector<std::string>{"coin.wav", "coin.wav"}));
    // more files than the slots keep: the oldest is let go and decoded
    // again when it comes back
    fake::freed.clear();
    for (int i = 0; i < 20; ++i) {
        std::string name = "e" + std::to_string(i) + ".wav";
        ASSERT_EQ(PlayEffectFile(name.c_str(), PLAY_ONCE), 0);
    }
    EXPECT_FALSE(fake::freed.empty());
    EXPECT_EQ(PlayEffectFile("coin.wav", PLAY_ONCE), 0);
    EXPECT_EQ(fake::loads["coin.wav"], 2);
    ForgetEffects();
}

TEST(CoreSound, WithoutADeviceOnlyTheFilesPresenceIsAnswered) {
    ForgetEffects();
    fake::sound = false;
    int stops = fake::stops;
    fake::loads.clear();
    EXPECT_EQ(PlayEffectFile(PW_SOURCE_DIR "/Data/Huseikai01-1.wav", PLAY_ONCE), 0);
    EXPECT_EQ(PlayEffectFile(PW_SOURCE_DIR "/Data/none.wav", PLAY_ONCE), -1);
    EXPECT_EQ(PlayMusicFile(PW_SOURCE_DIR "/Data/color drop.mp3", PLAY_LOOP), 0);
    EXPECT_EQ(PlayMusicFile(PW_SOURCE_DIR "/Data", PLAY_LOOP), -1) << "a folder is no sound";
    EXPECT_TRUE(fake::loads.empty());
    EXPECT_EQ(fake::stops, stops);
    fake::sound = true;
}

}  // namespace

// ---- the frame's servicing, on the pretend system ----------------------------------

class CoreFrame : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        ForgetKeys();
        SetScreenMode(40, 20, 32, 60);
    }
    void TearDown() override {
        StopDemo();  // a demo test that failed part-way leaves none behind
        PlatformEnd();
        SetScreenMode(640, 480, 32, 60);
        fake::Reset();
    }
    // One pass of the game's loop: the loop-top servicing, the body's own,
    // then the flip.
    int Frame() {
        int top = ProcessWindowMessages();
        ProcessWindowMessages();
        FlipScreen();
        return top;
    }
    bool Called(const std::vector<std::string>& order) {
        std::size_t at = 0;
        for (const std::string& c : fake::calls) {
            if (at < order.size() && c == order[at]) ++at;
        }
        return at == order.size();
    }
};

TEST_F(CoreFrame, AWindowThatCannotOpenSetsNothingUp) {
    fake::opens = false;
    EXPECT_EQ(PlatformInit(), -1);
    EXPECT_EQ(fake::calls, std::vector<std::string>{"open"});
    EXPECT_TRUE(TheScreen().pixels.empty());
    EXPECT_EQ(ProcessWindowMessages(), -1);
    EXPECT_EQ(FlipScreen(), 0);
    EXPECT_EQ(PlatformEnd(), 0);
    EXPECT_EQ(fake::calls, std::vector<std::string>{"open"}) << "nothing to close";
}

TEST_F(CoreFrame, TheWindowOpensBlackAndAClosedWindowEndsTheLoop) {
    ASSERT_EQ(PlatformInit(), 0);
    EXPECT_EQ(fake::calls, (std::vector<std::string>{"open", "show"}));
    EXPECT_EQ(TheScreen().width, 40);
    EXPECT_EQ(ScreenPixel(3, 3), 0u);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(fake::calls.back(), "poll");
    fake::events.push_back([] { fake::closed = true; });
    EXPECT_EQ(ProcessWindowMessages(), -1) << "closed during the servicing";
    std::size_t calls = fake::calls.size();
    EXPECT_EQ(ProcessWindowMessages(), -1);
    EXPECT_EQ(fake::calls.size(), calls) << "a closed window is not serviced again";
    EXPECT_EQ(PlatformEnd(), 0);
    EXPECT_EQ(fake::calls.back(), "close");
    EXPECT_TRUE(TheScreen().pixels.empty());
}

// A game that ends takes what it loaded with it, before the system closes:
// the effect stops, the decoded effects and the glyphs are let go, the
// screen goes; a game after it decodes and draws everything afresh. The
// systems let go of only their own (the font, the decoders, the device).
TEST_F(CoreFrame, AGameThatEndsLetsGoOfWhatItLoaded) {
    const char* effect = "end.wav";
    fake::loads.clear();
    fake::freed.clear();
    fake::paths.clear();
    for (int game = 1; game <= 2; ++game) {
        SCOPED_TRACE(game);
        ASSERT_EQ(PlatformInit(), 0);
        SelectBackBuffer();
        int glyphs = fake::glyphs;
        ASSERT_EQ(DrawText(1, 1, "Q", 0xFFFFFF, 0), 0);
        ASSERT_EQ(DrawText(1, 1, "Q", 0xFFFFFF, 0), 0);
        EXPECT_EQ(fake::glyphs - glyphs, 1) << "a glyph is drawn once a game";
        ASSERT_EQ(PlayEffectFile(effect, PLAY_ONCE), 0);
        EXPECT_EQ(fake::loads[effect], game) << "decoded once a game";
        int stops = fake::stops;
        std::size_t freed = fake::freed.size();
        ASSERT_EQ(PlatformEnd(), 0);
        EXPECT_EQ(fake::stops - stops, 1) << "the effect stops";
        ASSERT_EQ(fake::freed.size(), freed + 1) << "the decoded effect is let go";
        EXPECT_EQ(fake::freed.back(), static_cast<int>(fake::paths.size()) - 1);
        EXPECT_TRUE(TheScreen().pixels.empty());
        EXPECT_EQ(fake::calls.back(), "close");
    }
}

// The tune the game asks for while no device plays the mix starts, once and
// from its beginning, at the first frame a device does (plugged in, or
// back); the newest music asked for is the one kept, and a game that ends
// forgets it.
TEST_F(CoreFrame, ATuneAskedForInSilenceStartsWhenADeviceComes) {
    const std::string tune = PW_SOURCE_DIR "/Data/color drop.mp3";
    const std::string once = PW_SOURCE_DIR "/Data/Huseikai01-1.wav";
    fake::sound = false;
    ASSERT_EQ(PlatformInit(), 0);
    EXPECT_EQ(PlayMusicFile(tune.c_str(), PLAY_LOOP), 0);
    Frame();
    Frame();
    EXPECT_TRUE(fake::music.empty()) << "nothing starts in silence";
    fake::sound = true;
    Frame();
    EXPECT_EQ(fake::music, std::vector<std::string>{tune + " loop"});
    Frame();
    EXPECT_EQ(fake::music.size(), 1u) << "started once";

    // asked again in silence, then music played once in its place: by the
    // time a device comes that music would be over, and nothing is started
    fake::music.clear();
    fake::sound = false;
    EXPECT_EQ(PlayMusicFile(tune.c_str(), PLAY_LOOP), 0);
    EXPECT_EQ(PlayMusicFile(once.c_str(), PLAY_ONCE), 0);
    fake::sound = true;
    Frame();
    EXPECT_TRUE(fake::music.empty()) << fake::music.front();

    // a missing file is not kept
    fake::sound = false;
    EXPECT_EQ(PlayMusicFile(PW_SOURCE_DIR "/Data/none.mp3", PLAY_LOOP), -1);
    fake::sound = true;
    Frame();
    EXPECT_TRUE(fake::music.empty());

    // the game ends before a device comes: the next game asks for its own
    fake::sound = false;
    EXPECT_EQ(PlayMusicFile(tune.c_str(), PLAY_LOOP), 0);
    EXPECT_EQ(PlatformEnd(), 0);
    fake::sound = true;
    ASSERT_EQ(PlatformInit(), 0);
    Frame();
    EXPECT_TRUE(fake::music.empty()) << "forgotten with the game that asked";
}

// A platform whose device went away with the mix in it: the looping tune
// the game last started begins again on the next device, once; music
// played once is not.
TEST_F(CoreFrame, ATuneLostWithItsDeviceStartsAgainOnTheNext) {
    const std::string tune = PW_SOURCE_DIR "/Data/color drop.mp3";
    ASSERT_EQ(PlatformInit(), 0);
    ASSERT_EQ(PlayMusicFile(tune.c_str(), PLAY_LOOP), 0);
    fake::sound = false;
    TuneLost();
    Frame();
    fake::sound = true;
    Frame();
    Frame();
    EXPECT_EQ(fake::music, (std::vector<std::string>{tune + " loop", tune + " loop"}));

    fake::music.clear();
    ASSERT_EQ(PlayMusicFile(tune.c_str(), PLAY_ONCE), 0);
    TuneLost();
    Frame();
    EXPECT_EQ(fake::music, std::vector<std::string>{tune + " once"});
}

// An effect whose sound is still decoding when the game asks for it (in a
// browser, or a Windows MP3) starts late, from its beginning and as it was
// asked for, at the first frame after its decode, unless the effect slot
// was asked for something else meanwhile; the music slot is never touched.
TEST_F(CoreFrame, AnEffectAskedForBeforeItsDecodeStartsLateUnlessTheSlotMovedOn) {
    struct Case {
        const char* what;
        int play;             // how the coin is asked for
        void (*meanwhile)();  // before the decodes are done
        std::vector<std::string> started;
        std::vector<std::string> music;
    };
    const Case cases[] = {
        {"nothing", PLAY_LOOP, [] {}, {"coin.mp3 3"}, {}},
        {"a wait asked for", PLAY_WAIT, [] {}, {"coin.mp3 1"}, {}},
        {"the tune asked for",
         PLAY_LOOP,
         [] { PlayMusicFile("tune.mp3", PLAY_LOOP); },
         {"coin.mp3 3"},
         {"tune.mp3 loop"}},
        {"the coin asked for again",
         PLAY_LOOP,
         [] { PlayEffectFile("coin.mp3", PLAY_ONCE); },
         {"coin.mp3 1"},
         {}},
        {"a decoded effect",
         PLAY_LOOP,
         [] { PlayEffectFile("fall.wav", PLAY_ONCE); },
         {"fall.wav 1"},
         {}},
        {"an effect decoding too",
         PLAY_LOOP,
         [] {
             fake::decoding.insert("grip.mp3");
             PlayEffectFile("grip.mp3", PLAY_ONCE);
         },
         {"grip.mp3 1"},
         {}},
        {"the slot stopped", PLAY_LOOP, [] { PlayEffectFile(nullptr, PLAY_ONCE); }, {}, {}},
        {"a file that fails", PLAY_LOOP, [] { PlayEffectFile("bad.wav", PLAY_ONCE); }, {}, {}},
        {"its decode failing", PLAY_LOOP, [] { fake::undecodable.insert("coin.mp3"); }, {}, {}},
        {"the game ending",
         PLAY_LOOP,
         [] {
             PlatformEnd();
             PlatformInit();
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        ForgetEffects();
        fake::started.clear();
        fake::startedhow.clear();
        fake::undecodable.clear();
        fake::decoding = {"coin.mp3"};
        ASSERT_EQ(PlatformInit(), 0);
        EXPECT_EQ(PlayEffectFile("coin.mp3", c.play), 0) << c.what;
        Frame();
        EXPECT_TRUE(fake::started.empty()) << c.what << ": started while decoding";
        c.meanwhile();
        fake::decoding.clear();
        Frame();
        Frame();
        std::vector<std::string> started;
        for (std::size_t i = 0; i < fake::started.size(); ++i)
            started.push_back(fake::started[i] + " " + std::to_string(fake::startedhow[i]));
        EXPECT_EQ(started, c.started) << c.what;
        EXPECT_EQ(fake::music, c.music) << c.what;
        PlatformEnd();
        fake::music.clear();
    }
    // a sound already known to fail is no effect to wait for
    ForgetEffects();
    fake::undecodable = {"coin.mp3"};
    EXPECT_EQ(PlayEffectFile("coin.mp3", PLAY_ONCE), -1);
    fake::undecodable.clear();
    ForgetEffects();
}

// What a pause does to the keys: every key held across it by its place and
// its layout's label (a German keyboard's Z sits where a US keyboard's Y
// is), everything else let go, taps from before it forgotten.
TEST_F(CoreFrame, APauseWaitsSilentThenTakesTheKeysHeldNowWithTheirLabels) {
    constexpr int kGermanZ = 0x15, kF5 = 0x3F;
    ASSERT_EQ(PlatformInit(), 0);
    KeyboardKey(kGermanZ, KEY_Z, true);
    KeyboardKey(0x2D, KEY_X, true);
    ASSERT_EQ(Frame(), 0);
    ASSERT_EQ(IsKeyDown(KEY_Z), 1);
    KeyboardKey(kF5, 0, true);
    KeyboardKey(kF5, 0, false);  // a tap, just before the window goes
    fake::events.push_back([] {
        fake::active = false;
        ForgetKeys();  // as a system does when the keyboard goes elsewhere
        fake::events.push_back([] {});
        fake::events.push_back([] {});
    });
    fake::held[kGermanZ] = true;
    fake::labels[kGermanZ] = KEY_Z;
    // two looks at the window, then it comes back
    fake::events.push_back([] { fake::events.push_back([] { fake::active = true; }); });
    fake::calls.clear();
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_TRUE(Called({"poll", "pause", "wait", "held", "resume", "show"}));
    EXPECT_EQ(IsKeyDown(KEY_Z), 1) << "held by its label across the pause";
    EXPECT_EQ(IsKeyDown(KEY_X), 0) << "let go during the pause";
    EXPECT_EQ(IsKeyDown(KEY_F5), 0) << "a tap from before the pause is forgotten";
    FlipScreen();
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_Z), 1) << "and still held on the next frame";
    KeyboardKey(kGermanZ, 0, false);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_Z), 0) << "until the key itself is let go";
}

TEST_F(CoreFrame, ASystemThatCannotTellTheHeldKeysLetsThemGoAfterAPause) {
    ASSERT_EQ(PlatformInit(), 0);
    KeyboardKey(0x2C, KEY_Z, true);
    ASSERT_EQ(Frame(), 0);
    fake::canread = false;
    fake::held[0x2C] = true;
    fake::events.push_back([] {
        fake::active = false;
        fake::events.push_back([] { fake::active = true; });
    });
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(KEY_Z), 0);
}

// A demo played through a pause: the keys the player holds on coming back
// are not the demo's, the demo's own held key is held again after it, and
// the pause takes no frame of the demo.
TEST_F(CoreFrame, ADemoPlaysOnThroughAPauseFromTheFrameItHadReached) {
    constexpr int kX = 0x2D, kTab = 0x0F;
    Demo demo;
    std::string why;
    const std::string text = "tick 1\n3 Z\n20 -\n25 Escape\n";
    ASSERT_TRUE(ParseDemo(text.data(), text.size(), &demo, &why)) << why;
    CountFramesAfresh();
    ASSERT_TRUE(StartPlayingDemo(demo, false, &why)) << why;
    ASSERT_EQ(PlatformInit(), 0);
    std::string z, others, escape;
    bool paused = false;
    for (int n = 1; n <= 25; ++n) {
        if (n == 10) {
            // the window goes at the top of frame 10 and comes back with X
            // and Tab held on the keyboard
            fake::events.push_back([] {
                fake::active = false;
                fake::events.push_back([] { fake::active = true; });
            });
            fake::held[kX] = true;
            fake::labels[kX] = KEY_X;
            fake::held[kTab] = true;
            fake::labels[kTab] = KEY_TAB;
            fake::calls.clear();
        }
        ProcessWindowMessages();
        if (n == 10) paused = Called({"pause", "wait", "held", "resume"});
        escape += IsKeyDown(KEY_ESCAPE) ? 'E' : '.';
        ProcessWindowMessages();
        z += IsKeyDown(KEY_Z) ? 'Z' : '.';
        others += IsKeyDown(KEY_X) || IsKeyDown(KEY_TAB) || IsKeyDown(KEY_F5) ? 'K' : '.';
        FlipScreen();
    }
    EXPECT_TRUE(paused) << "the window's going paused the game";
    EXPECT_EQ(z, "..ZZZZZZZZZZZZZZZZZ......") << "Z from frame 3 to 19, through the pause";
    EXPECT_EQ(others, std::string(25, '.')) << "the keys held on coming back are the player's";
    EXPECT_EQ(escape, "........................E") << "the demo ends on its own frame 25";
}

TEST_F(CoreFrame, FramesWaitForWholeSixtiethsAndAPauseStartsThemAfresh) {
    ASSERT_EQ(PlatformInit(), 0);
    fake::now = 5 * kSecond;
    int shown = fake::shown;
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(fake::shown, shown + 4) << "each flip shows the frame";
    ASSERT_EQ(fake::waits.size(), 4u);
    EXPECT_EQ(fake::waits[0], -1) << "the first frame starts the deadlines";
    for (int n = 1; n < 4; ++n) EXPECT_EQ(fake::waits[n], 5 * kSecond + n * kSecond / 60);
    fake::events.push_back([] {
        fake::active = false;
        fake::events.push_back([] { fake::active = true; });
    });
    fake::waits.clear();
    Frame();
    Frame();
    ASSERT_EQ(fake::waits.size(), 2u);
    EXPECT_EQ(fake::waits[0], -1) << "after a pause the deadlines start afresh";
    EXPECT_EQ(fake::waits[1], fake::now);
    EXPECT_FALSE(WaitingForActive());
}

TEST(CoreKeyTable, EachSystemsNamesFindTheSamePlaces) {
    struct Case {
        int usb;
        const char* code;
        int place;
    };
    const Case cases[] = {
        {0x29, "Escape", KEY_ESCAPE},  {0x2B, "Tab", KEY_TAB},     {0x1D, "KeyZ", KEY_Z},
        {0x1B, "KeyX", KEY_X},         {0x3E, "F5", KEY_F5},       {0x1C, "KeyY", 0x15},
        {0x64, "IntlBackslash", 0x56}, {0x44, "F11", 0x57},        {0x58, "NumpadEnter", 0x9C},
        {0xE4, "ControlRight", 0x9D},  {0x4F, "ArrowRight", 0xCD}, {0x3B, "F2", 0x3C},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceOfUsb(c.usb), c.place) << c.code;
        EXPECT_EQ(PlaceOfCode(c.code), c.place) << c.code;
    }
    EXPECT_EQ(PlaceOfUsb(0), 0);
    EXPECT_EQ(PlaceOfCode("MediaPlayPause"), 0);
    EXPECT_EQ(PlaceOfCode(nullptr), 0);
    EXPECT_TRUE(TogglesFullScreen(0x57, false));
    EXPECT_TRUE(TogglesFullScreen(0x1C, true));
    EXPECT_TRUE(TogglesFullScreen(0x9C, true));
    EXPECT_FALSE(TogglesFullScreen(0x1C, false)) << "Enter alone is a key like any other";
    EXPECT_FALSE(TogglesFullScreen(KEY_Z, true));
}
