/* Wait states by address region (address >> 24) and the game-pak prefetch
 * state. Translated code and separately compiled overlays read
 * `g_runtime_waits` directly, so the layout is fixed: four 16-byte tables,
 * then the prefetch flag and head. An entry is wait states; an access costs
 * its entry plus one cycle. */
#ifndef HALVANE_GBA_BUS_RUNTIME_WAITS_H
#define HALVANE_GBA_BUS_RUNTIME_WAITS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RuntimeWaitTable {
    uint8_t n16[16];           /* non-sequential 8/16-bit */
    uint8_t s16[16];           /* sequential 8/16-bit */
    uint8_t n32[16];           /* non-sequential 32-bit */
    uint8_t s32[16];           /* sequential 32-bit */
    uint32_t prefetch_enabled; /* WAITCNT bit 14 */
    uint32_t prefetch_head;    /* furthest halfword the buffer has read ahead */

#ifdef __cplusplus
    void reset_defaults();
    /* Regions 8-15 and the prefetch flag; the head and regions 0-7 stay. */
    void apply_waitcnt(uint16_t waitcnt);
    /* The EWRAM entries; false, with nothing changed, when bits 24-27 are 15. */
    bool apply_memory_control(uint32_t value);
    uint32_t access_cycles(uint32_t address, uint8_t width_bytes, bool sequential) const;
    /* Inline: the interpreter asks it for every instruction. */
    uint32_t wait_states(uint32_t address, bool is16, bool sequential) const {
        const uint32_t r = address >> 24;
        if (r > 15)
            return 0;
        if (sequential)
            return is16 ? s16[r] : s32[r];
        return is16 ? n16[r] : n32[r];
    }
    /* Moves the head; see the prefetch model in wait_table.cpp. */
    uint32_t prefetch_adjust(uint32_t cycles, uint32_t pc, bool thumb);
#endif
} RuntimeWaitTable;

/* The tables translated code reads; power-on values from program start, and
 * the bound bus's tables while one is bound. */
extern RuntimeWaitTable g_runtime_waits;

#ifdef __cplusplus
#define RUNTIME_WAITS_CONSTEXPR constexpr
#else
#define RUNTIME_WAITS_CONSTEXPR
#endif

/* The most one word access to plain RAM (EWRAM or IWRAM) costs by t: a fast
 * run's bound for each of its accesses. */
static inline RUNTIME_WAITS_CONSTEXPR uint32_t
runtime_waits_ram_word_max(const RuntimeWaitTable* t) {
    const uint32_t e = t->n32[2] > t->s32[2] ? t->n32[2] : t->s32[2];
    const uint32_t i = t->n32[3] > t->s32[3] ? t->n32[3] : t->s32[3];
    return (e > i ? e : i) + 1u;
}

/* runtime_waits_ram_word_max(&g_runtime_waits), kept beside the table so
 * that a run's head loads it at once: the table's methods and the binding
 * of a bus store it when they change the global table, and so does every
 * recomputation of the fast-gate word (runtime/abi/fast_gate.h), which is
 * what code that writes the table directly marks dirty. */
extern uint32_t g_runtime_ram_word_max;
/* Stores g_runtime_ram_word_max when t is the global table. */
void runtime_waits_changed(const RuntimeWaitTable* t);

#if defined(__GNUC__)
#define RUNTIME_WAITS_INLINE static inline __attribute__((always_inline))
/* q / s for s > 0; WAITCNT makes s a power of two, which a shift divides by. */
#define RUNTIME_WAITS_DIV(q, s)                                                                    \
    (((s) & ((s)-1u)) == 0u ? (q) >> (uint32_t)__builtin_ctz(s) : (q) / (s))
#else
#define RUNTIME_WAITS_INLINE static inline
#define RUNTIME_WAITS_DIV(q, s) ((q) / (s))
#endif

/* The two rules in C, so that translated code compiles them inline; the
 * methods above are these. */
