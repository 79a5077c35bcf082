/* Where the console is exact and every engine must be too: byte writes that
   arm a timer and start a DMA, and the BIOS copies from unaligned
   addresses, code storing over the two instructions it has fetched.
   Case numbers: 0x1xx timer bytes, 0x2xx DMA bytes, 0x3xx CpuSet,
   0x4xx CpuFastSet, 0x5xx stores over fetched code, 0x6xx code rewritten
   after it ran. */
#include "gba_regs.h"
#include "verdict.h"

#define EWRAM_BUF ((volatile uint16_t*)0x02030000u)

static void timer_bytes(void) {
    timer_stop_all();
    REG16(REG_TMCNT_L(2)) = 0xF000;
    /* The enable bit by itself, as a byte: armed, reloaded, counting. */
    REG8(REG_TMCNT_H(2)) = TM_ENABLE;
    spin(50);
    const uint32_t running = REG16(REG_TMCNT_L(2));
    check_range(0x101, running, 0xF001, 0xFFFF);
    /* Its high byte alone leaves the low one as it was. */
    REG8(REG_TMCNT_H(2) + 1) = 0;
    spin(50);
    check(0x102, REG16(REG_TMCNT_L(2)) > running, 1);
    /* And a byte stops it: the count holds. */
    REG8(REG_TMCNT_H(2)) = 0;
    const uint32_t held = REG16(REG_TMCNT_L(2));
    spin(50);
    check(0x103, REG16(REG_TMCNT_L(2)), held);
    /* The reload's two bytes, loaded at the next enable. */
    REG8(REG_TMCNT_L(2)) = 0x34;
    REG8(REG_TMCNT_L(2) + 1) = 0x12;
    REG16(REG_TMCNT_H(2)) = TM_ENABLE | 3;
    check_range(0x104, REG16(REG_TMCNT_L(2)), 0x1234, 0x1235);
    timer_stop_all();
}

static const uint16_t kSource[16] = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666,
                                     0x7777, 0x8888, 0x9999, 0xAAAA, 0xBBBB, 0xCCCC,
                                     0xDDDD, 0x1234, 0x5678, 0x9ABC};

static void clear_buffer(void) {
    for (uint32_t i = 0; i < 20; ++i)
        EWRAM_BUF[i] = 0xEEEE;
}

static void dma_bytes(void) {
    clear_buffer();
    REG32(REG_DMASAD(3)) = (uint32_t)kSource;
    REG32(REG_DMADAD(3)) = (uint32_t)EWRAM_BUF;
    REG16(REG_DMACNT_L(3)) = 4;
    REG8(REG_DMACNT_H(3)) = 0;
    /* The enable bit in the high byte: an immediate transfer at once. */
    REG8(REG_DMACNT_H(3) + 1) = DMA_ENABLE >> 8;
    for (uint32_t i = 0; i < 4; ++i)
        check(0x201 + i, EWRAM_BUF[i], kSource[i]);
    check(0x205, EWRAM_BUF[4], 0xEEEE);
    check(0x206, REG16(REG_DMACNT_H(3)), 0);
}

static void swi_copy(uint32_t fast, const void* src, volatile void* dst, uint32_t control) {
    register const void* r0 asm("r0") = src;
    register volatile void* r1 asm("r1") = dst;
    register uint32_t r2 asm("r2") = control;
    if (fast)
        asm volatile("swi 0x0C" : "+r"(r0), "+r"(r1), "+r"(r2) : : "r3", "memory");
    else
        asm volatile("swi 0x0B" : "+r"(r0), "+r"(r1), "+r"(r2) : : "r3", "memory");
}

/* From and to odd addresses the console's BIOS copies whole units from the
   aligned ones. */
