/* Translated-form C fixtures for the dispatch tests: each records that it ran
 * and the resume PC it was given, as a translated function's resume switch
 * reads and clears it. */
#ifndef HALVANE_TESTS_RUNTIME_DISPATCH_FIXTURES_H
#define HALVANE_TESTS_RUNTIME_DISPATCH_FIXTURES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FX_ARM_450 1u
#define FX_THUMB_450 2u
#define FX_ENTRY_B 3u
#define FX_BODY_A 4u
#define FX_BIOS 5u
#define FX_GAME 6u
#define FX_RAM 7u
#define FX_OTHER 8u

extern uint32_t g_fx_last;        /* id of the latest fixture that ran, 0 none */
extern uint32_t g_fx_runs;        /* fixtures run */
extern uint32_t g_fx_seen_resume; /* resume PC the latest one was given */

void fx_arm_450(void);
void fx_thumb_450(void);
void fx_entry_b(void);
void fx_body_a(void);
void fx_bios(void);
void fx_game(void);
void fx_ram(void);
void fx_other(void);

/* A guest loop of tail dispatches: A (entry 0x08002000, resume 0x08002002)
 * and B (0x08002100) dispatch each other until g_chain_left runs out. */
extern uint32_t g_chain_left;
void fx_chain_a(void);
void fx_chain_b(void);

#ifdef __cplusplus
}
#endif

#endif
