/*
 * Guest routines that work straight on g_cpu: two count their runs in globals and return through
 * R14, while the third marks the results block and loops on its entry address.
 */
#include "fixtures.h"

#include "results.h"
#include "runtime/runtime_abi.h"

FxbSwi g_fxb_swi;
uint32_t g_fxb_native_runs;

void fxb_bios_swi_vector(void) {
    g_fxb_swi.runs += 1;
    g_fxb_swi.r14 = g_cpu.R[14];
    g_fxb_swi.cpsr = g_cpu.cpsr;
    g_fxb_swi.spsr = g_cpu.spsr_bank[3];
    g_cpu.R[0] += 100;
    runtime_exception_return(g_cpu.R[14]); /* movs pc, lr */
}

void fxb_native(void) {
    g_fxb_native_runs += 1;
    g_cpu.R[15] = g_cpu.R[14];
}

void fxb_entry_done(void) {
    /* A nonzero answer leaves before any cycle or store. */
    if (runtime_break())
        return;
    runtime_tick(1000);
    bus_write_u32(RESULTS_ADDR, RESULTS_MAGIC);
    bus_write_u32(RESULTS_ADDR + 4, RESULTS_DONE);
    g_cpu.R[15] = FXB_ENTRY;
}
