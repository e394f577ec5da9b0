/* Preloaded into the game by pinchwell-startup (startup.cpp): notes when the
 * game's steps of start-up run and when its first frame is shown, and ends
 * the run with Escape after a number of frames.
 *
 * A frame of the loop is shown by SDL_UpdateWindowSurface or
 * SDL_UpdateWindowSurfaceRects (by SDL_RenderPresent in builds that drew
 * through a renderer); the loop's first one is the first after the game's
 * first servicing of its events, SDL_PumpEvents (start-up shows the black
 * window and the loading text before the loop begins, without servicing
 * events). The game services its events twice a frame, and a frame that
 * changed nothing is not shown at all, so the frames run are counted by the
 * servicings. Each line written to the descriptor PW_PROBE_FD is
 * "NAME START_NS END_NS" on the monotonic clock. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>

static int64_t Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static void Note(const char* name, int64_t start, int64_t end) {
    const char* fd = getenv("PW_PROBE_FD");
    if (fd == NULL) return;
    char line[256];
    int n = snprintf(line, sizeof line, "%s %lld %lld\n", name, (long long)start, (long long)end);
    if (n > 0 && write(atoi(fd), line, (size_t)n) < 0) return;
}

static void* Real(const char* name) { return dlsym(RTLD_NEXT, name); }

/* The dynamic loader has mapped and relocated the game and its libraries. */
__attribute__((constructor)) static void Loaded(void) {
    int64_t t = Now();
    Note("loaded", t, t);
}

/* The first call PlatformInit makes of SDL. */
void SDL_LogSetOutputFunction(SDL_LogOutputFunction callback, void* userdata) {
    static void (*real)(SDL_LogOutputFunction, void*) = NULL;
    static int seen = 0;
    if (real == NULL)
        real = (void (*)(SDL_LogOutputFunction, void*))Real("SDL_LogSetOutputFunction");
    if (!seen) {
        seen = 1;
        int64_t t = Now();
        Note("platform_init", t, t);
    }
    real(callback, userdata);
}

static int polled = 0;
static int shown = 0;
static long servicings = 0; /* of the loop's frames, two a frame */
static int escaped = 0;

/* Escape, once the frames asked for have run. */
static void EndAfterFrames(void) {
    static int (*push)(SDL_Event*) = NULL;
    if (push == NULL) push = (int (*)(SDL_Event*))Real("SDL_PushEvent");
    const char* limit = getenv("PW_PROBE_FRAMES");
    if (escaped || servicings / 2 < (limit != NULL ? atol(limit) : 120)) return;
    escaped = 1;
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.sym = SDLK_ESCAPE;
    push(&e);
    int64_t t = Now();
    Note("escape", t, t);
}

void SDL_PumpEvents(void) {
    static void (*real)(void) = NULL;
    if (real == NULL) real = (void (*)(void))Real("SDL_PumpEvents");
    polled = 1;
    real();
    ++servicings;
    EndAfterFrames();
}

/* A picture was shown between start and end. */
static void Shown(int64_t start, int64_t end) {
    if (!shown) {
        shown = 1;
        Note("first_present", start, end);
    }
    if (polled && shown++ == 1) Note("first_frame", start, end);
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*) = NULL;
    if (real == NULL) real = (void (*)(SDL_Renderer*))Real("SDL_RenderPresent");
    int64_t start = Now();
    real(renderer);
    Shown(start, Now());
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static int (*real)(SDL_Window*) = NULL;
    if (real == NULL) real = (int (*)(SDL_Window*))Real("SDL_UpdateWindowSurface");
    int64_t start = Now();
    int r = real(window);
    Shown(start, Now());
    return r;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static int (*real)(SDL_Window*, const SDL_Rect*, int) = NULL;
    if (real == NULL)
        real = (int (*)(SDL_Window*, const SDL_Rect*, int))Real("SDL_UpdateWindowSurfaceRects");
    int64_t start = Now();
    int r = real(window, rects, count);
    Shown(start, Now());
    return r;
}

/* The steps of start-up, each timed. */
#define TIMED(ret, name, params, args)                       \
    ret name params {                                        \
        static ret(*real) params = NULL;                     \
        if (real == NULL) real = (ret(*) params)Real(#name); \
        int64_t start = Now();                               \
        ret r = real args;                                   \
        Note(#name, start, Now());                           \
        return r;                                            \
    }

TIMED(int, SDL_Init, (Uint32 flags), (flags))
TIMED(SDL_Window*, SDL_CreateWindow, (const char* t, int x, int y, int w, int h, Uint32 f),
      (t, x, y, w, h, f))
TIMED(SDL_Renderer*, SDL_CreateRenderer, (SDL_Window * w, int i, Uint32 f), (w, i, f))
TIMED(SDL_Surface*, IMG_Load, (const char* file), (file))
TIMED(SDL_Surface*, IMG_LoadPNG_RW, (SDL_RWops * src), (src))
TIMED(void*, FcInitLoadConfigAndFonts, (void), ())
TIMED(void*, TTF_OpenFontIndex, (const char* file, int size, long index), (file, size, index))
TIMED(int, SDL_InitSubSystem, (Uint32 flags), (flags))
TIMED(int, Mix_OpenAudio, (int f, Uint16 fmt, int ch, int cs), (f, fmt, ch, cs))
TIMED(void*, Mix_LoadMUS, (const char* file), (file))
TIMED(void*, Mix_LoadMUSType_RW, (SDL_RWops * src, int type, int freesrc), (src, type, freesrc))
TIMED(int, Mix_PlayMusic, (void* music, int loops), (music, loops))
TIMED(SDL_Surface*, TTF_RenderGlyph32_Solid, (void* font, Uint32 ch, SDL_Color fg), (font, ch, fg))
TIMED(int, TTF_GlyphMetrics32, (void* font, Uint32 ch, int* a, int* b, int* c, int* d, int* e),
      (font, ch, a, b, c, d, e))
TIMED(SDL_Surface*, SDL_ConvertSurfaceFormat, (SDL_Surface * s, Uint32 f, Uint32 flags),
      (s, f, flags))
