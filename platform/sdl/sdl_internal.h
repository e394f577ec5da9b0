// What the parts of the SDL platform share: the window (sdl_platform.cpp),
// pictures and glyphs (sdl_draw.cpp), the controllers (sdl_pads.cpp), the
// sound (sdl_sound.cpp) and the window system's own calls (sdl_x11.cpp).
// Never included by the game.
#ifndef PINCHWELL_SDL_INTERNAL_H
#define PINCHWELL_SDL_INTERNAL_H

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pw::sdl {

// Owners of SDL objects: each frees its object with the matching SDL call.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const {
        if (p != nullptr) Free(p);
    }
};
using WindowPtr = std::unique_ptr<SDL_Window, Deleter<SDL_Window, SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, Deleter<SDL_Renderer, SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, Deleter<SDL_Texture, SDL_DestroyTexture>>;
using SurfacePtr = std::unique_ptr<SDL_Surface, Deleter<SDL_Surface, SDL_FreeSurface>>;
using FontPtr = std::unique_ptr<TTF_Font, Deleter<TTF_Font, TTF_CloseFont>>;
using ChunkPtr = std::unique_ptr<Mix_Chunk, Deleter<Mix_Chunk, Mix_FreeChunk>>;
using MusicPtr = std::unique_ptr<Mix_Music, Deleter<Mix_Music, Mix_FreeMusic>>;
using ControllerPtr =
    std::unique_ptr<SDL_GameController, Deleter<SDL_GameController, SDL_GameControllerClose>>;

// What the libraries underneath write on stderr while one of these lives
// is held back, and passed on when it ends, less the lines `drop` says are
// theirs to keep quiet: the decoders (libpng, the MP3 decoder) write notes
// about a broken file straight to stderr, and the game says what is wrong
// in its own one line instead. The descriptor is the process's, so a line
// another thread writes meanwhile is held back too, and passed on.
class QuietStderr {
public:
    using Drop = bool (*)(const std::string& line);
    // Without a filter, every line but the game's own ("pinchwell: ...") is
    // dropped: for SDL trying one window system after another.
    static bool AllButTheGames(const std::string& line) {
        return line.compare(0, 11, "pinchwell: ") != 0;
    }
    // libpng's warnings and errors, and libmpg123's notes, warnings and
    // errors (the last with its source file in brackets).
    static bool DecoderNote(const std::string& line) {
        for (const char* start : {"libpng warning: ", "libpng error: ", "Note: ", "Warning: "}) {
            if (line.compare(0, std::strlen(start), start) == 0) return true;
        }
        return line.compare(0, 1, "[") == 0 && line.find("libmpg123/") != std::string::npos &&
               line.find("] ") != std::string::npos;
    }

    // One at a time in the process: two threads' holds would each put back
    // the other's descriptor. (The tune's decoder, on a thread of its own,
    // takes none: libmpg123 is told to keep quiet there, and SDL's own WAV
    // reading says nothing.)
    explicit QuietStderr(Drop drop = AllButTheGames) : drop_(drop), one_(Turn()) {
        std::fflush(stderr);
        held_ = std::tmpfile();
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        // Without a file to hold it in, the text goes nowhere.
        int to = held_ != nullptr ? fileno(held_) : open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && to >= 0) dup2(to, 2);
        if (held_ == nullptr && to >= 0) close(to);
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            if (held_ != nullptr) PassOn();
        }
        if (held_ != nullptr) std::fclose(held_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    void PassOn() {
        std::string text;
        char buf[4096];
        ssize_t n;
        for (off_t at = 0; (n = pread(fileno(held_), buf, sizeof buf, at)) > 0; at += n)
            text.append(buf, static_cast<std::size_t>(n));
        std::string kept;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(at, end - at);
            if (!drop_(line)) kept += line;
            at = end;
        }
        for (std::size_t at = 0; at < kept.size();) {
            ssize_t w = write(2, kept.data() + at, kept.size() - at);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;  // stderr itself is gone: nothing more to do
            at += static_cast<std::size_t>(w);
        }
    }

    static std::recursive_mutex& Turn() {
        static std::recursive_mutex turn;
        return turn;
    }

    Drop drop_;
    std::lock_guard<std::recursive_mutex> one_;
    std::FILE* held_ = nullptr;
    int saved_ = -1;
};

// The window's icon as PNG bytes (generated from the desktop icons).
extern const unsigned char kWindowIcon[];
extern const std::size_t kWindowIconSize;

// sdl_draw.cpp: the font (without one the texts are not drawn) and the
// picture decoder.
void OpenDrawing();
void CloseDrawing();

// sdl_x11.cpp: on X11, a window destroyed under the game sets *closed
// instead of ending the program, and a lost connection to the server ends
// it at once with status 1; on Wayland, a lost connection to the
// compositor does the same wherever the calls below are made. Nothing else
// is done on other window systems. UnwatchWindow goes after the window is
// destroyed and before SDL_Quit.
void CatchXErrors();  // once, before SDL_Init
void WatchWindow(SDL_Window* window, bool* closed);
void UnwatchWindow();
// Ends the game when the window's Wayland connection has failed: before and
// after every servicing of SDL's events, which must never meet a failed one.
void LeaveIfDisplayLost();
// On Wayland, waits up to timeoutms for the connection to have something to
// read (ending the game if it has gone) and returns true; elsewhere returns
// false at once, and SDL_WaitEvent is the way to wait.
bool WaitForDisplay(int timeoutms);
// The keys held on the keyboard right now, by PC scan code, asked of the X
// server; false where it cannot tell (not X11).
bool ReadPhysicalKeys(bool* held, int count);
// Full screen is the window manager's to give: SDL asks it, and a bare X
// server (a kiosk, a test's Xvfb) has none to answer. There the window is
// moved over the display's bounds instead. Does nothing where a window
// manager runs, or off X11.
void CoverDisplayIfUnmanaged(SDL_Window* window, const SDL_Rect& bounds);
// A second start asked for the window (posix.h's door): it is shown again
// if minimised, raised and made the active window, by the window system's
// own protocol, with the second start's startup id (X11) or activation
// token (Wayland). False where the window system cannot be asked (Wayland
// without a token or without xdg_activation_v1, or any other system).
bool ShowWindowAgain(SDL_Window* window, const std::string& startupid, const std::string& token);
// After ShowWindowAgain on an X server whose window manager keeps no active
// window: the keyboard is given to the window once it is shown again (called
// at each event that may say so).
void FocusIfAsked(SDL_Window* window);

// sdl_pads.cpp: game controllers, plugged in and pulled out at any time.
// Without the controller subsystem the keyboard alone plays. now is the
// platform's monotonic clock, in nanoseconds.
void OpenControllers();                                      // after SDL_Init
void ControllerEvent(const SDL_Event& e, std::int64_t now);  // ignores other events
void CloseControllers();  // lets go of what they held; before SDL_Quit

// sdl_sound.cpp: never fails; without a device every sound call is silent.
void OpenSound();
void CloseSound();
// SDL told of an output device added: the first one, on a machine that had
// none, takes the sound. Removed: the sound's own device went away.
void SoundDeviceAdded();
void SoundDeviceRemoved();

}  // namespace pw::sdl

#endif
