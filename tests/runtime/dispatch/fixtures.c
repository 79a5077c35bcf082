/* Built as translated code. */
#include "fixtures.h"

#include "runtime/runtime_abi.h"

uint32_t g_fx_last = 0;
uint32_t g_fx_runs = 0;
uint32_t g_fx_seen_resume = 0;
uint32_t g_chain_left = 0;

/* Clearing the resume PC matters as much as reading it: a value left behind would make the next
   function with a resume switch start in its middle. */
static void ran(uint32_t id) {
    const uint32_t resume = g_runtime_resume_pc;
    g_runtime_resume_pc = 0;
    g_fx_seen_resume = resume;
    g_fx_last = id;
    ++g_fx_runs;
}

void fx_arm_450(void) {
    ran(FX_ARM_450);
}
void fx_thumb_450(void) {
    ran(FX_THUMB_450);
}
void fx_entry_b(void) {
    ran(FX_ENTRY_B);
}
void fx_body_a(void) {
    ran(FX_BODY_A);
}
void fx_bios(void) {
    ran(FX_BIOS);
}
void fx_game(void) {
    ran(FX_GAME);
}
void fx_ram(void) {
    ran(FX_RAM);
}
void fx_other(void) {
    ran(FX_OTHER);
}

/* A resume PC other than 0x08002002 falls through to the entry, as 0 does. */
void fx_chain_a(void) {
    if (g_runtime_resume_pc != 0u) {
        const uint32_t resume = g_runtime_resume_pc;
        g_runtime_resume_pc = 0;
        if (resume == 0x08002002u)
            goto L_08002002;
    }
    g_cpu.R[15] = 0x08002000u;
    /* The test for 0 comes first because the counter is unsigned and would wrap to 0xFFFFFFFF. The
       later steps are reached through this one with a nonzero count. */
    if (g_chain_left == 0u || --g_chain_left == 0u)
        return;
    g_cpu.R[15] = 0x08002002u;
    HALVANE_TAIL_DISPATCH(0x08002002u);
L_08002002:
    g_cpu.R[15] = 0x08002002u;
    if (--g_chain_left == 0u)
        return;
    g_cpu.R[15] = 0x08002100u;
    HALVANE_TAIL_DISPATCH(0x08002100u);
}

void fx_chain_b(void) {
    g_cpu.R[15] = 0x08002100u;
    if (--g_chain_left == 0u)
        return;
    g_cpu.R[15] = 0x08002000u;
    HALVANE_TAIL_DISPATCH(0x08002000u);
}
