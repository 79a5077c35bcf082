/* The translated-code ABI: what translated guest functions (ahead of time and
 * self-heal) and the runtime's C++ share. One register record `g_cpu`, a few
 * globals translated code reads inline, free functions with C linkage that
 * take and return plain integers, and the inline helpers and tail macros of
 * the translated form (the CPU rules among them from armv4t/cpu_rules.h).
 *
 * Functions that answer yes or no return a uint32_t whose low byte is 0 or 1;
 * callers test only the low byte. Nothing here is noexcept: a context switch
 * unwinds translated frames with a C++ exception, so translated C is built
 * with -fexceptions (the halvane_translated_c target). */
#ifndef HALVANE_RUNTIME_RUNTIME_ABI_H
#define HALVANE_RUNTIME_RUNTIME_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "armv4t/cpu_rules.h"
#include "gba/bus/runtime_waits.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ---------------------------------------------------------- */

/* The guest registers. R[15] is the address of the instruction being run.
 * The current mode's registers are always in R; the bank arrays hold the
 * other modes' copies, indexed by bank (0 User/System, 1 FIQ, 2 IRQ,
 * 3 Supervisor, 4 Abort, 5 Undefined). */
typedef struct GbaCpuState {
    uint32_t R[16];
    uint32_t cpsr;
    uint32_t r13_bank[6];
    uint32_t r14_bank[6];
    uint32_t spsr_bank[6];  /* entry 0 is never an SPSR */
    uint32_t usr_r8_r12[5]; /* User R8-R12 while FIQ mode is current */
    uint32_t fiq_r8_r12[5]; /* FIQ R8-R12 while any other mode is current */
} GbaCpuState;

/* A translated guest function: no arguments, no result, all state in g_cpu. */
typedef void (*RuntimeTranslatedFn)(void);

/* One row of a generated dispatch table, sorted by guest_pc then thumb. */
typedef struct DispatchEntry {
    uint32_t guest_pc;    /* bit 0 clear */
    uint8_t thumb;        /* 1 Thumb, 0 ARM */
    uint8_t resume_point; /* 0 entry row, 1 interior resume point */
    uint16_t reserved;
    RuntimeTranslatedFn fn;
} DispatchEntry;

/* One row of a generated symbol table, sorted by address. */
typedef struct RuntimeSymbol {
    uint32_t address;
    uint32_t size; /* bytes; 0 = not recorded */
    const char* name;
} RuntimeSymbol;

#define CPSR_N_BIT 0x80000000u
#define CPSR_Z_BIT 0x40000000u
#define CPSR_C_BIT 0x20000000u
#define CPSR_V_BIT 0x10000000u
#define CPSR_T_BIT 0x20u

#define RUNTIME_TRACE_MEM_WRITE 4u
#define RUNTIME_TRACE_BRANCH 5u

/* ---- Globals translated code reads or writes -------------------------- */

extern GbaCpuState g_cpu;
/* Interior PC the next translated function starts at; 0 = its entry. */
extern uint32_t g_runtime_resume_pc;
/* Called with the guest PC at the entry of every translated function. */
extern void (*g_runtime_fn_entry_hook)(uint32_t pc);
extern uint32_t g_runtime_insn_trace;
extern uint32_t g_runtime_trace_enabled;
extern uint64_t g_runtime_clk;
extern uint32_t g_runtime_break_pc;
/* Where dispatch continues after an abandoned IRQ handler; 0 = none. */
extern uint32_t g_runtime_abandon_resume_pc;
extern uint8_t g_runtime_abandon_resume_thumb;

/* ---- Functions, in the order translated code needs them ---------------- */

uint32_t runtime_break(void);
uint32_t runtime_should_yield(void);
void runtime_insn_fp(void);
void runtime_tick(uint32_t cycles);
void runtime_dispatch(uint32_t pc);
void runtime_dispatch_with_exchange(uint32_t target);

uint32_t bus_read_u32(uint32_t addr);
uint16_t bus_read_u16(uint32_t addr);
uint8_t bus_read_u8(uint32_t addr);
void bus_write_u32(uint32_t addr, uint32_t value);
void bus_write_u16(uint32_t addr, uint16_t value);
void bus_write_u8(uint32_t addr, uint8_t value);

uint32_t runtime_mem_cycles(uint32_t addr, uint32_t width, uint32_t sequential);
/* The game-pak prefetch correction (added modulo 2^32) of an instruction's
 * cycles. C has no overloading: the four-argument form below is the one
 * translated code calls. */
uint32_t runtime_prefetch_adjust3(uint32_t cycles, uint32_t pc, uint32_t thumb);
uint32_t runtime_mul_cycles(uint32_t rs, uint32_t is_signed, uint32_t base);

