// win32_platform.cpp -- the cabinet's window on the Windows API, for
// Windows 7 and later (and wine), as system.h asks of a system: the window,
// its messages and keys, the one-copy mutex, the frame pace's clock and
// timer, and the program's command line. Pictures and glyphs are in
// win32_draw.cpp, sound in win32_sound.cpp, controllers in win32_pad.cpp,
// files in win32_files.cpp; the frame's servicing, the pause, the pace, the
// tap rule, the drawing, the sound slots and the mix are the core's
// (platform/core).
//
// DEPENDENCIES: kernel32, user32 and gdi32; winmm for timeBeginPeriod when
// the system has no high-resolution waitable timer; under wine, ntdll's
// NtDelayExecution, looked up as the program runs. Nothing else is linked
// that a Windows installation may lack: Media Foundation and XInput are
// loaded when the program runs.
// LIMITATIONS: the window opens on the main screen, its frame measured at
// the system's DPI (a screen of another DPI gets the size Windows suggests
// as the window moves there); full screen is a borderless window over the
// screen, never a change of video mode; the key hint of a layout is read
// for Z and X only, every other key by place.
#include "core.h"
#include "damage.h"
#include "system.h"
#include "win32_internal.h"
#include "win32_testing.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

namespace pw::win32 {
namespace {

constexpr wchar_t kClassName[] = L"PinchwellCabinet";
// Local\: one copy per logged-in session, which is one user.
constexpr wchar_t kMutexName[] = L"Local\\Pinchwell.Cabinet";
// A window the player may resize and maximise; full screen is a bare popup
// over the whole screen.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kFullStyle = WS_POPUP;
// The game services its window twice a frame, a moment apart; the queue is
// read again only a millisecond after the last read (what comes meanwhile is
// read at the next frame's servicing).
constexpr std::int64_t kQueueReadGap = pw::core::kSecond / 1000;
// What a second start posts to the running copy's window: show yourself.
constexpr UINT kShowAgain = WM_APP + 1;

struct Platform {
    Handle mutex;
    HWND window = nullptr;
    HDC dc = nullptr;         // the window's own (CS_OWNDC)
    core::Opening opening{};  // the client area the window opens with, its smallest
    bool fullscreen = false;
    WINDOWPLACEMENT placement{};  // the window's, kept while in full screen
    bool comstarted = false;
    bool closed = false;
    bool minimized = false;
    bool inactive = false;
    Handle timer;
    bool coarseclock = false;   // timeBeginPeriod(1) is in force
    std::int64_t lastread = 0;  // when the queue was last read, on Now()'s clock
    bool read = false;          // ... and whether it has been read at all
};
Platform platform;

std::int64_t frequency = 0;

void Complain(const char* what, const char* why) {
    std::fprintf(stderr, "pinchwell: %s: %s\n", what, why);
    std::fflush(stderr);
}

// The window shown again if minimised, and brought to the front.
void ShowAgain(HWND hwnd) {
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    SetForegroundWindow(hwnd);
}

// Whether nobody reads what the program prints: no console, and stderr
// neither a pipe nor a file (started from the Start menu or Explorer).
bool NobodyReadsStderr() {
    if (GetConsoleWindow() != nullptr) return false;
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    return h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

// A second start: the running copy's window is brought to the front, shown
// again if minimised. The program the player has just started may give
// the foreground away: it lets the running copy take it, asks it to show
// itself, and shows it too. Where there is no such window to be found, and
// the line said reaches nobody, a dialog says so.
void ShowRunningCopy() {
    HWND other = FindWindowW(kClassName, nullptr);
    bool asked = false;
    if (other != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(other, &pid);
        if (pid != 0) AllowSetForegroundWindow(pid);
        asked = PostMessageW(other, kShowAgain, 0, 0) != 0;
        ShowAgain(other);
    }
    if (asked || !NobodyReadsStderr()) return;
    MessageBoxW(nullptr,
                L"Pinchwell is already running, but its window could not be brought to "
                L"the front: look for it among your windows.",
                L"Pinchwell", MB_OK | MB_ICONINFORMATION);
}

bool TakeMutex() {
    platform.mutex.reset(CreateMutexW(nullptr, FALSE, kMutexName));
    DWORD error = GetLastError();
    if (platform.mutex && error == ERROR_ALREADY_EXISTS) {
        platform.mutex.reset();
        std::fprintf(stderr, "pinchwell: another copy of Pinchwell is already running\n");
        std::fflush(stderr);
        ShowRunningCopy();
        return false;
    }
    // Anything but another copy (the name taken by something that is no
    // mutex, say) leaves platform.mutex empty: the game plays without the
    // guard rather than not at all.
    return true;
}

// The keys Z and X are read by label too (the core's LabelKey), by the
// virtual key a layout gives the key pressed: a letter's is the letter
// itself, 'A' to 'Z'; every other virtual key types no letter.
int LabelOf(WPARAM vk) {
    if (vk < 'A' || vk > 'Z') return 0;
    return pw::core::LabelKey(static_cast<char32_t>(vk));
}

// A keyboard message's key by place: the scan code in bits 16-23 of lParam,
// with the extended bit (24) as platform.h numbers the keys beyond the main
// block (0x80 + the code: right Ctrl 0x9D, the arrows 0xC8...).
int PlaceOf(LPARAM lp) {
    int code = static_cast<int>((lp >> 16) & 0xFF);
    if ((lp & (1 << 24)) != 0) code |= 0x80;
    return code;
}

// Covers the screen the window is on, or most of, with the window.
void CoverMonitor(HWND hwnd) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi) == 0) return;
    const RECT& r = mi.rcMonitor;
    SetWindowPos(hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

// F11, Alt+Enter and --fullscreen: between the window and a borderless one
// over the whole screen, which gives the window back its size and place.
void SetFullScreen(bool on) {
    HWND hwnd = platform.window;
    if (hwnd == nullptr || on == platform.fullscreen) return;
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    bool visible = (style & WS_VISIBLE) != 0;
    if (on) {
        platform.placement = WINDOWPLACEMENT{};
        platform.placement.length = sizeof platform.placement;
        if (GetWindowPlacement(hwnd, &platform.placement) == 0) return;
        // a window not yet shown (--fullscreen) comes back as an ordinary one
        if (platform.placement.showCmd != SW_SHOWMAXIMIZED)
            platform.placement.showCmd = SW_SHOWNORMAL;
        platform.fullscreen = true;
        SetWindowLongPtrW(hwnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(kStyle)) | kFullStyle);
        CoverMonitor(hwnd);
        // the pointer goes at once, not at its next move
        SetCursor(nullptr);
    } else {
        platform.fullscreen = false;
        SetWindowLongPtrW(hwnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(kFullStyle)) | kStyle);
        if (!visible) platform.placement.showCmd = SW_HIDE;
        SetWindowPlacement(hwnd, &platform.placement);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The size of the whole window around a client area, in the window's style.
SIZE WindowAround(int clientw, int clienth) {
    RECT r{0, 0, clientw, clienth};
    AdjustWindowRectEx(&r, kStyle, FALSE, 0);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CLOSE:
        // the close box, Alt+F4: the game's loop ends and PlatformEnd
        // closes the window
        platform.closed = true;
        return 0;
    case WM_DESTROY: platform.closed = true; return 0;
    case kShowAgain:
        // a second start of the game asked for the window
        ShowAgain(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client{};
        if (dc != nullptr && GetClientRect(hwnd, &client) != 0)
            ShowPicture(dc, client.right - client.left, client.bottom - client.top);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;  // the picture covers the whole client area
    case WM_SIZE:
        platform.minimized = wp == SIZE_MINIMIZED;
        // the picture is laid out again for the new size as it is drawn
        if (!platform.minimized) InvalidateRect(hwnd, nullptr, FALSE);
        pw::core::ShowWholeNextFrame();
        return 0;
    case WM_GETMINMAXINFO: {
        // never smaller than the picture itself
        if (platform.fullscreen || platform.opening.minw <= 0) break;
        SIZE least = WindowAround(platform.opening.minw, platform.opening.minh);
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMinTrackSize.x = least.cx;
        info->ptMinTrackSize.y = least.cy;
        return 0;
    }
    case WM_DPICHANGED: {
        // moved to a screen of another DPI: the size Windows suggests keeps
        // the window as large there; full screen covers the new screen
        pw::core::ShowWholeNextFrame();
        if (platform.fullscreen) {
            CoverMonitor(hwnd);
        } else {
            const RECT* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    }
    case WM_DISPLAYCHANGE:
        // the screen's size changed under a full-screen game
        pw::core::ShowWholeNextFrame();
        if (platform.fullscreen) CoverMonitor(hwnd);
        break;
    case WM_SETCURSOR:
        // no pointer over the game in full screen
        if (platform.fullscreen && LOWORD(lp) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        platform.inactive = LOWORD(wp) == WA_INACTIVE;
        if (platform.inactive) pw::core::ForgetKeys();  // their releases go elsewhere
        break;  // the system's part gives the window the keyboard
    case WM_KILLFOCUS: pw::core::ForgetKeys(); break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        bool repeat = down && (lp & (1 << 30)) != 0;
        // F11 and Alt+Enter switch to full screen and back; held, they are
        // keys like any other
        bool alt = (lp & (1 << 29)) != 0;
        if (down && !repeat && core::TogglesFullScreen(PlaceOf(lp), alt))
            SetFullScreen(!platform.fullscreen);
        if (!repeat) pw::core::KeyboardKey(PlaceOf(lp), down ? LabelOf(wp) : 0, down);
        // Alt+F4 still closes the window
        if ((msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) && wp != VK_RETURN) break;
        return 0;
    }
    case WM_SYSCHAR:
        // Alt and a key the window has no menu for would only beep
        return 0;
    case WM_SYSCOMMAND:
        // F10 and Alt alone would enter the (absent) menu and stop the game
        if ((wp & 0xFFF0) == SC_KEYMENU) return 0;
        break;
    default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Under wine every read of the queue is a request to wine's server and a
// look at the X connection, even when nothing came: the second of a frame's
// two reads is left out (kQueueReadGap).
void ServiceQueue() {
    std::int64_t now = Now();
    if (platform.read && now - platform.lastread < kQueueReadGap) return;
    platform.read = true;
    platform.lastread = now;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) != 0) {
        if (m.message == WM_QUIT) platform.closed = true;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool OpenWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    // the icon built into the program (resource 1); a program without it
    // gets the system's
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // the work area of the main screen (the task bar left out)
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi) != 0)
        work = mi.rcWork;
    const core::WindowWish& wish = core::TheWindowWish();
    platform.opening = core::WindowOpening(work.right - work.left, work.bottom - work.top,
                                           core::TheOptions().scale, wish.width, wish.height);
    SIZE whole = WindowAround(platform.opening.w, platform.opening.h);
    int w = whole.cx, h = whole.cy;
    // centred there
    int x = work.left + ((work.right - work.left) - w) / 2;
    int y = work.top + ((work.bottom - work.top) - h) / 2;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    std::wstring title = Wide(wish.title);
    platform.window = CreateWindowExW(0, kClassName, title.c_str(), kStyle, x, y, w, h, nullptr,
                                      nullptr, instance, nullptr);
    if (platform.window == nullptr) return false;
    platform.dc = GetDC(platform.window);
    return platform.dc != nullptr;
}

void TearDown() {
    CloseSound();
    ClosePads();
    CloseDrawing();
    if (platform.dc != nullptr) ReleaseDC(platform.window, platform.dc);
    if (platform.window != nullptr) DestroyWindow(platform.window);
    UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    if (platform.coarseclock) timeEndPeriod(1);
    if (platform.comstarted) CoUninitialize();
    pw::core::ForgetKeys();
    platform = Platform{};
}

// Shows what the frame changed; all of it by default.
void Present(const pw::core::Damage& damage = pw::core::Damage{}) {
    if (platform.dc == nullptr) return;
    RECT client{};
    if (GetClientRect(platform.window, &client) == 0) return;
    ShowDamage(platform.dc, client.right - client.left, client.bottom - client.top, damage);
}

}  // namespace

DelayCall WineDelay() {
    static const DelayCall delay = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr)
            return DelayCall{nullptr};
        return reinterpret_cast<DelayCall>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
    }();
    return delay;
}

