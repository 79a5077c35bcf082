/* Built as translated code: each instruction stores its address, asks
 * runtime_break, does its work and charges its cycles; a taken backward
 * branch charges, reports the loop head and jumps. */
#include "fixtures.h"

#include "runtime/runtime_abi.h"

uint32_t g_fx_visit_limit = 0;
uint32_t g_fx_visits = 0;
void (*g_fx_on_visit)(uint32_t) = 0;
void (*g_fx_on_flag)(void) = 0;

#define INSN(pc)                                                                                   \
    g_cpu.R[15] = (pc);                                                                            \
    if (runtime_break())                                                                           \
        return;
#define NEXT(pc, cycles)                                                                           \
    g_cpu.R[15] = (pc);                                                                            \
    runtime_tick(cycles);
/* The taken branch back to head; leaves the function when the limit is hit. */
#define BACK(head, label)                                                                          \
    do {                                                                                           \
        g_cpu.R[15] = (head);                                                                      \
        runtime_tick(6u);                                                                          \
        if (!visit(head))                                                                          \
            return;                                                                                \
        goto label;                                                                                \
    } while (0)

static int visit(uint32_t head) {
    if (g_fx_on_visit != 0)
        g_fx_on_visit(0u);
    runtime_idle_backedge(head);
    if (g_fx_on_visit != 0)
        g_fx_on_visit(1u);
    ++g_fx_visits;
    return g_fx_visit_limit == 0u || g_fx_visits < g_fx_visit_limit;
}

static void set_z(uint32_t a, uint32_t b) {
    arm_set_nzcv_sub(a, b, a - b);
}

/* Load at the head, compare, branch back while `cond` holds: 5 + 1 + 6 cycles. */
#define POLL_LOOP(name, base, load, rhs, cond)                                                     \
    void name(void) {                                                                              \
    L_head:                                                                                        \
        INSN(base);                                                                                \
        g_cpu.R[1] = load(g_cpu.R[0]);                                                             \
        NEXT(base + 4u, 5u);                                                                       \
        INSN(base + 4u);                                                                           \
        set_z(g_cpu.R[1], rhs);                                                                    \
        NEXT(base + 8u, 1u);                                                                       \
        INSN(base + 8u);                                                                           \
        if (arm_cond_passes(cond))                                                                 \
            BACK(base, L_head);                                                                    \
        NEXT(base + 12u, 1u);                                                                      \
    }

POLL_LOOP(fx_poll, FX_POLL, bus_read_u8, 0u, 0x0u)              /* beq */
POLL_LOOP(fx_vcount, FX_VCOUNT, bus_read_u16, g_cpu.R[2], 0x1u) /* bne */

/* Head, one extra instruction, compare, branch: 4 + 1 + 1 + 6 cycles. */
#define EXTRA_LOOP(name, base, extra)                                                              \
    void name(void) {                                                                              \
    L_head:                                                                                        \
        INSN(base);                                                                                \
        g_cpu.R[1] = bus_read_u8(g_cpu.R[0]);                                                      \
        NEXT(base + 4u, 4u);                                                                       \
        INSN(base + 4u);                                                                           \
        extra;                                                                                     \
        NEXT(base + 8u, 1u);                                                                       \
        INSN(base + 8u);                                                                           \
        set_z(g_cpu.R[1], 0u);                                                                     \
        NEXT(base + 12u, 1u);                                                                      \
        INSN(base + 12u);                                                                          \
        if (arm_cond_passes(0x0u))                                                                 \
            BACK(base, L_head);                                                                    \
        NEXT(base + 16u, 1u);                                                                      \
    }

EXTRA_LOOP(fx_counter, FX_COUNTER, g_cpu.R[2] += 1u)
EXTRA_LOOP(fx_store, FX_STORE, bus_write_u8(g_cpu.R[0] + 1u, (uint8_t)g_cpu.R[1]))
EXTRA_LOOP(fx_io_read, FX_IO_READ, g_cpu.R[2] = bus_read_u16(g_cpu.R[3]))

/* 900 ldr r1,[r0]; 904 cmp r1,#0; 908 beq 900; 90C mov r1,#0; 910 str r1,[r0];
 * 914 add r4,r4,#1; 918 cmp r4,r5; 91C bne 900; 920 bx lr (here: return). */
