/* Translated-form C fixtures for idle-loop elision and the watchdog: polling
 * loops that end in a taken backward branch (and so visit their head), and a
 * VBlank handler that sets a flag a main loop waits for. */
#ifndef HALVANE_TESTS_RUNTIME_IDLE_FIXTURES_H
#define HALVANE_TESTS_RUNTIME_IDLE_FIXTURES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ldrb r1,[r0]; cmp r1,#0; beq: 5 + 1 + 6 = 12 cycles, until the byte is set. */
#define FX_POLL 0x08000400u
/* The same loop with one more instruction (12 cycles): add r2,r2,#1, a
 * store strb r1,[r0,#1], or a load of KEYINPUT ldrh r2,[r3]. */
#define FX_COUNTER 0x08000500u
#define FX_STORE 0x08000600u
#define FX_IO_READ 0x08000700u
/* ldrh r1,[r0] (r0 = VCOUNT); cmp r1,r2; bne: 12 cycles, until line r2. */
#define FX_VCOUNT 0x08000800u
/* Waits for the flag word at r0, clears it, counts it in r4, until r4 = r5. */
#define FX_WAIT_FLAG 0x08000900u
#define FX_FLAG_SEEN 0x0800090Cu
/* Acknowledges IF, sets the flag word at 0x02000000 and counts at +4. */
#define FX_VBLANK_HANDLER 0x03000300u
#define FX_FLAG_WORD 0x02000000u

/* Stops a loop after this many back-edge visits (0: no limit); counts them. */
extern uint32_t g_fx_visit_limit;
extern uint32_t g_fx_visits;
/* Called before (0) and after (1) each runtime_idle_backedge when set. */
extern void (*g_fx_on_visit)(uint32_t after);
/* Called at FX_FLAG_SEEN when set. */
extern void (*g_fx_on_flag)(void);

void fx_poll(void);
void fx_counter(void);
void fx_store(void);
void fx_io_read(void);
void fx_vcount(void);
void fx_wait_flag(void);
void fx_vblank_handler(void);

#ifdef __cplusplus
}
#endif

#endif