// The frame pace sleeps on wine's plain sleep under wine (WineDelay), else
// on a waitable timer: a high-resolution one where the system has it, else
// an ordinary one with the system's timer at 1 ms.
void OpenTimer() {
    if (WineDelay() != nullptr) return;
    platform.timer.reset(
        CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS));
    if (platform.timer) return;
    platform.coarseclock = timeBeginPeriod(1) == TIMERR_NOERROR;
    platform.timer.reset(CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
}

void SleepUntil(std::int64_t deadline) {
    if (deadline < 0) return;
    std::int64_t left = deadline - Now();
    if (left <= 0) return;
    LARGE_INTEGER due;
    due.QuadPart = -(left / 100);  // relative, in 100 ns
    if (DelayCall delay = WineDelay()) {
        delay(FALSE, &due);
    } else if (platform.timer &&
               SetWaitableTimer(platform.timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(platform.timer.get(), INFINITE);
    } else {
        Sleep(static_cast<DWORD>(left / 1000000));
    }
}

// The system's own words for an error, in one line of UTF-8.
std::string SystemMessage(DWORD code) {
    wchar_t text[256] = {};
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, 256, nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
    if (n == 0) {
        char number[16];
        // an HRESULT reads best in hexadecimal
        std::snprintf(number, sizeof number, code >= 0x80000000u ? "0x%08lx" : "%lu",
                      static_cast<unsigned long>(code));
        return std::string("error ") + number;
    }
    char out[768];
    int m = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out, sizeof out - 1, nullptr,
                                nullptr);
    return std::string(out, m > 0 ? m : 0);
}

