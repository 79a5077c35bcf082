/* The call-return stack's record (call_stack.hpp) and the pushes and returns
 * translated code makes inline: the push below a full stack and the return to
 * the top entry, while the event trace is off. Everything else calls the
 * functions of call_stack.cpp. Guest thread only. */
#ifndef HALVANE_RUNTIME_CALL_STACK_CALL_STACK_INLINE_H
#define HALVANE_RUNTIME_CALL_STACK_CALL_STACK_INLINE_H

#include <stdint.h>

#include "runtime/abi/fast_gate.h"  /* g_runtime_slow_forms */
#include "runtime/abi/flag_rules.h" /* HALVANE_RULE_INLINE */
#include "runtime/runtime_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RUNTIME_CALL_STACK_CAPACITY 1024u

typedef struct RuntimeCallStack {
#ifdef __cplusplus
    static constexpr uint32_t kCapacity = RUNTIME_CALL_STACK_CAPACITY;
#endif
    uint32_t entries[RUNTIME_CALL_STACK_CAPACITY];
    uint32_t top;       /* entries in use */
    uint32_t floor;     /* entries below it are not searched or popped */
    uint32_t low_water; /* lowest top since the last reset, restore or eviction */
    uint64_t evictions; /* since start-up */
} RuntimeCallStack;

extern RuntimeCallStack g_runtime_call_stack;

HALVANE_RULE_INLINE void runtime_call_push_inline(uint32_t return_pc) {
    RuntimeCallStack* const s = &g_runtime_call_stack;
    if ((s->top >= RUNTIME_CALL_STACK_CAPACITY) |
        ((g_runtime_trace_enabled | g_runtime_slow_forms) != 0u)) {
        runtime_call_push_return(return_pc);
        return;
    }
    s->entries[s->top++] = return_pc & ~1u;
}

HALVANE_RULE_INLINE uint32_t runtime_call_should_return_inline(uint32_t pc) {
    RuntimeCallStack* const s = &g_runtime_call_stack;
    const uint32_t top = s->top;
    if (top > s->floor && s->entries[top - 1u] == (pc & ~1u) &&
        (g_runtime_trace_enabled | g_runtime_slow_forms) == 0u) {
        s->top = top - 1u;
        if (top - 1u < s->low_water)
            s->low_water = top - 1u;
        return 1u;
    }
    return runtime_call_should_return(pc);
}

#ifdef __cplusplus
}
#endif

#endif
