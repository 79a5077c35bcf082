/* The one summary word behind translated code's inline break check and
 * charge. A set bit means the full runtime_break or runtime_tick has to run
 * for the next instruction; with both clear, the break check answers 0
 * without side effects (for a PC above the BIOS) and a charge only counts,
 * unless it spends the budget.
 *
 * The runtime keeps the word conservative: whatever may make a condition of
 * either check true (an IO store, a catch-up, a bus attached, a hook or switch
 * changed, the external runtime_tick that other engines call after touching
 * the bus directly) sets both bits with runtime_fast_gate_dirty(), and only
 * the gated entries below, which run the full checks, clear them again from
 * the state they find. The debugging switches (a break PC, the instruction
 * trace, the event trace) keep the break bit set while on, so a clear word
 * alone proves them off; they change through the setters below. Code that
 * flips a condition's state directly (tests, tools) marks the word dirty; the
 * host loop does before each slice. */
#ifndef HALVANE_RUNTIME_ABI_FAST_GATE_H
#define HALVANE_RUNTIME_ABI_FAST_GATE_H

#include <stdint.h>

#include "runtime/abi/flag_rules.h" /* HALVANE_RULE_INLINE */
#include "runtime/runtime_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RUNTIME_GATE_BREAK 1u
#define RUNTIME_GATE_TICK 2u
#define RUNTIME_GATE_ALL (RUNTIME_GATE_BREAK | RUNTIME_GATE_TICK)
/* Kept set while HALVANE_FAST_BLOCKS=0 (read before main): the fast runs of
 * translated code stay off, the per-instruction checks decide alone. */
#define RUNTIME_GATE_SLOW 4u
/* 1 while HALVANE_FAST_BLOCKS=0: the fast forms that need no guard (a
 * stepping loop's back edge without its visit) take the plain form. */
extern uint32_t g_runtime_slow_forms;

extern uint32_t g_runtime_fast_gate;
/* Cycles left until the nearest device event, and cycles charged since the
 * devices were last stepped (the catch-up's own counters). */
extern int64_t g_runtime_budget;
extern int64_t g_runtime_pending;

/* runtime_break, then the word recomputed. */
uint32_t runtime_break_gated(void);
/* runtime_tick, then the word recomputed. */
void runtime_tick_gated(uint32_t cycles);
/* The rest of a counted charge that spent the budget. */
void runtime_tick_due(uint32_t cycles);
/* Both bits from the current state. */
void runtime_fast_gate_refresh(void);
/* runtime_break_gated, then the instruction trace when the instruction runs:
 * the slow form's check with the word's break bit set. */
uint32_t runtime_break_traced_gated(void);

/* The debugging switches the word stands for: each stores its global, then
 * sets the word, from any thread (a refresh that read the switch before the
 * store looks again after storing the word). */
void runtime_set_break_pc(uint32_t pc);
void runtime_set_insn_trace(uint32_t on);
void runtime_set_event_trace(uint32_t on);

#if defined(__GNUC__)
#define HALVANE_GATE_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define HALVANE_GATE_UNLIKELY(x) (x)
#endif

/* The word as a relaxed atomic load. GCC treats its atomic builtins as
 * barriers for every other memory access, so translated code would keep no
 * guest register in a host register across a run's back edge; on x86-64 an
 * aligned load is the relaxed load, and the asm names the word alone. */
HALVANE_RULE_INLINE uint32_t runtime_fast_gate_load(void) {
#if defined(__GNUC__) && defined(__x86_64__)
    uint32_t v;
    __asm__ volatile("movl %1, %0" : "=r"(v) : "m"(g_runtime_fast_gate));
    return v;
#else
    return __atomic_load_n(&g_runtime_fast_gate, __ATOMIC_RELAXED);
#endif
}

static inline void runtime_fast_gate_dirty(void) {
    g_runtime_fast_gate = RUNTIME_GATE_ALL;
}

/* The break check of translated code. R15 holds the instruction's address,
 * a constant the compiler sees, so the BIOS test folds away. A break PC keeps
 * the break bit set. */
HALVANE_RULE_INLINE uint32_t runtime_break_fast(void) {
    if (HALVANE_GATE_UNLIKELY((runtime_fast_gate_load() & RUNTIME_GATE_BREAK) != 0u))
        return runtime_break_gated();
    if (g_cpu.R[15] <= 0x3FFFu) /* the BIOS latch moves at every BIOS instruction */
        return runtime_break();
    return 0u;
}

/* The head of a translated instruction's slow form: runtime_break, then the
 * instruction trace when the instruction runs. The trace keeps the break bit
 * set, so a clear bit answers both. */
HALVANE_RULE_INLINE uint32_t runtime_break_traced_fast(void) {
    if (HALVANE_GATE_UNLIKELY((runtime_fast_gate_load() & RUNTIME_GATE_BREAK) != 0u))
        return runtime_break_traced_gated();
    if (g_cpu.R[15] <= 0x3FFFu)
        return runtime_break_traced();
    return 0u;
}

/* The charge of translated code: three additions and a comparison. */
HALVANE_RULE_INLINE void runtime_tick_fast(uint32_t cycles) {
    if (HALVANE_GATE_UNLIKELY((g_runtime_fast_gate & RUNTIME_GATE_TICK) != 0u)) {
        runtime_tick_gated(cycles);
        return;
    }
    g_runtime_clk += cycles;
    g_runtime_budget -= cycles;
    g_runtime_pending += cycles;
    if (HALVANE_GATE_UNLIKELY(g_runtime_budget <= 0))
        runtime_tick_due(cycles);
}

/* The guard of a fast run of translated code: a straight line of
 * instructions that read and write registers, flags and plain RAM, perhaps
 * ending in a branch inside the function. With the word clear (nothing for
 * either check to do, no break PC, no instruction or event trace, fast runs
 * on) and the budget above the run's worst case, the run's per-instruction
 * checks would all answer "go on" and its charges only count: nothing inside
 * the run can change that. The word is read atomically because a break from
 * another thread sets it. */
HALVANE_RULE_INLINE int runtime_fast_run_ok(uint32_t bound) {
    return runtime_fast_gate_load() == 0u && g_runtime_budget > (int64_t)bound;
}

/* Whether a dispatch of a game pak PC in the given state would do nothing
 * but enter its translated function: with the word clear there is no break,
 * forced interpretation, intercept, driver or unwind to act first, the event
 * trace is off so the dispatch records nothing (and fast forms are on), and
 * CPSR.T chooses the row of that state. Translated code then calls the
 * function by name. */
HALVANE_RULE_INLINE int runtime_direct_entry_ok(uint32_t thumb) {
    return runtime_fast_gate_load() == 0u && ((g_cpu.cpsr & CPSR_T_BIT) != 0u ? 1u : 0u) == thumb;
}

/* The run's cycles at once: the guard left the budget above them. */
HALVANE_RULE_INLINE void runtime_fast_run_charge(uint32_t cycles) {
    g_runtime_clk += cycles;
    g_runtime_budget -= cycles;
    g_runtime_pending += cycles;
}

#ifdef __cplusplus
}

/* HALVANE_FAST_BLOCKS, read before main: false when set to 0. */
bool runtime_fast_blocks_on();

/* The two halves of the recomputation, kept beside the checks they mirror. */
bool runtime_break_gate_needed();
bool runtime_tick_gate_needed();
#endif

#endif