std::int64_t Now() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    if (frequency == 0) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        frequency = f.QuadPart;
    }
    // whole seconds and the rest apart, so the product never overflows
    std::int64_t s = c.QuadPart / frequency, rest = c.QuadPart % frequency;
    return s * pw::core::kSecond + rest * pw::core::kSecond / frequency;
}

std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A file or pipe the game's output was sent to is already the C library's
// stdout or stderr; started from a console, the console of the parent is
// borrowed for whichever of them has nowhere to go.
void ConnectConsole() {
    auto missing = [](DWORD which) {
        HANDLE h = GetStdHandle(which);
        return h == nullptr || h == INVALID_HANDLE_VALUE;
    };
    bool out = missing(STD_OUTPUT_HANDLE), err = missing(STD_ERROR_HANDLE);
    if (!out && !err) return;
    if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) return;
    if (out && std::freopen("CONOUT$", "w", stdout) != nullptr)
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (err && std::freopen("CONOUT$", "w", stderr) != nullptr)
        std::setvbuf(stderr, nullptr, _IONBF, 0);
}

char** CommandLine(int* argc) {
    // kept for the whole run: the options point into them
    static std::vector<std::string> args;
    static std::vector<char*> argv;
    args.clear();
    argv.clear();
    int count = 0;
    // the array is one LocalAlloc block
    struct Free {
        void operator()(LPWSTR* p) const { LocalFree(p); }
    };
    std::unique_ptr<LPWSTR, Free> argw(CommandLineToArgvW(GetCommandLineW(), &count));
    for (int i = 0; argw && i < count; ++i) args.push_back(Utf8(argw.get()[i]));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // no command line to read: the game starts as without options
    *argc = static_cast<int>(args.size());
    return argv.data();
}

