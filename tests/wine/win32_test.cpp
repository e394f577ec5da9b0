// The Win32 platform's own checks, run under wine from the source folder
// (so that Data/ is at hand): each MP3 decoder gives the encoded length
// exactly after the gapless trim, asset files are read whole and nothing
// that is not a disk file is read, PNG is the only picture decoded, and
// IPAGothic's glyphs come out one bit a pixel at the cabinet's pitch, a
// controller's buttons and stick hold the game's keys, and the picture put
// on a window of any size is the screen at the largest whole scale, centred
// on black, with nothing allocated once the size is known, and a sound
// device that fails is said once while the game goes on in silence, and a
// game whose sound never opened at all still ends.
// Prints each finding, then "N passed, N failed"; the exit status is the
// number failed.
#include "core.h"
#include "system.h"
#include "files.h"
#include "mix.h"
#include "tune_length.h"
#include "win32_internal.h"
#include "win32_testing.h"
// after win32_internal.h, which sees platform.h first
#include "game_keys.h"

#include "../sharp_check.h"
#include "../stderr_capture.h"
#include "overlay.h"

#include <audioclient.h>
#include <xinput.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Every allocation through new is counted, to see that showing a frame
// makes none; and the next one can be made to fail, as if the memory could
// not be had.
static long long allocations = 0;
static bool failnext = false;

