/* Translated-form C for the bridge tests: a BIOS SWI vector and a game
 * function the bridge may hand back to. Each records what the tests compare. */
#ifndef HALVANE_TESTS_ARMV4T_BRIDGE_FIXTURES_H
#define HALVANE_TESTS_ARMV4T_BRIDGE_FIXTURES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FXB_NATIVE 0x08000600u
#define FXB_ENTRY 0x08000000u

typedef struct FxbSwi {
    uint32_t runs;
    uint32_t r14, cpsr, spsr;
} FxbSwi;
/* The SWI vector adds 100 to R0 and returns to R14 in the caller's mode. */
extern FxbSwi g_fxb_swi;
extern uint32_t g_fxb_native_runs;

void fxb_bios_swi_vector(void);
void fxb_native(void);
/* The cartridge entry as translated code: charges a few cycles, marks the
 * results block done and stays at its own address. */
void fxb_entry_done(void);

#ifdef __cplusplus
}
#endif

#endif
