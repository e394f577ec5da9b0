/* Counts heap calls in the measuring build of the web site (bench/web.mjs):
 * malloc and its relatives replace Emscripten's (which are weak) and pass
 * every call on to its allocator. The count and the bytes in use are read
 * from the page; so are the stacks of the first calls after
 * pw_alloc_watch(), to say what allocated. */
#include <emscripten/emscripten.h>
#include <malloc.h>
#include <stddef.h>

extern void* __libc_malloc(size_t);
extern void __libc_free(void*);
extern void* __libc_realloc(void*, size_t);
extern void* emscripten_builtin_memalign(size_t, size_t);

static unsigned long calls = 0;
static int watching = 0;
static int inside = 0; /* taking a stack may allocate */
enum { kStacks = 4, kStackBytes = 2048 };
static char stacks[kStacks][kStackBytes];
static int stackcount = 0;

static void Count(void) {
    ++calls;
    if (!watching || inside || stackcount >= kStacks) return;
    inside = 1;
    emscripten_get_callstack(EM_LOG_C_STACK | EM_LOG_JS_STACK, stacks[stackcount++], kStackBytes);
    inside = 0;
}

void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) {
    Count();
    if (size != 0 && n > (size_t)-1 / size) return NULL;
    unsigned char* p = __libc_malloc(n * size);
    if (p != NULL) {
        for (size_t i = 0; i < n * size; ++i) p[i] = 0;
    }
    return p;
}

void* realloc(void* p, size_t size) {
    Count();
    return __libc_realloc(p, size);
}

void* memalign(size_t alignment, size_t size) {
    Count();
    return emscripten_builtin_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    Count();
    void* p = emscripten_builtin_memalign(alignment, size);
    if (p == NULL) return 12; /* ENOMEM */
    *out = p;
    return 0;
}

void free(void* p) { __libc_free(p); }

EMSCRIPTEN_KEEPALIVE unsigned long pw_alloc_calls(void) { return calls; }

EMSCRIPTEN_KEEPALIVE void pw_alloc_watch(void) {
    watching = 1;
    stackcount = 0;
}

/* The stack of the i-th call since pw_alloc_watch, or null. */
EMSCRIPTEN_KEEPALIVE const char* pw_alloc_stack(int i) {
    return i >= 0 && i < stackcount ? stacks[i] : 0;
}

EMSCRIPTEN_KEEPALIVE unsigned long pw_heap_in_use(void) {
    struct mallinfo m = mallinfo();
    return (unsigned long)m.uordblks;
}
