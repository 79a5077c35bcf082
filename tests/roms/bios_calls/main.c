/* Calls our BIOS the way a game does and records what each call left:
   Div, CpuFastSet, LZ77UnCompWram, VBlankIntrWait, a timer interrupt during
   a long loop, IntrWait, Halt, Stop, RegisterRamReset, then SoftReset, after
   which the program starts again, checks what the reset cleared and finishes.
   Every value is fixed: the host test compares the whole block, and the
   program compares it too, showing the verdict picture at the end. */
#include <stdint.h>

#include "results.h"
#include "verdict_draw.h"

#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))
#define DISPCNT REG16(0x04000000)
#define DISPSTAT REG16(0x04000004)
#define TM0CNT_L REG16(0x04000100)
#define TM0CNT_H REG16(0x04000102)
#define IE REG16(0x04000200)
#define IME REG16(0x04000208)
#define IF REG16(0x04000202)
#define SIOCNT REG16(0x04000128)
#define BIOS_FLAGS REG16(0x03007FF8)
#define USER_HANDLER REG32(0x03007FFC)
#define PHASE REG32(0x0203F000)
#define PHASE_AFTER_RESET 0x52535431u
#define SENTINEL REG32(0x0203F004)

extern void count_irq(void);
volatile uint32_t irq_counts[2]; /* VBlank, timer 0 */

static const uint8_t lz77_blob[12]
    __attribute__((aligned(4))) = {0x10, 0x0C, 0x00, 0x00, 0x10, 'A', 'B', 'C', 0x60, 0x02, 0, 0};
static uint32_t fast_src[16], fast_dst[16];
static uint8_t lz77_out[16] __attribute__((aligned(4)));

static void swi_div(int32_t n, int32_t d, uint32_t out[3]) {
    register int32_t r0 asm("r0") = n;
    register int32_t r1 asm("r1") = d;
    register uint32_t r3 asm("r3");
    asm volatile("swi 0x06" : "+r"(r0), "+r"(r1), "=r"(r3) : : "r2", "memory");
    out[0] = (uint32_t)r0;
    out[1] = (uint32_t)r1;
    out[2] = r3;
}

static void swi_3(uint32_t number_is_0c, const void* a, void* b, uint32_t c) {
    register const void* r0 asm("r0") = a;
    register void* r1 asm("r1") = b;
    register uint32_t r2 asm("r2") = c;
    if (number_is_0c)
        asm volatile("swi 0x0C" : "+r"(r0), "+r"(r1), "+r"(r2) : : "r3", "memory");
    else
        asm volatile("swi 0x11" : "+r"(r0), "+r"(r1), "+r"(r2) : : "r3", "memory");
}

static void swi_intr_wait(uint32_t discard, uint32_t mask) {
    register uint32_t r0 asm("r0") = discard;
    register uint32_t r1 asm("r1") = mask;
    asm volatile("swi 0x04" : "+r"(r0), "+r"(r1) : : "r2", "r3", "memory");
}

