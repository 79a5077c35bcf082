/* Translated-form C fixtures for the interrupt and SWI tests: a mini BIOS
 * (SWI vector, IRQ vector stub, a BIOS detour) and IWRAM and ROM code. Each
 * records what the tests compare in fx_ globals. */
#ifndef HALVANE_TESTS_RUNTIME_IRQ_FIXTURES_H
#define HALVANE_TESTS_RUNTIME_IRQ_FIXTURES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FX_IWRAM_HANDLER 0x03000100u
#define FX_RUNAWAY 0x03000200u
#define FX_RUNAWAY_LOOP 0x03000204u
#define FX_BIOS_DETOUR 0x00000100u
#define FX_THUMB_SWI 0x08000100u /* the SWI itself at 0x08000102 */
#define FX_ARM_SWI 0x08000200u   /* the SWI itself at 0x08000200 */
/* A SWI the software BIOS takes (0x06, division), each the first instruction. */
#define FX_IWRAM_THUMB_DIV 0x03000300u
#define FX_THUMB_DIV 0x08000300u
#define FX_ARM_DIV 0x08000400u

/* What the BIOS SWI handler saw at its first instruction. */
typedef struct FxSwiEntry {
    uint32_t runs;
    uint64_t clk;
    uint32_t r15_on_entry; /* before the handler's own first store */
    uint32_t cpsr, spsr, r13, r14;
} FxSwiEntry;
extern FxSwiEntry g_fx_swi;
/* Called at the SWI handler's first instruction when set. */
extern void (*g_fx_on_swi)(void);

/* What the IRQ stub saw at 0x18, by nesting depth (1 and 2). */
typedef struct FxIrqEntry {
    uint32_t runs;
    uint32_t cpsr, spsr, r13, r14;
} FxIrqEntry;
extern FxIrqEntry g_fx_irq[3];

extern uint32_t g_fx_handler_runs;
/* Set: the handler takes a nested IRQ once, at 0x0300011C. */
extern uint32_t g_fx_nest_once;

/* The runaway handler: clobbers R0-R3 and R12, then loops at 0x03000204
 * forever (the tests put the break PC there, so each run of the loop comes
 * back). Each run is counted and calls g_fx_on_runaway_run when set; run
 * g_fx_detour_at stops in the BIOS detour instead, as an unwind at a BIOS
 * instruction would. With g_fx_runaway_spoils it first changes the user
 * vector word and IE/IME. */
extern uint32_t g_fx_runaway_runs;
extern uint32_t g_fx_detour_at;
extern uint32_t g_fx_bios_detour_runs;
extern void (*g_fx_on_runaway_run)(void);
extern uint32_t g_fx_runaway_spoils;
/* Set: the runaway loop stays in the BIOS detour forever. */
extern uint32_t g_fx_stay_in_bios;

void fx_bios_swi_vector(void);
void fx_bios_irq_vector(void);
void fx_bios_detour(void);
void fx_iwram_handler(void);
void fx_runaway(void);
void fx_thumb_swi(void);
void fx_arm_swi(void);
void fx_iwram_thumb_div(void);
void fx_thumb_div(void);
void fx_arm_div(void);

#ifdef __cplusplus
}
#endif

#endif