// The game reads .\Data from its working folder. Explorer and the Start
// menu start it in its own folder; started from anywhere else (a console
// in another folder, a shortcut without one), it moves to its own folder
// when Data\ is there and not here.
void FindDataFolder() {
    if (GetFileAttributesW(L"Data") != INVALID_FILE_ATTRIBUTES) return;
    std::wstring own = ProgramFolder();
    if (!own.empty() && GetFileAttributesW((own + L"Data").c_str()) != INVALID_FILE_ATTRIBUTES)
        SetCurrentDirectoryW(own.c_str());
}

long long LastFlipWait() { return core::LastFrameWait(); }

void UseScale(int scale) {
    core::Options options = core::TheOptions();
    options.scale = scale;
    core::UseOptions(options);
}

long long MonotonicNow() { return Now(); }

}  // namespace pw::win32

void pw::core::ShowTitle(const char* utf8) {
    if (pw::win32::platform.window != nullptr)
        SetWindowTextW(pw::win32::platform.window, pw::win32::Wide(utf8).c_str());
}

using namespace pw::win32;

// ---- the program's start ----------------------------------------------------------

void pw::core::ReadyProcess() { ConnectConsole(); }

// A desktop program is handed its demos on the command line only.
bool pw::core::HandedDemo(Handed*) { return false; }

