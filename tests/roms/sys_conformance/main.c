/* The system conformance program: BIOS calls, interrupts during long loops
   with handlers that leave IRQ mode themselves (one in ROM by SUBS PC, LR, #4,
   one in IWRAM by LDMFD SP!, {PC}^), a VBlank-polling loop, and ROM code timed
   with game-pak prefetch on and off and while it changes its wait states. Records {number, pass,
   observed, expected} per check in the case table; the results block holds the record count, the
   failure count and the table's address, then "done". The timed counts pass whenever they are
   nonzero: engines compare them with each other. At the end the verdict picture shows the first
   failing check's number (0 for a pass). */
#include <stdint.h>

#include "results.h"
#include "verdict_draw.h"

#define CASE_TABLE_ADDR 0x02030000u
#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))
#define DISPSTAT REG16(0x04000004)
#define VCOUNT REG16(0x04000006)
#define TM0CNT_L REG16(0x04000100)
#define TM0CNT_H REG16(0x04000102)
#define TM1CNT_L REG16(0x04000104)
#define TM1CNT_H REG16(0x04000106)
#define IE REG16(0x04000200)
#define WAITCNT REG16(0x04000204)
#define IME REG16(0x04000208)
#define USER_HANDLER REG32(0x03007FFC)

struct case_record {
    uint32_t number, pass, observed, expected;
};

volatile uint32_t sys_irq_counts[2];
extern void irq_subs_return(void);
extern void irq_ldm_return(void);
extern uint32_t busy_loop(uint32_t iterations);
extern uint32_t waitcnt_ram_loop(uint32_t passes, volatile uint32_t* words);

static uint32_t records, failures, first_failed; /* its check number */

static void check(uint32_t number, uint32_t observed, uint32_t expected) {
    volatile struct case_record* r = (volatile struct case_record*)CASE_TABLE_ADDR + records++;
    r->number = number;
    r->pass = observed == expected;
    r->observed = observed;
    r->expected = expected;
    if (observed != expected && failures++ == 0)
        first_failed = number;
}

static void record_nonzero(uint32_t number, uint32_t observed) {
    check(number, observed != 0, 1);
    ((volatile struct case_record*)CASE_TABLE_ADDR)[records - 1].observed = observed;
}

static uint32_t busy_expect(uint32_t n) {
    uint32_t r1 = 0, r2 = 0, r3 = 0, r12 = 0;
    while (n-- > 0) {
        r1 += 1;
        r2 += r1;
        r3 ^= r2;
        r12 += 3;
    }
    return r1 ^ r2 ^ r3 ^ r12;
}

static void swi_calls(void) {
    register int32_t r0 asm("r0") = 100;
    register int32_t r1 asm("r1") = 7;
    register uint32_t r3 asm("r3");
    asm volatile("swi 0x06" : "+r"(r0), "+r"(r1), "=r"(r3) : : "r2", "memory");
    /* Register variables do not survive a call: copy them first. */
    const uint32_t quotient = (uint32_t)r0, remainder = (uint32_t)r1, absolute = r3;
    check(1, quotient, 14);
    check(2, remainder, 2);
    check(3, absolute, 14);

    register uint32_t s asm("r0") = 144 * 144;
    asm volatile("swi 0x08" : "+r"(s) : : "r1", "r2", "r3", "memory");
    const uint32_t root = s;
    check(4, root, 144);

    static volatile uint16_t fill_src = 0xBEEF;
    static volatile uint16_t fill_dst[8];
    register volatile uint16_t* a0 asm("r0") = &fill_src;
    register volatile uint16_t* a1 asm("r1") = fill_dst;
    register uint32_t a2 asm("r2") = 8u | (1u << 24); /* fill, halfwords */
    asm volatile("swi 0x0B" : "+r"(a0), "+r"(a1), "+r"(a2) : : "r3", "memory");
    check(5, fill_dst[0], 0xBEEF);
    check(6, fill_dst[7], 0xBEEF);
}

static void interrupted_loops(void) {
    const uint32_t n = 30000;
    const uint32_t want = busy_expect(n);

    USER_HANDLER = (uint32_t)irq_subs_return;
    DISPSTAT = 1u << 3;
    IE = 0x0001;
    IME = 1;
    check(7, busy_loop(n), want);
    IME = 0;
    record_nonzero(8, sys_irq_counts[0]);

    USER_HANDLER = (uint32_t)irq_ldm_return;
    DISPSTAT = 0;
    TM0CNT_L = 0xFC00;
    TM0CNT_H = 0x00C0;
    IE = 0x0008;
    IME = 1;
    check(9, busy_loop(n), want);
    IME = 0;
    TM0CNT_H = 0;
    IE = 0;
    record_nonzero(10, sys_irq_counts[1]);
    check(11, USER_HANDLER >> 24, 0x03); /* the handler ran from IWRAM */
}

