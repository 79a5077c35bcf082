/* Built as translated code: the mini BIOS at 0x08 and 0x18, a BIOS detour,
 * an IWRAM handler acknowledging IF, a runaway IWRAM handler, two SWIs in
 * the ROM, and a division SWI in Thumb and ARM code. Cycle counts are one
 * per instruction except where the SWI tests compare them. */
#include "fixtures.h"

#include "runtime/runtime_abi.h"

FxSwiEntry g_fx_swi;
void (*g_fx_on_swi)(void) = 0;
FxIrqEntry g_fx_irq[3];
uint32_t g_fx_handler_runs = 0;
uint32_t g_fx_nest_once = 0;
uint32_t g_fx_runaway_runs = 0;
uint32_t g_fx_detour_at = 0;
uint32_t g_fx_bios_detour_runs = 0;
void (*g_fx_on_runaway_run)(void) = 0;
uint32_t g_fx_runaway_spoils = 0;
uint32_t g_fx_stay_in_bios = 0;

extern uint32_t g_runtime_irq_depth;

static uint32_t take_resume(void) {
    const uint32_t r = g_runtime_resume_pc;
    g_runtime_resume_pc = 0;
    return r;
}

#define INSN(pc)                                                                                   \
    g_cpu.R[15] = (pc);                                                                            \
    if (runtime_break())                                                                           \
        return;
#define NEXT(pc)                                                                                   \
    g_cpu.R[15] = (pc);                                                                            \
    runtime_tick(1u);

static void push_word(uint32_t value) {
    g_cpu.R[13] -= 4u;
    bus_write_u32(g_cpu.R[13], value);
}
static uint32_t pop_word(void) {
    const uint32_t v = bus_read_u32(g_cpu.R[13]);
    g_cpu.R[13] += 4u;
    return v;
}

/* 0x08: movs pc, lr */
void fx_bios_swi_vector(void) {
    g_fx_swi.r15_on_entry = g_cpu.R[15];
    INSN(0x08u);
    g_fx_swi.runs++;
    g_fx_swi.clk = g_runtime_clk;
    g_fx_swi.cpsr = g_cpu.cpsr;
    g_fx_swi.spsr = runtime_mrs_spsr();
    g_fx_swi.r13 = g_cpu.R[13];
    g_fx_swi.r14 = g_cpu.R[14];
    if (g_fx_on_swi != 0)
        g_fx_on_swi();
    runtime_tick(3u + runtime_exception_return_refill(g_cpu.R[14]));
    runtime_exception_return(g_cpu.R[14]);
}

/* 0x18: stmfd sp!, {r0-r3, r12, lr}; mov r0, #0x04000000; add lr, pc, #0;
 * ldr pc, [r0, #-4]; 0x28: ldmfd sp!, {r0-r3, r12, lr}; subs pc, lr, #4 */
void fx_bios_irq_vector(void) {
    if (take_resume() == 0x28u)
        goto L_28;
    INSN(0x18u);
    {
        FxIrqEntry* e = &g_fx_irq[g_runtime_irq_depth < 3u ? g_runtime_irq_depth : 0u];
        e->runs++;
        e->cpsr = g_cpu.cpsr;
        e->spsr = runtime_mrs_spsr();
        e->r13 = g_cpu.R[13];
        e->r14 = g_cpu.R[14];
    }
    push_word(g_cpu.R[14]);
    push_word(g_cpu.R[12]);
    push_word(g_cpu.R[3]);
    push_word(g_cpu.R[2]);
    push_word(g_cpu.R[1]);
    push_word(g_cpu.R[0]);
    NEXT(0x1Cu);
    INSN(0x1Cu);
    g_cpu.R[0] = 0x04000000u;
    NEXT(0x20u);
    INSN(0x20u);
    g_cpu.R[14] = 0x28u;
    NEXT(0x24u);
    INSN(0x24u);
    {
        const uint32_t target = bus_read_u32(g_cpu.R[0] - 4u);
        g_cpu.R[15] = target & ~3u;
        runtime_call_push_return(0x28u);
        runtime_tick(1u);
        runtime_dispatch(target & ~3u);
        if (g_cpu.R[15] != 0x28u) {
            runtime_call_cancel_return(0x28u);
            return;
        }
        g_cpu.R[15] = 0x28u;
        runtime_tick(0u);
    }
L_28:
    INSN(0x28u);
    g_cpu.R[0] = pop_word();
    g_cpu.R[1] = pop_word();
    g_cpu.R[2] = pop_word();
    g_cpu.R[3] = pop_word();
    g_cpu.R[12] = pop_word();
    g_cpu.R[14] = pop_word();
    NEXT(0x2Cu);
    INSN(0x2Cu);
    runtime_tick(3u + runtime_exception_return_refill(g_cpu.R[14] - 4u));
    runtime_exception_return(g_cpu.R[14] - 4u);
}

/* 0x100: a BIOS routine that carries on in the runaway loop. */
void fx_bios_detour(void) {
    INSN(FX_BIOS_DETOUR);
    g_fx_bios_detour_runs++;
    if (g_fx_stay_in_bios != 0u)
        return; /* as if unwound again at its own first instruction */
    g_cpu.R[15] = FX_RUNAWAY_LOOP;
    runtime_tick(3u);
    HALVANE_TAIL_DISPATCH(FX_RUNAWAY_LOOP);
}