void pw::core::ReadyData() { FindDataFolder(); }

// The machine's own count of milliseconds since it started.
unsigned int pw::core::MachineTicks() { return static_cast<unsigned int>(::GetTickCount64()); }

bool pw::core::OpenSystem() {
    if (!TakeMutex()) return false;
    // WIC and Media Foundation are COM
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    platform.comstarted = SUCCEEDED(hr);
    if (!OpenWindow()) {
        Complain("cannot open the window", SystemMessage(GetLastError()).c_str());
        TearDown();
        return false;
    }
    OpenDrawing();
    OpenTimer();
    OpenPads();
    OpenSound();
    if (TheOptions().fullscreen) SetFullScreen(true);
    ShowWindow(platform.window, SW_SHOWNORMAL);
    SetForegroundWindow(platform.window);
    return true;
}

void pw::core::CloseSystem() { TearDown(); }

void pw::core::PollEvents() {
    ServiceQueue();
    if (!platform.closed) PollPads(Now());
}

bool pw::core::WindowClosed() { return platform.closed; }

bool pw::core::WindowActive() { return !platform.minimized && !platform.inactive; }

void pw::core::WaitForChange() {
    MSG m;
    BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got <= 0) {
        platform.closed = true;
        return;
    }
    DispatchMessageW(&m);
}

// The keys still down on the keyboard, asked of the system, and what the
// layout's labels make of them: the key a German keyboard labels Z (where a
// US keyboard has Y) is the Z of the game, held or not.
bool pw::core::ReadHeldKeys(bool* held, int* labels, int count) {
    for (int place = 1; place < count && place < 0x100; ++place) {
        UINT code = (place & 0x80) != 0 ? 0xE000u | static_cast<UINT>(place & 0x7F)
                                        : static_cast<UINT>(place);
        UINT vk = MapVirtualKeyW(code, MAPVK_VSC_TO_VK_EX);
        held[place] = vk != 0 && (GetAsyncKeyState(static_cast<int>(vk)) & 0x8000) != 0;
        labels[place] = LabelOf(vk);
    }
    return true;
}

void pw::core::ShowFrame(const Damage& damage) { Present(damage); }

std::int64_t pw::core::Now() { return pw::win32::Now(); }

void pw::core::WaitUntil(std::int64_t deadline) { SleepUntil(deadline); }