static void unaligned_copies(void) {
    const uint8_t* src = (const uint8_t*)kSource;
    volatile uint8_t* dst = (volatile uint8_t*)EWRAM_BUF;

    clear_buffer();
    swi_copy(0, src + 1, dst + 1, 3); /* halfwords */
    for (uint32_t i = 0; i < 3; ++i)
        check(0x301 + i, EWRAM_BUF[i], kSource[i]);
    check(0x304, EWRAM_BUF[3], 0xEEEE);

    clear_buffer();
    swi_copy(0, src + 2, dst + 3, 2u | (1u << 26)); /* words */
    for (uint32_t i = 0; i < 4; ++i)
        check(0x311 + i, EWRAM_BUF[i], kSource[i]);
    check(0x315, EWRAM_BUF[4], 0xEEEE);

    clear_buffer();
    swi_copy(0, src + 3, dst + 1, 4u | (1u << 24)); /* a halfword fill */
    for (uint32_t i = 0; i < 4; ++i)
        check(0x321 + i, EWRAM_BUF[i], kSource[1]);

    clear_buffer();
    swi_copy(1, src + 1, dst + 2, 8); /* eight words */
    for (uint32_t i = 0; i < 16; ++i)
        check(0x401 + i, EWRAM_BUF[i], kSource[i]);
    check(0x411, EWRAM_BUF[16], 0xEEEE);
}

uint32_t smc_arm_iwram(uint32_t first, uint32_t second);
uint32_t smc_thumb_iwram(uint32_t pair);
uint32_t smc_arm_vram(uint32_t first, uint32_t second);
uint32_t smc_thumb_vram(uint32_t pair);
extern uint32_t __vram_start[], __vram_end[];
extern const uint32_t __vram_lma[];

/* ARM: mov r0, #2 and add r0, r0, #0x20 stored; Thumb: movs r0, #2 and
   adds r0, #0x20. The old instructions run; the memory holds the new. */
static void stores_over_fetched_code(void) {
    const uint32_t arm_first = 0xE3A00002u, arm_second = 0xE2800020u;
    const uint32_t thumb_pair = 0x30202002u;
    for (uint32_t i = 0; i < (uint32_t)(__vram_end - __vram_start); ++i)
        ((volatile uint32_t*)__vram_start)[i] = __vram_lma[i];

    check(0x501, smc_arm_iwram(arm_first, arm_second), 0x111);
    check(0x502, ((volatile uint32_t*)smc_arm_iwram)[2], arm_first);
    check(0x503, ((volatile uint32_t*)smc_arm_iwram)[3], arm_second);
    check(0x504, smc_thumb_iwram(thumb_pair), 0x91);
    check(0x505, ((volatile uint32_t*)((uint32_t)smc_thumb_iwram & ~1u))[1], thumb_pair);

    check(0x511, smc_arm_vram(arm_first, arm_second), 0x111);
    check(0x512, ((volatile uint32_t*)smc_arm_vram)[2], arm_first);
    check(0x513, ((volatile uint32_t*)smc_arm_vram)[3], arm_second);
    check(0x514, smc_thumb_vram(thumb_pair), 0x91);
    check(0x515, ((volatile uint32_t*)((uint32_t)smc_thumb_vram & ~1u))[1], thumb_pair);
}

uint32_t rewritten_iwram(void);
uint32_t call_rewritten_iwram(void);
uint32_t jump_rewritten_iwram(void);
uint32_t rewrite_ahead_iwram(uint32_t third);

/* Code rewritten in IWRAM after it ran once runs as rewritten, however it
   is reached: from the cartridge, or called or branched to from IWRAM after
   those paths entered it as it was. */
static void rewritten_code(void) {
    volatile uint32_t* const code = (volatile uint32_t*)rewritten_iwram;
    check(0x601, rewritten_iwram(), 1);
    check(0x604, call_rewritten_iwram(), 0x101);
    check(0x605, jump_rewritten_iwram(), 1);
    code[0] = 0xE3A00002u; /* mov r0, #2 */
    check(0x606, call_rewritten_iwram(), 0x102);
    check(0x607, jump_rewritten_iwram(), 2);
    check(0x602, rewritten_iwram(), 2);
    code[0] = 0xE3A00001u; /* back as it was: runs as it is */
    check(0x603, rewritten_iwram(), 1);
    check(0x608, call_rewritten_iwram(), 0x101);
    /* A store beyond the two fetched instructions: seen when it runs. */
    check(0x611, rewrite_ahead_iwram(0xE2811020u), 0x21); /* add r1, r1, #0x20 */
}

int main(void) {
    timer_bytes();
    dma_bytes();
    unaligned_copies();
    stores_over_fetched_code();
    rewritten_code();
    verdict_show();
    results_finish();
}
