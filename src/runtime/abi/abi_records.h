/* The records and constants of the translated-code ABI, shared by the
 * runtime's own header (runtime_abi.h) and the header that separately built
 * overlays include (overlay_runtime_arm.h): one layout for both. Declares no
 * function and no global of the runtime, and reaches its own includes by
 * relative paths, so an overlay compile needs only src/runtime on its include
 * path. */
#ifndef HALVANE_RUNTIME_ABI_ABI_RECORDS_H
#define HALVANE_RUNTIME_ABI_ABI_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "../../gba/bus/runtime_waits.h"

#ifdef __cplusplus
extern "C" {
#endif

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
    uint16_t reserved;    /* entry row of a function in RAM: its length in instructions; else 0 */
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