static void vblank_polling(void) {
    for (uint32_t frame = 0; frame < 2; ++frame) {
        while (VCOUNT != 160) {
        }
        check(12 + frame, DISPSTAT & 1u, 1);
        while (VCOUNT == 160) {
        }
    }
}

static volatile uint32_t loop_sink;

static uint32_t __attribute__((noinline)) timed_rom_loop(void) {
    TM1CNT_H = 0;
    TM1CNT_L = 0;
    TM1CNT_H = 0x0080;
    uint32_t x = 1;
    for (uint32_t i = 0; i < 64; ++i)
        x = x * 3 + i;
    loop_sink = x; /* before the timer is read: keeps the loop */
    const uint32_t t = TM1CNT_L;
    TM1CNT_H = 0;
    return t;
}

/* ROM code that changes its own wait states and prefetch on every pass, with
   more work after the change in the same straight line: from the WAITCNT
   store on, every fetch and access costs the new waits. An odd count of
   passes: a cost taken from the waits before each change would not cancel
   out. */
static uint32_t __attribute__((noinline)) timed_waitcnt_loop(void) {
    volatile uint32_t* const sink = (volatile uint32_t*)0x02038000;
    TM1CNT_H = 0;
    TM1CNT_L = 0;
    TM1CNT_H = 0x0080;
    uint32_t x = 1;
    for (uint32_t i = 0; i < 31; ++i) {
        /* WS0 3,1 or 3,2; prefetch on every other pair */
        WAITCNT = (uint16_t)(0x0004u | ((i & 1u) << 4) | ((i & 2u) << 13));
        x = x * 5 + i;
        sink[i & 7u] = x;
    }
    const uint32_t t = TM1CNT_L;
    TM1CNT_H = 0;
    return t;
}

/* A ROM loop that loads and stores in EWRAM and in IWRAM (the stack) on
   every pass, its only other work in registers: in steady state each access
   finds the prefetch buffer as the last pass left it. Timed and summed so
   that a wrong cost or a wrong loaded value both show. */
static uint32_t __attribute__((noinline)) timed_ram_loop(void) {
    volatile uint32_t* const ewram = (volatile uint32_t*)0x02038040;
    volatile uint32_t iwram[8];
    for (uint32_t i = 0; i < 8; ++i) {
        ewram[i] = i * 3u + 1u;
        iwram[i] = i ^ 5u;
    }
    TM1CNT_H = 0;
    TM1CNT_L = 0;
    TM1CNT_H = 0x0080;
    uint32_t x = 1;
    for (uint32_t i = 0; i < 40; ++i) {
        x = x * 3u + ewram[i & 7u];
        iwram[(i + 3u) & 7u] = x;
        x ^= iwram[i & 7u];
        ewram[(i + 5u) & 7u] = x;
    }
    loop_sink = x;
    const uint32_t t = TM1CNT_L;
    TM1CNT_H = 0;
    return t + x;
}

/* waitcnt_ram_loop timed: its cycles and what it loaded. */
static uint32_t timed_waitcnt_ram_loop(void) {
    TM1CNT_H = 0;
    TM1CNT_L = 0;
    TM1CNT_H = 0x0080;
    const uint32_t sum = waitcnt_ram_loop(21, (volatile uint32_t*)0x02038080);
    const uint32_t t = TM1CNT_L;
    TM1CNT_H = 0;
    return t + sum;
}

static void prefetch_timing(void) {
    WAITCNT = 0x4014; /* WS0 3,1 with prefetch */
    record_nonzero(14, timed_rom_loop());
    WAITCNT = 0x0014; /* the same without */
    record_nonzero(15, timed_rom_loop());
    record_nonzero(16, timed_waitcnt_loop());
    /* The RAM loop under prefetch with several cartridge wait settings. */
    WAITCNT = 0x4014;
    record_nonzero(17, timed_ram_loop());
    WAITCNT = 0x4317;
    record_nonzero(18, timed_ram_loop());
    WAITCNT = 0x4000;
    record_nonzero(19, timed_ram_loop());
    record_nonzero(20, timed_waitcnt_ram_loop());
    WAITCNT = 0x0014;
}

int main(void) {
    results_begin();
    swi_calls();
    interrupted_loops();
    vblank_polling();
    prefetch_timing();
    results_put(records);
    results_put(failures);
    results_put(CASE_TABLE_ADDR);
    verdict_draw(first_failed);
    results_finish();
}
