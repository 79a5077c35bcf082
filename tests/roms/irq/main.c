/* Interrupts: each source (VBlank, HBlank, VCount, timer, DMA, serial)
   requested and served through the BIOS entry, the BIOS waits that sleep
   until one arrives, the three gates (IE, IME, CPSR.I) held shut and then
   opened, acknowledge by writing IF, and an interrupt nested in a handler.
   Case numbers: 0x1xx sources, 0x2xx gates, 0x3xx nesting. */
#include "gba_regs.h"
#include "irq.h"

static volatile uint32_t seen_vcount;
static volatile uint32_t nest_depth, nest_max, inner_seen_depth;

static void record_vcount(uint32_t bits) {
    if (bits & IRQ_VCOUNT)
        seen_vcount = REG16(REG_VCOUNT);
}

/* An opened gate or a finished transfer takes a few cycles to interrupt. */
static inline void settle(void) {
    __asm__ volatile("nop\n nop\n nop\n nop" ::: "memory");
}

static void reset_counts(void) {
    for (uint32_t i = 0; i < 14; ++i)
        irq_count[i] = 0;
    irq_order_len = 0;
}

static void sources(void) {
    /* VBlank: the wait returns at the start of line 160. */
    REG16(REG_DISPSTAT) = 0x0008;
    REG16(REG_IE) = IRQ_VBLANK;
    bios_vblank_intr_wait();
    check(0x101, irq_count[0], 1);
    check_range(0x102, REG16(REG_VCOUNT), 160, 161);
    bios_vblank_intr_wait();
    check(0x103, irq_count[0], 2);

    /* HBlank: one per line, 228 lines between two VBlanks. */
    REG16(REG_DISPSTAT) = 0x0018;
    REG16(REG_IE) = IRQ_VBLANK | IRQ_HBLANK;
    bios_vblank_intr_wait();
    irq_count[1] = 0;
    bios_vblank_intr_wait();
    check_range(0x104, irq_count[1], 227, 229);
    REG16(REG_DISPSTAT) = 0;

    /* VCount: requested as the target line starts. */
    irq_hook = record_vcount;
    REG16(REG_DISPSTAT) = (100u << 8) | 0x0020;
    REG16(REG_IE) = IRQ_VCOUNT;
    bios_intr_wait(1, IRQ_VCOUNT);
    check(0x105, irq_count[2], 1);
    check(0x106, seen_vcount, 100);
    irq_hook = 0;
    REG16(REG_DISPSTAT) = 0;

    /* Timer 2 overflow. */
    REG16(REG_IE) = IRQ_TIMER(2);
    REG16(REG_TMCNT_L(2)) = 0xF000;
    REG16(REG_TMCNT_H(2)) = TM_ENABLE | TM_IRQ;
    bios_intr_wait(1, IRQ_TIMER(2));
    REG16(REG_TMCNT_H(2)) = 0;
    check(0x107, irq_count[5], 1);

    /* DMA 3 end of transfer: served before the next instruction finishes. */
    static volatile uint32_t from[4] = {1, 2, 3, 4}, to[4];
    REG16(REG_IE) = IRQ_DMA(3);
    REG32(REG_DMASAD(3)) = (uint32_t)from;
    REG32(REG_DMADAD(3)) = (uint32_t)to;
    REG16(REG_DMACNT_L(3)) = 4;
    REG16(REG_DMACNT_H(3)) = DMA_ENABLE | DMA_IRQ | DMA_WORD;
    settle();
    uint32_t after = irq_count[11];
    check(0x108, after, 1);
    check(0x109, to[3], 4);

    /* Serial: an internal-clock transfer with no partner ends with all ones. */
    REG16(REG_RCNT) = 0;
    REG16(REG_IE) = IRQ_SERIAL;
    REG8(REG_SIODATA8) = 0x5A;
    REG16(REG_SIOCNT) = 0x4001; /* normal 8-bit, internal clock, IRQ */
    REG16(REG_SIOCNT) = 0x4081; /* start */
    bios_intr_wait(1, IRQ_SERIAL);
    check(0x10A, irq_count[7], 1);
    check(0x10B, REG16(REG_SIOCNT) & 0x0080, 0);
    check(0x10C, REG8(REG_SIODATA8), 0xFF);
    REG16(REG_SIOCNT) = 0;

    /* IntrWait without discarding: a mark already there returns at once. */
    REG16(BIOS_IF) = IRQ_TIMER(2);
    bios_intr_wait(0, IRQ_TIMER(2));
    check(0x10D, REG16(BIOS_IF) & IRQ_TIMER(2), 0);
}