static inline uint32_t runtime_waits_access_cycles(const RuntimeWaitTable* t, uint32_t address,
                                                   uint32_t width_bytes, uint32_t sequential) {
    if (address > 0x0FFFFFFFu)
        return 1u;
    const uint32_t r = address >> 24;
    if (r >= 14u) /* SRAM sits on an 8-bit bus: every access costs the same */
        return t->n16[r] + 1u;
    if (width_bytes == 4u)
        return (sequential ? t->s32 : t->n32)[r] + 1u;
    return (sequential ? t->s16 : t->n16)[r] + 1u;
}

/* The prefetch buffer fetches up to 8 halfwords ahead of the pipeline while
 * the CPU is busy with work outside the cartridge. `c` is that work; the
 * result takes back the buffered fetch time and turns the instruction's own
 * non-sequential fetch into a sequential one. Unsigned arithmetic throughout:
 * the caller uses the result minus `c` as a (possibly negative) correction.
 * Moves the head. This step is for an instruction in a cartridge region
 * (8-13) with prefetch on; s and n are that region's s16 and n16 entries. */
RUNTIME_WAITS_INLINE uint32_t runtime_waits_prefetch_step(uint32_t* head, uint32_t c, uint32_t pc,
                                                          uint32_t thumb, uint32_t s, uint32_t n) {
    const uint32_t pos = pc + (thumb ? 4u : 8u);
    const uint32_t d = *head - pos;
    uint32_t buffered = 0u, room = 8u;
    if (d <= 15u) {
        buffered = d >> 1;
        room = 8u - buffered;
    }
    /* k: the fewest halfwords (1 to room) whose fetch time j * s + 1 covers c,
     * or room when none does. */
    uint32_t k = 1u;
    if (c > s + 1u) {
        if (s == 0u) {
            k = room;
        } else {
            /* c - 1 > s: k = ceil((c - 1) / s) = (c - 2) / s + 1, capped. */
            k = RUNTIME_WAITS_DIV(c - 2u, s) + 1u;
            if (k > room)
                k = room;
        }
    }
    const uint32_t tt = k * s + 1u;
    *head = pos + 2u * (buffered + k - 1u);
    return (c > tt ? c : tt) - tt - (n - s);
}

/* The model for an instruction at pc: no change outside the cartridge
 * regions or with prefetch off. Inlined where the compiler finds it pays:
 * in the large slow forms of translated code a call is cheaper. */
static inline uint32_t runtime_waits_prefetch_adjust(RuntimeWaitTable* t, uint32_t c, uint32_t pc,
                                                     uint32_t thumb) {
    const uint32_t r = pc >> 24;
    if (r < 8u || r > 13u || t->prefetch_enabled == 0u)
        return c;
    return runtime_waits_prefetch_step(&t->prefetch_head, c, pc, thumb, t->s16[r], t->n16[r]);
}

#ifdef __cplusplus
}
static_assert(offsetof(RuntimeWaitTable, s16) == 16, "wait table layout");
static_assert(offsetof(RuntimeWaitTable, n32) == 32, "wait table layout");
static_assert(offsetof(RuntimeWaitTable, s32) == 48, "wait table layout");
static_assert(offsetof(RuntimeWaitTable, prefetch_enabled) == 64, "wait table layout");
static_assert(offsetof(RuntimeWaitTable, prefetch_head) == 68, "wait table layout");
static_assert(sizeof(RuntimeWaitTable) == 72, "wait table layout");
#else
_Static_assert(offsetof(RuntimeWaitTable, s16) == 16, "wait table layout");
_Static_assert(offsetof(RuntimeWaitTable, n32) == 32, "wait table layout");
_Static_assert(offsetof(RuntimeWaitTable, s32) == 48, "wait table layout");
_Static_assert(offsetof(RuntimeWaitTable, prefetch_enabled) == 64, "wait table layout");
_Static_assert(offsetof(RuntimeWaitTable, prefetch_head) == 68, "wait table layout");
_Static_assert(sizeof(RuntimeWaitTable) == 72, "wait table layout");
#endif

#endif
