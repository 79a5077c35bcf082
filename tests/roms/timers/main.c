/* Timers: the four prescalers against one another, reload on enable and on
   overflow, a reload written while running, a stopped timer holding its
   count, cascades (count-up) in a chain, and overflow requests in IF.
   Case numbers: 0x1xx prescalers, 0x2xx reload, 0x3xx cascade, 0x4xx IF. */
#include "gba_regs.h"
#include "irq.h"

/* Timers 0+1 cascaded make a 32-bit count of cycles. */
static void start_reference(void) {
    REG16(REG_TMCNT_L(0)) = 0;
    REG16(REG_TMCNT_L(1)) = 0;
    REG16(REG_TMCNT_H(1)) = TM_ENABLE | TM_CASCADE;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE;
}

static uint32_t stop_reference(void) {
    REG16(REG_TMCNT_H(0)) = 0;
    uint32_t lo = REG16(REG_TMCNT_L(0)), hi = REG16(REG_TMCNT_L(1));
    REG16(REG_TMCNT_H(1)) = 0;
    return (hi << 16) | lo;
}

static void prescalers(void) {
    static const uint32_t shift[4] = {0, 6, 8, 10};
    for (uint32_t p = 1; p < 4; ++p) {
        timer_stop_all();
        REG16(REG_TMCNT_L(2)) = 0;
        REG16(REG_TMCNT_L(3)) = 0;
        /* One word write starts timer 2 with the reference's low half running. */
        start_reference();
        REG16(REG_TMCNT_H(2)) = TM_ENABLE | p;
        spin(6000);
        REG16(REG_TMCNT_H(2)) = p; /* stop: the count stays readable */
        uint32_t ref = stop_reference();
        uint32_t t2 = REG16(REG_TMCNT_L(2));
        uint32_t want = ref >> shift[p];
        check(0x100 + p, ref > (1u << (shift[p] + 4)), 1); /* long enough to mean something */
        check_range(0x110 + p, t2, want > 2 ? want - 2 : 0, want + 1);
        /* Stopped, it holds its count. */
        spin(200);
        check(0x120 + p, REG16(REG_TMCNT_L(2)), t2);
    }
    /* Timer 0 has nothing below it: its count-up bit is ignored. */
    timer_stop_all();
    REG16(REG_TMCNT_L(0)) = 0;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE | TM_CASCADE;
    spin(100);
    check(0x131, REG16(REG_TMCNT_L(0)) != 0, 1);
    timer_stop_all();
}

static void reload(void) {
    /* The reload value is loaded when the enable bit rises... */
    REG16(REG_TMCNT_L(2)) = 0xC000;
    REG16(REG_TMCNT_H(2)) = TM_ENABLE | 3; /* F/1024: barely moves */
    check_range(0x201, REG16(REG_TMCNT_L(2)), 0xC000, 0xC001);
    /* ...a reload written while running waits for the next overflow... */
    REG16(REG_TMCNT_L(2)) = 0x1234;
    check_range(0x202, REG16(REG_TMCNT_L(2)), 0xC000, 0xC001);
    /* ...and writing the control again while enabled does not reload. */
    REG16(REG_TMCNT_H(2)) = TM_ENABLE | 3;
    check_range(0x203, REG16(REG_TMCNT_L(2)), 0xC000, 0xC001);
    REG16(REG_TMCNT_H(2)) = 0;
    /* Disabled and enabled again: reloaded with the new value. */
    REG16(REG_TMCNT_H(2)) = TM_ENABLE | 3;
    check_range(0x204, REG16(REG_TMCNT_L(2)), 0x1234, 0x1235);
    REG16(REG_TMCNT_H(2)) = 0;

    /* On overflow the count restarts from the reload, never below it. */
    REG16(REG_TMCNT_L(0)) = 0xFF80;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE;
    uint32_t lowest = 0xFFFF, wrapped = 0, last = 0xFF80;
    for (uint32_t i = 0; i < 400; ++i) {
        uint32_t v = REG16(REG_TMCNT_L(0));
        if (v < lowest)
            lowest = v;
        if (v < last)
            ++wrapped;
        last = v;
    }
    REG16(REG_TMCNT_H(0)) = 0;
    check_range(0x205, lowest, 0xFF80, 0xFFFF);
    check(0x206, wrapped > 2, 1);
}

static void cascade(void) {
    /* 0 -> 1 -> 2: timer 1 counts timer 0's overflows, timer 2 every 4th of
       those. Overflows 4096 cycles apart leave the handler time to finish. */
    timer_stop_all();
    irq_count[3] = 0;
    REG16(REG_IE) = IRQ_TIMER(0);
    REG16(REG_TMCNT_L(0)) = 0xF000;
    REG16(REG_TMCNT_L(1)) = 0xFFFC;
    REG16(REG_TMCNT_L(2)) = 0;
    REG16(REG_TMCNT_H(2)) = TM_ENABLE | TM_CASCADE;
    REG16(REG_TMCNT_H(1)) = TM_ENABLE | TM_CASCADE;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE | TM_IRQ;
    while (irq_count[3] < 37) {
    }
    REG16(REG_TMCNT_H(0)) = 0;
    uint32_t n = irq_count[3];
    check(0x301, REG16(REG_TMCNT_L(1)), 0xFFFC + n % 4);
    check(0x302, REG16(REG_TMCNT_L(2)), n / 4);
    /* With its source stopped a count-up timer stands still. */
    spin(500);
    check(0x303, REG16(REG_TMCNT_L(1)), 0xFFFC + n % 4);
    /* Timer 3 counts up from a prescaled timer 2 (its own prescaler unused). */
    timer_stop_all();
    REG16(REG_TMCNT_L(2)) = 0xFFF0;
    REG16(REG_TMCNT_L(3)) = 0;
    REG16(REG_TMCNT_H(3)) = TM_ENABLE | TM_CASCADE | 3;
    REG16(REG_TMCNT_H(2)) = TM_ENABLE | 1; /* F/64: an overflow every 1024 cycles */
    start_reference();
    spin(3000);
    uint32_t ref = stop_reference();
    REG16(REG_TMCNT_H(2)) = 0;
    uint32_t t3 = REG16(REG_TMCNT_L(3));
    check(0x304, ref > 8 * 1024, 1);
    check_range(0x305, t3, (ref >> 10) > 1 ? (ref >> 10) - 1 : 0, (ref >> 10) + 1);
    timer_stop_all();
    REG16(REG_IE) = 0;
}

static void requests(void) {
    /* An overflow with the timer's IRQ bit sets its IF bit even with IE clear. */
    REG16(REG_IE) = 0;
    REG16(REG_IF) = 0xFFFF;
    REG16(REG_TMCNT_L(3)) = 0xFFF0;
    REG16(REG_TMCNT_H(3)) = TM_ENABLE | TM_IRQ;
    spin(100);
    REG16(REG_TMCNT_H(3)) = 0;
    check(0x401, REG16(REG_IF) & 0x3FFF, IRQ_TIMER(3));
    /* Without the IRQ bit, nothing is requested. */
    REG16(REG_IF) = 0xFFFF;
    REG16(REG_TMCNT_L(3)) = 0xFFF0;
    REG16(REG_TMCNT_H(3)) = TM_ENABLE;
    spin(100);
    REG16(REG_TMCNT_H(3)) = 0;
    check(0x402, REG16(REG_IF) & 0x3FFF, 0);
}

int main(void) {
    irq_install();
    cpu_irq_enable(1);
    REG16(REG_IME) = 1;
    prescalers();
    reload();
    cascade();
    requests();
    verdict_show();
    results_finish();
}