void* operator new(std::size_t size) {
    ++allocations;
    if (failnext) {
        failnext = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

int passed = 0;
int failed = 0;

void Expect(bool ok, const std::string& what) {
    std::printf("%s  %s\n", ok ? "ok  " : "FAIL", what.c_str());
    (ok ? passed : failed)++;
}

// A whole file as the core's checks read it.
pw::core::ReadResult Read(const char* path, std::vector<unsigned char>* bytes, std::string* why) {
    return pw::core::ReadWholeFile(path, pw::core::kFileSizeLimit, bytes, why);
}

bool Read(const char* path, std::vector<unsigned char>* bytes) {
    std::string why;
    return Read(path, bytes, &why) == pw::core::ReadResult::kRead;
}

const char* const kMp3s[] = {"Data/color drop.mp3", "Data/cat1a.mp3",
                             "Data/sei_ge_coin_watasu03.mp3", "Data/ta_ge_quiz_yes01.mp3"};

void DecodersGiveTheEncodedLength() {
    for (const char* path : kMp3s) {
        std::vector<unsigned char> bytes;
        pw::core::Gapless tag;
        bool read =
            Read(path, &bytes) && pw::core::ReadGaplessTag(bytes.data(), bytes.size(), &tag);
        Expect(read, std::string(path) + " is read and has its gapless tag");
        if (!read) continue;
        for (auto decoder :
             {pw::win32::Mp3Decoder::kMediaFoundation, pw::win32::Mp3Decoder::kAcm}) {
            const char* name = decoder == pw::win32::Mp3Decoder::kAcm ? "ACM" : "Media Foundation";
            long long frames = pw::win32::DecodedFrames(path, decoder);
            Expect(frames == tag.Length(), std::string(path) + " through " + name + ": " +
                                               std::to_string(frames) + " frames, " +
                                               std::to_string(tag.Length()) + " encoded");
        }
    }
    long long tune = pw::win32::DecodedFrames(kMp3s[0], pw::win32::Mp3Decoder::kAcm);
    Expect(tune == pwsound::kTuneSamples, "the tune is " + std::to_string(tune) +
                                              " frames, a whole number of bars (" +
                                              std::to_string(pwsound::kTuneSamples) + ")");
}

void OnlyDiskFilesAreRead() {
    std::vector<unsigned char> bytes;
    bool read = Read("Data/bg.png", &bytes);
    Expect(read && bytes.size() > 1000 && std::memcmp(bytes.data(), "\x89PNG", 4) == 0,
           "Data/bg.png is read whole (" + std::to_string(bytes.size()) + " bytes)");
    Expect(Read("Data/\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"
                "4.wav",
                &bytes),
           "a Japanese file name is found");
    HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\pinchwell-test", PIPE_ACCESS_DUPLEX,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    Expect(pipe != INVALID_HANDLE_VALUE, "a named pipe to read from is made");
    using pw::core::ReadResult;
    struct Case {
        const char* path;
        const char* what;
        ReadResult result;
    };
    for (const Case& c : {Case{"Data", "a folder", ReadResult::kBroken},
                          Case{"Data/none.png", "a missing file", ReadResult::kMissing},
                          Case{"Nowhere/none.png", "a missing folder", ReadResult::kNoFolder},
                          Case{"NUL", "the null device", ReadResult::kBroken},
                          Case{"CON", "the console", ReadResult::kBroken},
                          Case{"\\\\.\\pipe\\pinchwell-test", "a named pipe", ReadResult::kBroken},
                          Case{"", "no name", ReadResult::kBroken}}) {
        DWORD t0 = ::GetTickCount();
        std::string why;
        ReadResult r = Read(c.path, &bytes, &why);
        Expect(r == c.result && bytes.empty() && !why.empty() && ::GetTickCount() - t0 < 1000,
               std::string(c.what) + " is refused at once (" + why + ")");
    }
    // a missing Data\ is named as the player would look for it
    std::string why;
    Read("Nowhere/none.png", &bytes, &why);
    Expect(why.size() > 10 && why[1] == ':' && why.find("Nowhere") != std::string::npos,
           "the missing folder is named whole (" + why + ")");
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
}

void OnlyPngIsDecoded() {
    std::vector<unsigned char> bytes;
    pw::core::Picture p;
    Read("Data/ball.png", &bytes);
    bool ok = pw::core::DecodePicture(bytes.data(), bytes.size(), &p);
    Expect(ok && p.width == 256 && p.height == 336, "ball.png decodes to 256 x 336");
    if (ok) {
        // straight alpha: a half-clear pixel keeps its full colour
        bool straight = false;
        for (std::uint32_t px : p.pixels) {
            std::uint32_t a = px >> 24, r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
            if (a > 0 && a < 128 && (r > a || g > a || b > a)) straight = true;
        }
        Expect(straight, "colours are not premultiplied by their alpha");
    }
    // a BMP WIC could read, and a PNG header claiming 30000 x 30000
    std::vector<unsigned char> bmp(70, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    Expect(!pw::core::DecodePicture(bmp.data(), bmp.size(), &p), "a BMP is no picture");
    std::vector<unsigned char> huge = bytes;
    if (huge.size() > 24) {
        for (int i : {16, 20}) {
            huge[i] = 0;
            huge[i + 1] = 0;
            huge[i + 2] = 0x75;
            huge[i + 3] = 0x30;
        }
    }
    DWORD t0 = ::GetTickCount();
    Expect(!pw::core::DecodePicture(huge.data(), huge.size(), &p) && ::GetTickCount() - t0 < 1000,
           "a picture of 30000 x 30000 is refused at once");
}

void GlyphsAreOneBitAtTheCabinetsPitch() {
    pw::core::GlyphMask a, ko, space;
    bool have = pw::core::HaveFont();
    Expect(have, "IPAGothic is found beside the program");
    if (!have) return;
    bool ra = pw::core::RenderGlyph(U'A', &a), rk = pw::core::RenderGlyph(U'\u3053', &ko);
    Expect(ra && rk, "A and \xE3\x81\x93 have glyphs");
    // widened by one for the bold, as SDL_ttf widens them on Linux
    Expect(a.advance == 9 && ko.advance == 17, "half width 9, full width 17 (" +
                                                   std::to_string(a.advance) + ", " +
                                                   std::to_string(ko.advance) + ")");
    int ink = 0;
    for (std::uint8_t v : ko.ink) ink += v;
    Expect(ko.width > 8 && ko.height >= 16 && ink > 20 &&
               ko.ink.size() == static_cast<std::size_t>(ko.width) * ko.height,
           "\xE3\x81\x93 is " + std::to_string(ko.width) + " x " + std::to_string(ko.height) +
               " with " + std::to_string(ink) + " pixels of ink");
    bool rs = pw::core::RenderGlyph(U' ', &space);
    int spaceink = 0;
    for (std::uint8_t v : space.ink) spaceink += v;
    Expect(rs && spaceink == 0 && space.advance == 9,
           "a space takes room (" + std::to_string(space.advance) + ") and has no ink (" +
               std::to_string(spaceink) + ")");
    pw::core::GlyphMask none;
    Expect(!pw::core::RenderGlyph(U'\U0001F600', &none), "a character beyond the face has none");
}

// The screen of the drawing shown on a client area of each size through a
// memory DC, read back pixel for pixel.
void PicturesFillAnyClientArea() {
    pw::core::Screen& screen = pw::core::TheScreen();
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            screen.pixels[static_cast<std::size_t>(y) * screen.width + x] =
                ((static_cast<unsigned>(x * 37 + y) & 0xFF) << 16) |
                ((static_cast<unsigned>(y * 11) & 0xFF) << 8) |
                (static_cast<unsigned>(x ^ y) & 0xFF) | 0x010101u;
    struct Case {
        int w, h;          // the client area
        int x, y, pw, ph;  // the place and size of the picture in it, by the sizing rule
    };
    const Case cases[] = {
        // first a scaled one: 640 x 480 is the core's screen itself, with
        // no frame of its own to make
        {1280, 960, 0, 0, 1280, 960},     {640, 480, 0, 0, 640, 480},
        {1400, 1000, 60, 20, 1280, 960},   // 2x fills it well
        {1920, 1080, 240, 0, 1440, 1080},  // 2.25x, sharp bilinear
        {1920, 1440, 0, 0, 1920, 1440},   {3840, 2160, 480, 0, 2880, 2160},  // 4.5x
        {1224, 918, 0, 0, 1224, 918},  // the window on 1920 x 1080
        {641, 999, 0, 259, 640, 480},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    Expect(dc != nullptr, "a memory device context is made");
    if (dc == nullptr) return;
    for (const Case& c : cases) {
        std::string label = std::to_string(c.w) + " x " + std::to_string(c.h);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = c.w;
        info.bmiHeader.biHeight = -c.h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr || bits == nullptr) {
            Expect(false, label + ": a DIB section is made");
            continue;
        }
        HGDIOBJ old = SelectObject(dc, bitmap);
        auto* out = static_cast<std::uint32_t*>(bits);
        // whatever was there before: the black around must be drawn too
        std::fill_n(out, static_cast<std::size_t>(c.w) * c.h, 0x00FF00FFu);
        long long first = allocations;
        pw::win32::ShowPicture(dc, c.w, c.h);
        GdiFlush();
        first = allocations - first;
        // the drawing has shown nothing before: its first frame must make
        // the buffer, which shows that the count sees the platform's own
        if (&c == cases)
            Expect(first > 0, label + ": the first frame makes its buffer (" +
                                  std::to_string(first) + " allocations)");
        const int n = c.pw % 640 == 0 ? c.pw / 640 : 0;
        long long wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                bool in = x >= c.x && x < c.x + c.pw && y >= c.y && y < c.y + c.ph;
                if (in && n == 0) continue;  // sharp bilinear: below
                std::uint32_t want =
                    in ? screen
                             .pixels[static_cast<std::size_t>((y - c.y) / n) * 640 + (x - c.x) / n]
                       : 0;
                if ((out[static_cast<std::size_t>(y) * c.w + x] & 0xFFFFFF) != want) ++wrong;
            }
        }
        std::string how = n > 0 ? std::to_string(n) + "x" : "sharp bilinear";
        if (n == 0) {
            pw::test::SharpCount sharp = pw::test::CheckSharp(out, c.w, c.x, c.y, c.pw, c.ph,
                                                              screen.pixels.data(), 640, 480);
            wrong += sharp.wrong;
            if (sharp.blended == 0) ++wrong;
        }
        Expect(wrong == 0, label + ": the picture " + how + " at (" + std::to_string(c.x) + ", " +
                               std::to_string(c.y) + "), black around (" + std::to_string(wrong) +
                               " pixels wrong)");
        long long before = allocations;
        pw::win32::ShowPicture(dc, c.w, c.h);
        pw::win32::ShowPicture(dc, c.w, c.h);
        long long made = allocations - before;
        Expect(made == 0,
               label + ": the next frames allocate nothing (" + std::to_string(made) + ")");
        SelectObject(dc, old);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
}

// The keys as the game reads them two frames later, once any tap is over.
bool Held(int key) {
    for (int frame = 0; frame < 2; ++frame) {
        for (int servicing = 0; servicing < 2; ++servicing) {
            pw::core::BeginServicing();
            pw::core::EndServicing();
        }
        pw::core::FrameShown();
    }
    return IsKeyDown(key) != 0;
}

void PadsHoldTheCabinetsKeys() {
    using pw::win32::MapPadState;
    struct Case {
        const char* what;
        unsigned buttons;
        int lx, ly;
        int key;  // the one key held, or 0
    };
    const Case cases[] = {
        {"D-pad right", XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, KEY_Z},
        {"the stick a little past a quarter right", 0, 8200, 0, KEY_Z},
        {"the stick not quite a quarter right", 0, 8000, 0, 0},
        {"the stick left", 0, -30000, 0, 0},
        {"D-pad down", XINPUT_GAMEPAD_DPAD_DOWN, 0, 0, KEY_X},
        {"the stick down", 0, 0, -9000, KEY_X},
        {"the stick all the way down", 0, 0, -32768, KEY_X},
        // XInput's down end is 32768 away: a quarter of it is 8192, not past
        {"the stick a quarter down", 0, 0, -8192, 0},
        {"the stick just past a quarter down", 0, 0, -8193, KEY_X},
        {"the stick all the way left", 0, -32768, 0, 0},
        {"the stick up", 0, 0, 9000, 0},
        {"A", XINPUT_GAMEPAD_A, 0, 0, KEY_X},
        {"B", XINPUT_GAMEPAD_B, 0, 0, KEY_TAB},
        {"the right shoulder", XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, 0, KEY_TAB},
        {"Start", XINPUT_GAMEPAD_START, 0, 0, KEY_F5},
        {"Back, just pressed", XINPUT_GAMEPAD_BACK, 0, 0, 0},
    };
    for (const Case& c : cases) {
        pw::core::ForgetKeys();
        MapPadState(1, c.buttons, c.lx, c.ly, 0);
        std::string held;
        for (const pw::core::GameKey& g : pw::core::kGameKeys) {
            if (Held(g.key) != (g.key == c.key)) held += " wrong for key " + std::string(g.name);
        }
        Expect(held.empty(),
               std::string(c.what) + (c.key ? " holds its key" : " holds nothing") + held);
        MapPadState(1, 0, 0, 0, 0);
        // Back let go at once is a tap: the card of the controls
        Expect(pw::core::ControlsShown() == (c.buttons == XINPUT_GAMEPAD_BACK),
               std::string(c.what) + (pw::core::ControlsShown() ? ": the card came" : ": no card"));
        if (pw::core::ControlsShown()) pw::core::ToggleControls();
    }
    // Back quits only once held for a second; letting go of everything lets
    // go of the keys
    const long long second = 1000000000LL;
    pw::core::ForgetKeys();
    MapPadState(2, XINPUT_GAMEPAD_BACK, 0, 0, 5 * second);
    MapPadState(2, XINPUT_GAMEPAD_BACK, 0, 0, 5 * second + second / 2);
    Expect(!Held(KEY_ESCAPE), "Back held half a second does not quit");
    MapPadState(2, XINPUT_GAMEPAD_BACK | XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 6 * second);
    Expect(Held(KEY_ESCAPE) && Held(KEY_Z), "Back held a second quits");
    MapPadState(2, 0, 0, 0, 6 * second + 1);
    Expect(!Held(KEY_ESCAPE) && !Held(KEY_Z), "let go, nothing is held");
    MapPadState(2, XINPUT_GAMEPAD_BACK, 0, 0, 7 * second);
    MapPadState(2, XINPUT_GAMEPAD_BACK, 0, 0, 7 * second + second / 2);
    Expect(!Held(KEY_ESCAPE), "Back pressed again starts its second afresh");
    MapPadState(2, 0, 0, 0, 8 * second);
    pw::core::ForgetKeys();
}

// ---- the sound device failing or changing under the game ------------------

// A device of the test's own: whatever is written is heard at once, up to
// the kHeld-th write, after which the device is full (and the feeder has
// nothing to do); the write numbered failat (from 0) fails, the one
// numbered goneat finds the device gone (unplugged), the one numbered
// movedat is followed by the system's word of a new default device, and
// the first open, or those after it, fail or find no device when the case
// says so. A device plugged into a machine that had none is the system's
// word of a new default just after the sound opens.
namespace device {
constexpr int kHeld = 12;
constexpr std::uint32_t kSize = 4410;
std::atomic<int> writes{0};
std::atomic<int> opened{0};
int failat = -1;
int goneat = -1;
int movedat = -1;
HRESULT opens = S_OK;
HRESULT reopens = S_OK;
std::int16_t samples[kSize * 2];

HRESULT Open(std::uint32_t* frames, const char** call) {
    *call = "the test's open";
    *frames = kSize;
    return opened++ == 0 ? opens : reopens;
}
HRESULT Queued(std::uint32_t* frames) {
    *frames = writes < kHeld ? 0 : kSize;
    return S_OK;
}
HRESULT Room(std::uint32_t frames, std::int16_t** out) {
    *out = samples;
    return frames <= kSize ? S_OK : E_INVALIDARG;
}
HRESULT Written(std::uint32_t) {
    int n = writes++;
    if (n == movedat) pw::win32::MoveSoundToNewDefault();
    return n == failat ? E_OUTOFMEMORY : n == goneat ? AUDCLNT_E_DEVICE_INVALIDATED : S_OK;
}
HRESULT Nothing() { return S_OK; }
void Close() {}

const pw::win32::StreamCalls kCalls = {Open, Queued, Room, Written, Nothing, Nothing, Close};
}  // namespace device

void AFailedSoundDeviceIsSaidOnceAndANewDefaultIsFollowed() {
    struct Case {
        const char* what;
        HRESULT opens;
        int failat;
        int goneat;
        int movedat;
        HRESULT reopens;
        const char* said;  // what the one line says, or nullptr for no line
        bool plugged = false;
    };
    const char* failed = "the sound device failed";
    const char* away = "the sound device went away";
    const Case cases[] = {
        {"a device that plays on", S_OK, -1, -1, -1, S_OK, nullptr},
        {"a machine without a device", S_FALSE, -1, -1, -1, S_OK, nullptr},
        {"a device that cannot be opened", E_ACCESSDENIED, -1, -1, -1, S_OK, failed},
        {"a device whose first write fails", S_OK, 0, -1, -1, S_OK, failed},
        {"a device whose write fails while it plays", S_OK, 6, -1, -1, S_OK, failed},
        {"a device unplugged, and another one", S_OK, -1, 3, -1, S_OK, away},
        {"a device unplugged, and none after it", S_OK, -1, 3, -1, S_FALSE, away},
        {"a new default device while it plays", S_OK, -1, -1, 3, S_OK, nullptr},
        {"a new default device that cannot be opened", S_OK, -1, -1, 3, E_ACCESSDENIED, failed},
        {"a machine without a device, then one plugged in", S_FALSE, -1, -1, -1, S_OK, nullptr,
         true},
        {"a machine without a device, and word of one not there", S_FALSE, -1, -1, -1, S_FALSE,
         nullptr, true},
        {"a machine without a device, then one that cannot be opened", S_FALSE, -1, -1, -1,
         E_ACCESSDENIED, failed, true},
    };
    for (const Case& c : cases) {
        bool fails = (c.opens != S_OK && !c.plugged) || c.failat >= 0 || c.reopens != S_OK;
        device::writes = 0;
        device::opened = 0;
        device::failat = c.failat;
        device::goneat = c.goneat;
        device::movedat = c.movedat;
        device::opens = c.opens;
        device::reopens = c.reopens;
        pw::win32::UseSoundStream(&device::kCalls);
        StderrCapture err;
        pw::win32::OpenSound();
        if (c.plugged) pw::win32::MoveSoundToNewDefault();
        // until the sound is off (and, for an unplugged device, the next one
        // looked for, a second later; for one plugged in, it opened), or the
        // device holds every block it will take, within ten seconds
        ULONGLONG deadline = GetTickCount64() + 10000;
        while (GetTickCount64() < deadline &&
               (fails
                    ? pw::core::SoundReady() || ((c.goneat >= 0 || c.plugged) && device::opened < 2)
                    : device::writes < device::kHeld))
            Sleep(1);
        bool ready = pw::core::SoundReady();
        // the game goes on: an effect in Data/ is found, heard or not
        int effect = PlayEffectFile("Data/cat1a.mp3", PLAY_ONCE);
        pw::win32::CloseSound();
        std::string text = err.Text();
        std::string what = c.what;
        Expect(err.Ok(), what + ": stderr is read back");
        Expect(ready != fails, what + (fails ? ": the sound is off" : ": the sound plays on"));
        Expect(effect == 0, what + ": an effect still starts (" + std::to_string(effect) + ")");
        std::size_t lines = 0;
        for (char ch : text) lines += ch == '\n';
        bool once = c.said != nullptr && lines == 1 && text.compare(0, 11, "pinchwell: ") == 0 &&
                    text.find(c.said) != std::string::npos;
        Expect(c.said != nullptr ? once : text.empty(),
               what + (c.said != nullptr ? ": said in one line" : ": nothing said") + " ('" + text +
                   "')");
        if (c.goneat >= 0)
            Expect(device::opened >= 2, what + ": the next device is looked for (" +
                                            std::to_string(device::opened) + " opens)");
        if (c.movedat >= 0 || c.plugged)
            Expect(device::opened == 2 && (fails || device::writes >= device::kHeld),
                   what + ": the sound moves at once, and plays on there if it can (" +
                       std::to_string(device::opened) + " opens, " +
                       std::to_string(device::writes) + " writes)");
    }
    pw::win32::UseSoundStream(nullptr);
}

// A game whose sound never opened (not even its memory could be had) plays
// in silence and ends as any other: its end stops the effect slot, which is
// not there, as every PlatformEnd does. (This program has no display for a
// window: the sound's part of PlatformEnd is called as the core calls it.)
void AGameWithNoSoundAtAllEnds() {
    failnext = true;
    pw::win32::OpenSound();
    Expect(!failnext, "the sound's memory is asked for, and cannot be had");
    failnext = false;
    Expect(!pw::core::SoundReady(), "without its memory there is no sound");
    Expect(PlayEffectFile("Data/cat1a.mp3", PLAY_ONCE) == 0, "an effect in Data/ still starts");
    Expect(PlayMusicFile("Data/color drop.mp3", PLAY_LOOP) == 0, "the tune is still found");
    pw::core::StopEffect();
    pw::core::ForgetEffects();
    pw::core::ForgetTune();
    pw::win32::CloseSound();
    Expect(true, "the game without sound ends");
}

// XInput's library stays loaded once the pads close: it keeps a thread of
// its own for the devices, and freed under it, it takes the game down as it
// quits.
void XInputStaysLoaded() {
    pw::win32::OpenPads();
    bool pads = GetModuleHandleW(L"xinput1_4.dll") != nullptr;
    pw::win32::ClosePads();
    if (pads)
        Expect(GetModuleHandleW(L"xinput1_4.dll") != nullptr,
               "XInput's library is still loaded once the pads close");
    else
        std::printf("note  no XInput here: its library not looked at\n");
}

}  // namespace

int wmain() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    DecodersGiveTheEncodedLength();
    OnlyDiskFilesAreRead();
    pw::win32::OpenDrawing();
    Expect(pw::core::OpenScreen(640, 480), "the screen opens");
    OnlyPngIsDecoded();
    GlyphsAreOneBitAtTheCabinetsPitch();
    PicturesFillAnyClientArea();
    pw::win32::CloseDrawing();
    pw::core::ForgetGlyphs();
    pw::core::CloseScreen();
    PadsHoldTheCabinetsKeys();
    AFailedSoundDeviceIsSaidOnceAndANewDefaultIsFollowed();
    AGameWithNoSoundAtAllEnds();
    XInputStaysLoaded();
    CoUninitialize();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed;
}