#define SWI_NOARGS(n)                                                                              \
    do {                                                                                           \
        asm volatile("swi " #n : : : "r0", "r1", "r2", "r3", "memory");                            \
    } while (0)

static void swi_register_ram_reset(uint32_t what) {
    register uint32_t r0 asm("r0") = what;
    asm volatile("swi 0x01" : "+r"(r0) : : "r1", "r2", "r3", "memory");
}

/* What the block must hold, in the order the calls put it. */
static const uint32_t expected_block[] = {
    0xFFFFFF85, 0xFFFFFFFC, 123,        /* Div */
    0x78787878,                         /* CpuFastSet sum */
    0x41434241, 0x43424143, 0xEE,       /* LZ77 */
    1,          0,                      /* VBlankIntrWait */
    1,                                  /* timer interrupt during a loop */
    1,          0,                      /* IntrWait */
    1,                                  /* Halt */
    1,                                  /* Stop */
    0,          0x80,       0x5A5A5A5A, /* RegisterRamReset */
    0,          0,          0x5A5A5A5A, /* SoftReset */
};
#define EXPECTED_VALUES (sizeof expected_block / sizeof expected_block[0])

/* The verdict's number: the position + 1 of the first value that is wrong or
   missing, EXPECTED_VALUES + 1 when the block holds too many, 0 for a pass. */
static uint32_t first_wrong_value(void) {
    for (uint32_t i = 0; i < EXPECTED_VALUES; ++i)
        if (i >= RESULTS->count || RESULTS->value[i] != expected_block[i])
            return i + 1;
    return RESULTS->count == EXPECTED_VALUES ? 0 : EXPECTED_VALUES + 1;
}

static void after_soft_reset(void) {
    PHASE = 0;
    results_put(REG32(0x03007E10));
    results_put(USER_HANDLER);
    results_put(SENTINEL);
    verdict_draw(first_wrong_value());
    results_finish();
}

int main(void) {
    if (PHASE == PHASE_AFTER_RESET)
        after_soft_reset();
    results_begin();

    uint32_t d[3];
    swi_div(-1234, 10, d);
    results_put(d[0]);
    results_put(d[1]);
    results_put(d[2]);

    for (uint32_t i = 0; i < 16; ++i)
        fast_src[i] = i * 0x01010101u;
    swi_3(1, fast_src, fast_dst, 16);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 16; ++i)
        sum += fast_dst[i];
    results_put(sum);

    for (uint32_t i = 0; i < 16; ++i)
        lz77_out[i] = 0xEE;
    swi_3(0, lz77_blob, lz77_out, 0);
    results_put(*(volatile uint32_t*)&lz77_out[0]);
    results_put(*(volatile uint32_t*)&lz77_out[8]);
    results_put(lz77_out[12]);

    USER_HANDLER = (uint32_t)count_irq;
    DISPSTAT = 1u << 3; /* VBlank interrupt */
    IE = 0x0001 | 0x0008;
    IME = 1;

    uint32_t v = irq_counts[0];
    SWI_NOARGS(0x05); /* VBlankIntrWait */
    results_put(irq_counts[0] > v);
    results_put(BIOS_FLAGS & 1u);

    TM0CNT_L = 0xF000;
    TM0CNT_H = 0x00C0; /* enable, interrupt, prescaler 1 */
    for (volatile uint32_t i = 0; i < 20000; ++i) {
    }
    results_put(irq_counts[1] > 0);

    uint32_t t = irq_counts[1];
    swi_intr_wait(1, 0x0008);
    results_put(irq_counts[1] > t);
    results_put(BIOS_FLAGS & 8u);

    uint32_t all = irq_counts[0] + irq_counts[1];
    SWI_NOARGS(0x02); /* Halt */
    results_put(irq_counts[0] + irq_counts[1] > all);

    TM0CNT_H = 0;
    /* Stop: of these only the keypad, serial and cartridge requests end it.
       A finished serial transfer's, flagged with IME off, returns it at once. */
    IME = 0;
    IE = 0x0080;
    SIOCNT = 0x4001; /* internal clock, request at the end */
    SIOCNT = 0x4081;
    while (SIOCNT & 0x0080) {
    }
    SWI_NOARGS(0x03);
    results_put((IF & 0x0080) != 0);
    IF = 0x0080;
    SIOCNT = 0;

    IME = 0;
    IE = 0;
    DISPSTAT = 0;
    REG16(0x05000000) = 0x1234;
    SENTINEL = 0x5A5A5A5Au;
    swi_register_ram_reset(0x04); /* palette */
    results_put(REG16(0x05000000));
    results_put(DISPCNT);
    results_put(SENTINEL);
    DISPCNT = 0;

    REG32(0x03007E10) = 0xDEADBEEFu;
    *(volatile uint8_t*)0x03007FFA = 0; /* back to the cartridge */
    PHASE = PHASE_AFTER_RESET;
    SWI_NOARGS(0x00); /* SoftReset */
    for (;;) {
    }
}
