// What the parts of the Win32 platform share: the window (win32_platform.cpp),
// pictures and glyphs (win32_draw.cpp), the sound (win32_sound.cpp), files
// (win32_files.cpp) and controllers (win32_pad.cpp). Never included by the
// game. Windows 7 and later, 64-bit, built with MinGW-w64; see
// win32_platform.cpp for the platform's LIMITATIONS and DEPENDENCIES.
#ifndef PINCHWELL_WIN32_INTERNAL_H
#define PINCHWELL_WIN32_INTERNAL_H

// platform.h's GetTickCount and WinMain are the game's own C++ functions,
// and windows.h declares the system's under the same names: seen from the
// files that talk to Windows, the game's are renamed out of the way.
// win32_clock.cpp and win32_main.cpp, which see no windows.h, define and
// call them.
#define GetTickCount PwGameGetTickCount
#define WinMain PwGameWinMain
#include "platform.h"
#undef GetTickCount
#undef WinMain

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
// windows.h renames DrawText to its wide form; the cabinet's is platform.h's.
#undef DrawText

#include "damage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace pw::win32 {

// An owned handle, closed with the matching call.
template <typename H, auto Close>
class Owned {
public:
    Owned() = default;
    explicit Owned(H h) : h_(h) {}
    ~Owned() { reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& o) noexcept : h_(o.h_) { o.h_ = H{}; }
    Owned& operator=(Owned&& o) noexcept {
        if (this != &o) {
            reset(o.h_);
            o.h_ = H{};
        }
        return *this;
    }
    H get() const { return h_; }
    explicit operator bool() const { return h_ != H{} && h_ != Invalid(); }
    void reset(H h = H{}) {
        if (*this) Close(h_);
        h_ = h;
    }

private:
    static H Invalid() {
        if constexpr (std::is_pointer_v<H>) {
            return reinterpret_cast<H>(static_cast<std::intptr_t>(-1));
        } else {
            return H{};
        }
    }
    H h_{};
};
using Handle = Owned<HANDLE, &CloseHandle>;
using Module = Owned<HMODULE, &FreeLibrary>;

// A COM interface pointer, released when it goes.
template <typename T>
class Com {
public:
    Com() = default;
    ~Com() { reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Com(Com&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Com& operator=(Com&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A UTF-8 string (the core decodes the game's cp932 into it) as UTF-16
// (win32_files.cpp).
std::wstring Wide(const char* utf8);
// And back: UTF-16 as UTF-8 (win32_files.cpp).
std::string Utf8(const wchar_t* wide);

// The system's words for a file's error, in one line of UTF-8, without its
// closing full stop (win32_save.cpp).
std::string ErrorWords(DWORD err);
// bytes written to the new file open on *file (named temp), flushed, the
// file closed and moved over path, write-through: whole or not at all. 0,
// or the error; the new file is deleted when it fails (win32_save.cpp).
DWORD WriteAndMove(Handle* file, const std::wstring& temp, const std::wstring& path,
                   const std::string& bytes);

// The system's own words for an error code or an HRESULT, in one line of
// UTF-8 (win32_platform.cpp).
std::string SystemMessage(DWORD code);

// The folder the program was started from, with its last backslash.
std::wstring ProgramFolder();

// win32_draw.cpp: WIC and the font (without which no text is drawn).
void OpenDrawing();
void CloseDrawing();
// The finished screen onto the window's device context, whose client area
// is clientw x clienth: by the core's sizing rule (PictureRect), centred,
// black around it.
void ShowPicture(HDC dc, int clientw, int clienth);
// Only what the frame changed (damage.h): its rectangles, or all of the
// client area when the damage is whole or the area has a new size.
void ShowDamage(HDC dc, int clientw, int clienth, const core::Damage& damage);

// win32_sound.cpp: never fails; without a device every sound call is silent.
// A device that fails while the game runs is said once on stderr, and the
// game goes on in silence.
void OpenSound();
void CloseSound();
// The sound's output stream, as its feeder drives it, all on the feeder's
// own thread: the audio engine's (a test puts its own device in its place:
// win32_testing.h).
struct StreamCalls {
    // The default device at the mix's format, holding about 100 ms; *frames
    // is what it holds. S_FALSE when there is no device; on a failure *call
    // names the call that failed.
    HRESULT (*open)(std::uint32_t* frames, const char** call);
    HRESULT (*queued)(std::uint32_t* frames);  // written and not yet heard
    HRESULT (*room)(std::uint32_t frames, std::int16_t** samples);
    HRESULT (*written)(std::uint32_t frames);  // the room's frames are filled
    HRESULT (*start)();
    HRESULT (*stop)();
    void (*close)();  // whatever open got, let go
};

// win32_pad.cpp: XInput controllers, each slot a source of the core's keys.
// Without XInput on the system there are none.
void OpenPads();
void ClosePads();
void PollPads(std::int64_t now);

// win32_platform.cpp: what the game prints (the one line of a failed
// start, --help) must reach whoever started it; see win32_main.cpp.
void ConnectConsole();

// The program's command line as UTF-8 arguments for the entry, argv[argc]
// null (win32_main.cpp).
char** CommandLine(int* argc);

// The folder of Data\ when the game is started from another one.
void FindDataFolder();

// The monotonic clock of the frame pace, in nanoseconds.
std::int64_t Now();

// CREATE_WAITABLE_TIMER_HIGH_RESOLUTION: MinGW's headers lack it; Windows
// 10 1803 and later take it.
constexpr DWORD kHighResolutionTimer = 0x2;

// Under wine, ntdll's NtDelayExecution (a relative time in 100 ns, never
// alertable): a plain sleep that is the host's own, exact to the
// microsecond and asking nothing of wine's server, where a waitable timer
// costs two requests to it and a wake-up from it each time. nullptr on
// Windows, whose plain sleep keeps to the system's timer tick.
using DelayCall = LONG(WINAPI*)(BOOLEAN alertable, LARGE_INTEGER* interval);
DelayCall WineDelay();

// The frame pace's wait (win32_platform.cpp): OpenTimer readies it, and
// SleepUntil sleeps until Now() reaches deadline (nothing for -1 or a time
// already past).
void OpenTimer();
void SleepUntil(std::int64_t deadline);

}  // namespace pw::win32

#endif