/* Raises timer 0's request with the gates as they stand; overflows 4096
   cycles apart, so a served one has returned before the next. */
static void overflow_timer0(void) {
    REG16(REG_TMCNT_L(0)) = 0xF000;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE | TM_IRQ;
    while ((REG16(REG_IF) & IRQ_TIMER(0)) == 0 && irq_count[3] == 0) {
    }
    REG16(REG_TMCNT_H(0)) = 0;
    spin(20);
}

static void gates(void) {
    reset_counts();
    /* IE shut: the request stays in IF, nothing is served. */
    REG16(REG_IE) = 0;
    overflow_timer0();
    check(0x201, irq_count[3], 0);
    check(0x202, REG16(REG_IF) & IRQ_TIMER(0), IRQ_TIMER(0));
    REG16(REG_IF) = IRQ_TIMER(0); /* acknowledge: writing 1 clears */
    check(0x203, REG16(REG_IF) & IRQ_TIMER(0), 0);

    /* IME off: pending, then served the moment IME turns on. */
    REG16(REG_IE) = IRQ_TIMER(0);
    REG16(REG_IME) = 0;
    overflow_timer0();
    check(0x204, irq_count[3], 0);
    check(0x205, REG16(REG_IF) & IRQ_TIMER(0), IRQ_TIMER(0));
    REG16(REG_IME) = 1;
    settle();
    uint32_t served = irq_count[3];
    check(0x206, served, 1);
    check(0x207, REG16(REG_IF) & IRQ_TIMER(0), 0);

    /* CPSR.I set: pending until the CPU takes interrupts again. */
    reset_counts();
    cpu_irq_enable(0);
    overflow_timer0();
    check(0x208, irq_count[3], 0);
    cpu_irq_enable(1);
    settle();
    served = irq_count[3];
    check(0x209, served, 1);

    /* IME toggled off and on around a request that came meanwhile. */
    reset_counts();
    REG16(REG_IME) = 0;
    overflow_timer0();
    REG16(REG_IME) = 0;
    check(0x20A, irq_count[3], 0);
    REG16(REG_IME) = 1;
    settle();
    check(0x20B, irq_count[3], 1);
}

static void inner_or_outer(uint32_t bits) {
    ++nest_depth;
    if (nest_depth > nest_max)
        nest_max = nest_depth;
    if (bits & IRQ_TIMER(1))
        inner_seen_depth = nest_depth;
    if (bits & IRQ_TIMER(0)) {
        /* Outer: timer 0 stopped and its new request dropped, then timer 1
           may interrupt this handler. */
        REG16(REG_TMCNT_H(0)) = 0;
        REG16(REG_IF) = IRQ_TIMER(0);
        cpu_irq_enable(1);
        REG16(REG_TMCNT_L(1)) = 0xF000;
        REG16(REG_TMCNT_H(1)) = TM_ENABLE | TM_IRQ;
        for (uint32_t i = 0; i < 100000 && irq_count[4] == 0; ++i) {
        }
        REG16(REG_TMCNT_H(1)) = 0;
        cpu_irq_enable(0);
    }
    --nest_depth;
}

static void nesting(void) {
    reset_counts();
    nest_depth = nest_max = inner_seen_depth = 0;
    irq_hook = inner_or_outer;
    REG16(REG_IE) = IRQ_TIMER(0) | IRQ_TIMER(1);
    REG16(REG_IME) = 1;
    overflow_timer0();
    irq_hook = 0;
    check(0x301, irq_count[3], 1);
    check(0x302, irq_count[4], 1);
    check(0x303, nest_max, 2);
    check(0x304, inner_seen_depth, 2);
    check(0x305, irq_order_len, 2);
    check(0x306, irq_order[0], 3);
    check(0x307, irq_order[1], 4);
    /* After the nested return the outer handler's return still works. */
    check(0x308, nest_depth, 0);
}

int main(void) {
    irq_install();
    cpu_irq_enable(1);
    REG16(REG_IME) = 1;
    sources();
    gates();
    nesting();
    REG16(REG_IE) = 0;
    verdict_show();
    results_finish();
}