/* 0x03000100: acknowledge IF, clobber R0, R2, R3 and R12, keep SPSR and LR
 * on the stack around a point where a nested IRQ may come in, return. */
void fx_iwram_handler(void) {
    INSN(0x03000100u);
    g_fx_handler_runs++;
    g_cpu.R[3] = 0x04000000u;
    NEXT(0x03000104u);
    INSN(0x03000104u);
    g_cpu.R[3] += 0x200u;
    NEXT(0x03000108u);
    INSN(0x03000108u);
    g_cpu.R[2] = bus_read_u16(g_cpu.R[3] + 2u);
    NEXT(0x0300010Cu);
    INSN(0x0300010Cu);
    bus_write_u16(g_cpu.R[3] + 2u, (uint16_t)g_cpu.R[2]);
    NEXT(0x03000110u);
    INSN(0x03000110u);
    g_cpu.R[12] = 0x55u;
    NEXT(0x03000114u);
    INSN(0x03000114u);
    g_cpu.R[0] = runtime_mrs_spsr();
    NEXT(0x03000118u);
    INSN(0x03000118u);
    push_word(g_cpu.R[14]);
    push_word(g_cpu.R[0]);
    NEXT(0x0300011Cu);
    INSN(0x0300011Cu);
    NEXT(0x03000120u);
    if (g_fx_nest_once != 0u) { /* the tick above found an interrupt pending */
        g_fx_nest_once = 0u;
        runtime_irq(g_cpu.R[15]);
    }
    INSN(0x03000120u);
    g_cpu.R[0] = pop_word();
    g_cpu.R[14] = pop_word();
    NEXT(0x03000124u);
    INSN(0x03000124u);
    runtime_msr_spsr(g_cpu.R[0], 0x9u);
    NEXT(0x03000128u);
    INSN(0x03000128u);
    g_cpu.R[15] = g_cpu.R[14] & ~1u;
    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_T_BIT) | ((g_cpu.R[14] & 1u) ? CPSR_T_BIT : 0u);
    runtime_tick(3u);
    if (runtime_call_should_return(g_cpu.R[15]))
        return;
    HALVANE_TAIL_DISPATCH_WITH_EXCHANGE(g_cpu.R[14]);
}

void fx_runaway(void) {
    if (take_resume() == FX_RUNAWAY_LOOP)
        goto L_204;
    INSN(FX_RUNAWAY);
    if (g_fx_runaway_spoils != 0u) {
        bus_write_u32(0x03007FFCu, 0x03000500u);
        bus_write_u16(0x04000200u, 0u);
        bus_write_u16(0x04000208u, 0u);
    }
    g_cpu.R[0] = 0xA0u;
    g_cpu.R[1] = 0xA1u;
    g_cpu.R[2] = 0xA2u;
    g_cpu.R[3] = 0xA3u;
    g_cpu.R[12] = 0xACu;
    NEXT(FX_RUNAWAY_LOOP);
L_204:
    g_cpu.R[15] = FX_RUNAWAY_LOOP;
    g_fx_runaway_runs++;
    if (g_fx_on_runaway_run != 0)
        g_fx_on_runaway_run();
    if (g_fx_runaway_runs == g_fx_detour_at) {
        g_cpu.R[15] = FX_BIOS_DETOUR; /* unwound at the BIOS instruction */
        return;
    }
    if (runtime_break())
        return;
    runtime_tick(3u);
    goto L_204;
}

/* Thumb 0x08000100: mov r0, #1; 0x08000102: swi 0x05 */
void fx_thumb_swi(void) {
    INSN(0x08000100u);
    g_cpu.R[0] = 1u;
    NEXT(0x08000102u);
    INSN(0x08000102u);
    g_cpu.R[15] = 0x08000104u;
    HALVANE_TAIL_SWI(0x05u);
}

/* ARM 0x08000200: swi 0x0B0000 */
void fx_arm_swi(void) {
    INSN(FX_ARM_SWI);
    g_cpu.R[15] = FX_ARM_SWI + 4u;
    HALVANE_TAIL_SWI(0x0B0000u);
}

/* Thumb 0x03000300: swi 0x06 */
void fx_iwram_thumb_div(void) {
    INSN(FX_IWRAM_THUMB_DIV);
    g_cpu.R[15] = FX_IWRAM_THUMB_DIV + 2u;
    HALVANE_TAIL_SWI(0x06u);
}

/* Thumb 0x08000300: swi 0x06 */
void fx_thumb_div(void) {
    INSN(FX_THUMB_DIV);
    g_cpu.R[15] = FX_THUMB_DIV + 2u;
    HALVANE_TAIL_SWI(0x06u);
}

/* ARM 0x08000400: swi 0x060000 */
void fx_arm_div(void) {
    INSN(FX_ARM_DIV);
    g_cpu.R[15] = FX_ARM_DIV + 4u;
    HALVANE_TAIL_SWI(0x060000u);
}
