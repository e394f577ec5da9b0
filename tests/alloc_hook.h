/* The allocation counter of alloc_hook.c. */
#ifndef PINCHWELL_ALLOC_HOOK_H
#define PINCHWELL_ALLOC_HOOK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PW_ALLOC_STACKS = 16, PW_ALLOC_DEPTH = 24 };

struct pw_alloc_stack {
    size_t size;
    int depth;
    void* frames[PW_ALLOC_DEPTH];
};

/* Counting starts afresh, on behalf of the calling thread. */
void pw_alloc_arm(void);
void pw_alloc_disarm(void);
/* Allocations since pw_alloc_arm: the arming thread's, and the others'. */
long pw_alloc_game_count(void);
long pw_alloc_other_count(void);
/* The first PW_ALLOC_STACKS of the arming thread's allocations. */
int pw_alloc_stacks(const struct pw_alloc_stack** out);

#ifdef __cplusplus
}

#include <execinfo.h>

#include <cstdlib>
#include <string>

/* The kept stacks as text, one allocation after the other; call once the
   counter is disarmed. */
inline std::string pw_alloc_where() {
    std::string where;
    const pw_alloc_stack* stacks = nullptr;
    int n = pw_alloc_stacks(&stacks);
    for (int i = 0; i < n; ++i) {
        where += "allocation of " + std::to_string(stacks[i].size) + " bytes:\n";
        char** names =
            backtrace_symbols(const_cast<void* const*>(stacks[i].frames), stacks[i].depth);
        for (int k = 0; names != nullptr && k < stacks[i].depth; ++k)
            where += std::string("  ") + names[k] + "\n";
        std::free(names);
    }
    return where;
}
#endif

#endif
