/* Code the translation leaves out (every heal_miss_* symbol), reached only
   through addresses computed at run time: a Thumb leaf, an ARM function
   entered by BX, a function calling translated code, a long loop that timer
   interrupts cut into, and a routine copied to IWRAM and later replaced in
   place by another of the same size. Each round runs once per frame, so code
   healed after one round runs natively in the next.
   Case numbers: 0x1xx leaf, 0x2xx BX, 0x3xx calls, 0x4xx interrupted loop,
   0x5xx RAM routine (round in the low nibble). */
#include "gba_regs.h"
#include "irq.h"

#define ROUNDS 4u

uint32_t __attribute__((noinline)) heal_miss_thumb_leaf(uint32_t a, uint32_t b) {
    return a * 3u + (b ^ 0x55u);
}

/* ARM, in ram_routines.s. */
uint32_t heal_miss_arm_bx(uint32_t a, uint32_t b);

uint32_t __attribute__((noinline)) translated_mix(uint32_t x) {
    return (x << 5) ^ (x >> 3) ^ 0x9E37u;
}

uint32_t __attribute__((noinline)) heal_miss_calls_translated(uint32_t x) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < 4; ++i)
        s += translated_mix(x + i);
    return s;
}

static inline uint32_t mix_loop(uint32_t n) {
    uint32_t a = 1, b = 0;
    for (uint32_t i = 0; i < n; ++i) {
        a = a * 1103515245u + 12345u;
        b ^= a >> 7;
    }
    return a ^ b;
}

uint32_t __attribute__((noinline)) heal_miss_long_loop(uint32_t n) {
    return mix_loop(n);
}

/* The same loop, translated, for the expected value. */
uint32_t __attribute__((noinline)) reference_long_loop(uint32_t n) {
    return mix_loop(n);
}

/* Two position-independent ARM routines of one size (ram_routines.s). */
extern const uint32_t ram_routine_a[], ram_routine_b[], ram_routine_words;
static uint32_t ram_slot[8] __attribute__((aligned(4)));

static void copy_routine(const uint32_t* from) {
    volatile uint32_t* to = ram_slot;
    for (uint32_t i = 0; i < ram_routine_words; ++i)
        to[i] = from[i];
}

static volatile uint32_t timer_irqs;

static void count_timer(uint32_t bits) {
    if (bits & IRQ_TIMER(0))
        ++timer_irqs;
}

static void wait_frame(void) {
    while (REG16(REG_VCOUNT) >= 160) {
    }
    while (REG16(REG_VCOUNT) < 160) {
    }
}

typedef uint32_t (*fn2)(uint32_t, uint32_t);
typedef uint32_t (*fn1)(uint32_t);

/* Every code address is kept as address + this offset, so no word the finder
   reads points into the image; the offset comes back at run time. */
#define ADDRESS_OFFSET 0x40000000u
volatile uint32_t address_offset = ADDRESS_OFFSET;
static const volatile uint32_t hidden[] = {
    (uint32_t)heal_miss_thumb_leaf + ADDRESS_OFFSET,
    (uint32_t)heal_miss_arm_bx + ADDRESS_OFFSET,
    (uint32_t)heal_miss_calls_translated + ADDRESS_OFFSET,
    (uint32_t)heal_miss_long_loop + ADDRESS_OFFSET,
    (uint32_t)ram_slot + ADDRESS_OFFSET,
};

static void* hide(uint32_t i) {
    return (void*)(hidden[i] - address_offset);
}

static void round_of(uint32_t r) {
    fn2 leaf = (fn2)hide(0);
    fn2 arm = (fn2)hide(1);
    fn1 calls = (fn1)hide(2);
    fn1 loop = (fn1)hide(3);
    fn1 slot = (fn1)hide(4);

    check(0x100 + r, leaf(r, 7), r * 3u + (7u ^ 0x55u));
    /* a + b * 4, and 0x80 added when a is odd. */
    check(0x200 + r, arm(r + 1, 9), (r + 1) + 36u + (((r + 1) & 1u) ? 0x80u : 0u));
    uint32_t want = 0;
    for (uint32_t i = 0; i < 4; ++i)
        want += translated_mix(r * 16 + i);
    check(0x300 + r, calls(r * 16), want);

    /* A timer interrupt every 2048 cycles, many times inside the loop. */
    const uint32_t before = timer_irqs;
    REG16(REG_TMCNT_L(0)) = 0xF800;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE | TM_IRQ;
    const uint32_t got = loop(3000 + r);
    REG16(REG_TMCNT_H(0)) = 0;
    check(0x400 + r, got, reference_long_loop(3000 + r));
    check(0x410 + r, timer_irqs - before > 4u, 1);

    /* Rounds 0 and 1 run routine A, then B replaces it in place. */
    if (r == 0)
        copy_routine(ram_routine_a);
    if (r == 2)
        copy_routine(ram_routine_b);
    const uint32_t x = 5 + r;
    check(0x500 + r, slot(x), r < 2 ? x * 9u + 1u : (x ^ 0xFFu) - 3u);
}

int main(void) {
    irq_install();
    irq_hook = count_timer;
    REG16(REG_IE) = IRQ_TIMER(0);
    REG16(REG_IME) = 1;
    cpu_irq_enable(1);
    results_begin();
    for (uint32_t r = 0; r < ROUNDS; ++r) {
        wait_frame();
        round_of(r);
    }
    REG16(REG_IME) = 0;
    verdict_show();
    results_finish();
}
