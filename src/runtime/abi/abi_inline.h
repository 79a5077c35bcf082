/* The inline helpers and tail macros of the translated form, shared by
 * runtime_abi.h and overlay_runtime_arm.h (with the CPU rules of
 * armv4t/cpu_rules.h). They use the ABI's names (`g_cpu`, `g_runtime_waits`,
 * `g_runtime_trace_enabled`, `bus_read_u16`, `runtime_prefetch_adjust3`, the
 * dispatches, `runtime_swi`), so the includer brings those into scope first:
 * the runtime declares them, an overlay maps them to its callback table. */
#ifndef HALVANE_RUNTIME_ABI_ABI_INLINE_H
#define HALVANE_RUNTIME_ABI_ABI_INLINE_H

#include <stdint.h>

#include "../../armv4t/cpu_rules.h"
#include "abi_records.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline uint32_t runtime_trace_enabled(void) {
    return g_runtime_trace_enabled != 0u;
}

static inline uint32_t cpsr_c(void) {
    return (g_cpu.cpsr >> 29) & 1u;
}

/* Wait cycles of refilling the pipeline at target in the given state
 * (1 Thumb): the non-sequential plus the sequential fetch of the target's
 * region, as the translator computes them for a constant target. Region 15
 * is save memory like 14 and costs what the interpreter charges there. */
static inline uint32_t runtime_refill_cycles(uint32_t target, uint32_t state) {
    const uint32_t r = target >> 24;
    if (target > 0x0FFFFFFFu)
        return 0u;
    if (r == 2u || r >= 8u) {
        if (state)
            return (uint32_t)g_runtime_waits.n16[r] + (uint32_t)g_runtime_waits.s16[r];
        return (uint32_t)g_runtime_waits.n32[r] + (uint32_t)g_runtime_waits.s32[r];
    }
    if (!state && (r == 5u || r == 6u))
        return 2u;
    return 0u;
}

/* The prefetch correction of a data access or multiply in ROM code: only
 * while prefetch is on and the data address lies below the game pak. */
static inline uint32_t runtime_prefetch_adjust(uint32_t cycles, uint32_t data_addr, uint32_t pc,
                                               uint32_t thumb) {
    if (g_runtime_waits.prefetch_enabled == 0u || data_addr >= 0x08000000u)
        return 0u;
    return runtime_prefetch_adjust3(cycles, pc, thumb);
}

/* The immediate of the Thumb ALU instruction at pc as guest memory holds it
 * now (code that patches its own immediates); imm when the halfword there is
 * no longer an immediate form. Touches no flag. */
static inline uint32_t runtime_thumb_alu_immediate(uint32_t pc, uint32_t imm) {
    const uint32_t h = bus_read_u16(pc & ~1u);
    if ((h & 0xFC00u) == 0x1C00u) /* add/sub Rd, Rs, #imm3 */
        return (h >> 6) & 7u;
    if ((h & 0xE000u) == 0x2000u) /* mov/cmp/add/sub Rd, #imm8 */
        return h & 0xFFu;
    if ((h & 0xF000u) == 0xA000u) /* add Rd, pc/sp, #imm8 * 4 */
        return (h & 0xFFu) << 2;
    if ((h & 0xFF00u) == 0xB000u) /* add/sub sp, #imm7 * 4 */
        return (h & 0x7Fu) << 2;
    return imm;
}

/* Each performs one call and leaves the translated function. */
#define HALVANE_TAIL_CALL(fn)                                                                      \
    do {                                                                                           \
        fn();                                                                                      \
        return;                                                                                    \
    } while (0)
#define HALVANE_TAIL_DISPATCH(pc)                                                                  \
    do {                                                                                           \
        runtime_dispatch(pc);                                                                      \
        return;                                                                                    \
    } while (0)
#define HALVANE_TAIL_DISPATCH_WITH_EXCHANGE(value)                                                 \
    do {                                                                                           \
        runtime_dispatch_with_exchange(value);                                                     \
        return;                                                                                    \
    } while (0)
#define HALVANE_TAIL_SWI(imm)                                                                      \
    do {                                                                                           \
        runtime_swi(imm);                                                                          \
        return;                                                                                    \
    } while (0)

#ifdef __cplusplus
}
#endif

#endif
