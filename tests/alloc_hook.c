/* Counts heap allocations, for the allocation tests only: malloc and its
 * relatives are replaced in the test binary (operator new, SDL_malloc and
 * the C library's own callers all come through here) and passed on to the
 * C library's allocator. While armed, each allocation is counted as the
 * thread that armed the counter's (the game's thread) or another's (SDL's
 * sound thread and the like); the first few stacks of the game thread's are
 * kept to say what allocated. */
#define _GNU_SOURCE
#include <errno.h>
#include <execinfo.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "alloc_hook.h"

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static volatile int armed = 0;
static __thread int gamethread = 0;
static __thread int inside = 0; /* taking a stack may allocate */
static long gamecount = 0;
static long othercount = 0;
static int stackcount = 0;
static struct pw_alloc_stack stacks[PW_ALLOC_STACKS];

static void Count(size_t size) {
    if (!armed) return;
    if (!gamethread) {
        __atomic_add_fetch(&othercount, 1, __ATOMIC_RELAXED);
        return;
    }
    ++gamecount;
    if (inside || stackcount >= PW_ALLOC_STACKS) return;
    inside = 1;
    struct pw_alloc_stack* s = &stacks[stackcount++];
    s->size = size;
    s->depth = backtrace(s->frames, PW_ALLOC_DEPTH);
    inside = 0;
}

void* malloc(size_t size) {
    Count(size);
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    Count(n * size);
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t size) {
    Count(size);
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
    Count(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    Count(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    Count(size);
    void* p = __libc_memalign(alignment, size);
    if (p == NULL) return ENOMEM;
    *out = p;
    return 0;
}

void pw_alloc_arm(void) {
    void* warm[4];
    backtrace(warm, 4); /* its first call loads the unwinder */
    gamethread = 1;
    gamecount = 0;
    __atomic_store_n(&othercount, 0, __ATOMIC_RELAXED);
    stackcount = 0;
    armed = 1;
}

void pw_alloc_disarm(void) { armed = 0; }

long pw_alloc_game_count(void) { return gamecount; }
long pw_alloc_other_count(void) { return __atomic_load_n(&othercount, __ATOMIC_RELAXED); }

int pw_alloc_stacks(const struct pw_alloc_stack** out) {
    *out = stacks;
    return stackcount;
}