void fx_wait_flag(void) {
L_head:
    INSN(FX_WAIT_FLAG);
    g_cpu.R[1] = bus_read_u32(g_cpu.R[0]);
    NEXT(FX_WAIT_FLAG + 4u, 5u);
    INSN(FX_WAIT_FLAG + 4u);
    set_z(g_cpu.R[1], 0u);
    NEXT(FX_WAIT_FLAG + 8u, 1u);
    INSN(FX_WAIT_FLAG + 8u);
    if (arm_cond_passes(0x0u))
        BACK(FX_WAIT_FLAG, L_head);
    NEXT(FX_FLAG_SEEN, 1u);
    INSN(FX_FLAG_SEEN);
    if (g_fx_on_flag != 0)
        g_fx_on_flag();
    g_cpu.R[1] = 0u;
    NEXT(FX_WAIT_FLAG + 0x10u, 1u);
    INSN(FX_WAIT_FLAG + 0x10u);
    bus_write_u32(g_cpu.R[0], g_cpu.R[1]);
    NEXT(FX_WAIT_FLAG + 0x14u, 4u);
    INSN(FX_WAIT_FLAG + 0x14u);
    g_cpu.R[4] += 1u;
    NEXT(FX_WAIT_FLAG + 0x18u, 1u);
    INSN(FX_WAIT_FLAG + 0x18u);
    set_z(g_cpu.R[4], g_cpu.R[5]);
    NEXT(FX_WAIT_FLAG + 0x1Cu, 1u);
    INSN(FX_WAIT_FLAG + 0x1Cu);
    if (arm_cond_passes(0x1u))
        BACK(FX_WAIT_FLAG, L_head);
    NEXT(FX_WAIT_FLAG + 0x20u, 1u);
}

/* 300 mov r3,#0x04000000; 304 add r3,r3,#0x200; 308 ldrh r2,[r3,#2];
 * 30C strh r2,[r3,#2]; 310 mov r12,#0x02000000; 314 mov r2,#1;
 * 318 str r2,[r12]; 31C ldr r2,[r12,#4]; 320 add r2,r2,#1; 324 str r2,[r12,#4];
 * 328 bx lr */
void fx_vblank_handler(void) {
    INSN(0x03000300u);
    g_cpu.R[3] = 0x04000000u;
    NEXT(0x03000304u, 1u);
    INSN(0x03000304u);
    g_cpu.R[3] += 0x200u;
    NEXT(0x03000308u, 1u);
    INSN(0x03000308u);
    g_cpu.R[2] = bus_read_u16(g_cpu.R[3] + 2u);
    NEXT(0x0300030Cu, 3u);
    INSN(0x0300030Cu);
    bus_write_u16(g_cpu.R[3] + 2u, (uint16_t)g_cpu.R[2]);
    NEXT(0x03000310u, 2u);
    INSN(0x03000310u);
    g_cpu.R[12] = FX_FLAG_WORD;
    NEXT(0x03000314u, 1u);
    INSN(0x03000314u);
    g_cpu.R[2] = 1u;
    NEXT(0x03000318u, 1u);
    INSN(0x03000318u);
    bus_write_u32(g_cpu.R[12], g_cpu.R[2]);
    NEXT(0x0300031Cu, 4u);
    INSN(0x0300031Cu);
    g_cpu.R[2] = bus_read_u32(g_cpu.R[12] + 4u);
    NEXT(0x03000320u, 5u);
    INSN(0x03000320u);
    g_cpu.R[2] += 1u;
    NEXT(0x03000324u, 1u);
    INSN(0x03000324u);
    bus_write_u32(g_cpu.R[12] + 4u, g_cpu.R[2]);
    NEXT(0x03000328u, 4u);
    INSN(0x03000328u);
    g_cpu.R[15] = g_cpu.R[14] & ~1u;
    runtime_tick(3u);
    if (runtime_call_should_return(g_cpu.R[15]))
        return;
    HALVANE_TAIL_DISPATCH_WITH_EXCHANGE(g_cpu.R[14]);
}