uint32_t arm_cond_passes(uint32_t cond);
uint32_t arm_shift_lsl(uint32_t value, uint32_t amount, uint32_t set_carry);
uint32_t arm_shift_lsr(uint32_t value, uint32_t amount, uint32_t set_carry);
uint32_t arm_shift_asr(uint32_t value, uint32_t amount, uint32_t set_carry);
uint32_t arm_shift_ror(uint32_t value, uint32_t amount, uint32_t set_carry);
void arm_set_nz(uint32_t result);
void arm_set_nzc_logic(uint32_t result, uint32_t carry);
void arm_set_nzcv_add(uint32_t a, uint32_t b, uint32_t result);
void arm_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t result);
void arm_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);
void arm_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in, uint32_t result);

void runtime_call_push_return(uint32_t return_pc);
uint32_t runtime_call_should_return(uint32_t pc);
void runtime_call_cancel_return(uint32_t return_pc);
void runtime_return_bx_lr(void);
void runtime_return_pop_pc(void);
void runtime_return_pop_r4_r7_pc(void);

void runtime_idle_backedge(uint32_t target_pc);
void runtime_trace_event(uint32_t type, uint32_t pc, uint32_t addr, uint32_t value, uint32_t aux);

uint32_t runtime_mrs_cpsr(void);
uint32_t runtime_mrs_spsr(void);
void runtime_msr_cpsr(uint32_t value, uint32_t field_mask);
void runtime_msr_spsr(uint32_t value, uint32_t field_mask);
uint32_t runtime_read_user_reg(uint32_t reg);
void runtime_write_user_reg(uint32_t reg, uint32_t value);
void runtime_restore_cpsr_from_spsr(void);
void runtime_exception_return(uint32_t pc);
uint32_t runtime_exception_return_refill(uint32_t pc);

void runtime_swi(uint32_t immediate);
uint32_t runtime_irq(uint32_t return_pc);

/* Guest-PC hook at a hooked function's entry; 1 = skip the function. */
uint32_t gba_mod_function_entry(uint32_t pc, uint32_t thumb, GbaCpuState* cpu);

/* An operation the translator does not lower: reports it and aborts. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void runtime_unimplemented_op(const char* op, uint32_t pc);

/* For overlays and tools; the bus loads do the same steps inline. */
uint32_t runtime_is_open_bus(uint32_t addr);
void runtime_trace_open_bus_read(uint32_t addr, uint32_t value, uint32_t size);
void runtime_set_bus_exec_context(void);

/* Runtime-internal: unwinds translated frames to the host loop that catches
 * halvane::RuntimeDispatchYield. Translated code never calls it. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void runtime_throw_dispatch_yield(void);

/* Symbol tables for diagnostics, registered by the generated code before
 * main; the rows must stay valid for the whole run. */
void runtime_set_code_symbols(const RuntimeSymbol* rows, uint32_t count);
void runtime_set_bios_symbols(const RuntimeSymbol* rows, uint32_t count);
void runtime_set_data_symbols(const RuntimeSymbol* rows, uint32_t count);

/* ---- Inline helpers of the translated form ---------------------------- */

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
#define HALVANE_ABI_STATIC_ASSERT static_assert
#else
#define HALVANE_ABI_STATIC_ASSERT _Static_assert
#endif

HALVANE_ABI_STATIC_ASSERT(offsetof(GbaCpuState, cpsr) == 64, "GbaCpuState layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(GbaCpuState, r13_bank) == 68, "GbaCpuState layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(GbaCpuState, r14_bank) == 92, "GbaCpuState layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(GbaCpuState, spsr_bank) == 116, "GbaCpuState layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(GbaCpuState, usr_r8_r12) == 140, "GbaCpuState layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(GbaCpuState, fiq_r8_r12) == 160, "GbaCpuState layout");
HALVANE_ABI_STATIC_ASSERT(sizeof(GbaCpuState) == 180, "GbaCpuState layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(DispatchEntry, thumb) == 4, "DispatchEntry layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(DispatchEntry, resume_point) == 5, "DispatchEntry layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(DispatchEntry, reserved) == 6, "DispatchEntry layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(DispatchEntry, fn) == 8, "DispatchEntry layout");
HALVANE_ABI_STATIC_ASSERT(sizeof(DispatchEntry) == 16, "DispatchEntry layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(RuntimeSymbol, size) == 4, "RuntimeSymbol layout");
HALVANE_ABI_STATIC_ASSERT(offsetof(RuntimeSymbol, name) == 8, "RuntimeSymbol layout");
HALVANE_ABI_STATIC_ASSERT(sizeof(RuntimeSymbol) == 16, "RuntimeSymbol layout");

#undef HALVANE_ABI_STATIC_ASSERT

#endif
