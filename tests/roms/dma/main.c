/* DMA: immediate transfers in each address mode and unit size, the count of
   0 meaning the largest, the enable bit after a transfer, VBlank and HBlank
   starts (HBlank only on visible lines, repeat with the destination reloaded
   or running on), and sound-FIFO refills driven by a timer.
   Case numbers: 0x1xx immediate, 0x2xx VBlank, 0x3xx HBlank, 0x4xx FIFO. */
#include "gba_regs.h"
#include "irq.h"

#define BUF 0x02010000u /* EWRAM scratch */

static uint32_t src32[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                            0x55555555, 0x66666666, 0x77777777, 0x88888888};

static void fill32(uint32_t at, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; ++i)
        REG32(at + 4 * i) = v;
}

static void dma3(uint32_t src, uint32_t dst, uint32_t count, uint32_t control) {
    REG32(REG_DMASAD(3)) = src;
    REG32(REG_DMADAD(3)) = dst;
    REG16(REG_DMACNT_L(3)) = (uint16_t)count;
    REG16(REG_DMACNT_H(3)) = (uint16_t)(DMA_ENABLE | control);
}

static void immediate(void) {
    /* Words, both incrementing. */
    fill32(BUF, 16, 0);
    dma3((uint32_t)src32, BUF, 8, DMA_WORD);
    for (uint32_t i = 0; i < 8; ++i)
        check(0x101 + i, REG32(BUF + 4 * i), src32[i]);
    check(0x109, REG32(BUF + 32), 0);
    check(0x10A, REG16(REG_DMACNT_H(3)) & DMA_ENABLE, 0);

    /* Halfwords: only the count given moves. */
    fill32(BUF, 16, 0);
    dma3((uint32_t)src32, BUF, 3, 0);
    check(0x111, REG32(BUF), 0x11111111);
    check(0x112, REG32(BUF + 4), 0x00002222);

    /* Destination decrementing: the block lands reversed by word. */
    fill32(BUF, 16, 0);
    dma3((uint32_t)src32, BUF + 28, 8, DMA_WORD | DMA_DST_DEC);
    for (uint32_t i = 0; i < 8; ++i)
        check(0x121 + i, REG32(BUF + 28 - 4 * i), src32[i]);

    /* Source fixed: a fill. Source decrementing. Destination fixed. */
    fill32(BUF, 16, 0);
    dma3((uint32_t)&src32[2], BUF, 6, DMA_WORD | DMA_SRC_FIXED);
    for (uint32_t i = 0; i < 6; ++i)
        check(0x131 + i, REG32(BUF + 4 * i), 0x33333333);
    fill32(BUF, 16, 0);
    dma3((uint32_t)&src32[7], BUF, 8, DMA_WORD | DMA_SRC_DEC);
    for (uint32_t i = 0; i < 8; ++i)
        check(0x141 + i, REG32(BUF + 4 * i), src32[7 - i]);
    fill32(BUF, 16, 0);
    dma3((uint32_t)src32, BUF, 8, DMA_WORD | DMA_DST_FIXED);
    check(0x149, REG32(BUF), src32[7]);
    check(0x14A, REG32(BUF + 4), 0);

    /* Count 0 on DMA 3 is 0x10000 units: 128 KiB of halfwords. */
    fill32(0x02000000u, 0x8001, 0xA5A5A5A5u);
    REG32(0x02000000u + 0x1FFFC) = 0;
    dma3((uint32_t)src32, 0x02000000u, 0, DMA_SRC_FIXED);
    check(0x151, REG32(0x02000000u), 0x11111111);
    check(0x152, REG32(0x02000000u + 0x1FFFC), 0x11111111);
    check(0x153, REG32(0x02000000u + 0x20000), 0xA5A5A5A5u);

    /* Unaligned addresses are forced down to the unit. */
    fill32(BUF, 16, 0);
    dma3((uint32_t)src32 + 2, BUF + 5, 1, DMA_WORD);
    check(0x161, REG32(BUF + 4), 0x11111111);
}

static void vblank(void) {
    fill32(BUF, 16, 0);
    REG16(REG_DISPSTAT) = 0x0008;
    REG16(REG_IE) = IRQ_VBLANK;
    bios_vblank_intr_wait(); /* now in line 160: wait for the next VBlank */
    while (REG16(REG_VCOUNT) != 10) {
    }
    REG32(REG_DMASAD(0)) = (uint32_t)src32;
    REG32(REG_DMADAD(0)) = BUF;
    REG16(REG_DMACNT_L(0)) = 4;
    REG16(REG_DMACNT_H(0)) = DMA_ENABLE | DMA_VBLANK | DMA_WORD;
    check(0x201, REG32(BUF), 0); /* waits for VBlank */
    check(0x202, REG16(REG_DMACNT_H(0)) & DMA_ENABLE, DMA_ENABLE);
    while (REG16(REG_VCOUNT) != 161) {
    }
    check(0x203, REG32(BUF + 12), src32[3]);
    check(0x204, REG32(BUF + 16), 0);
    check(0x205, REG16(REG_DMACNT_H(0)) & DMA_ENABLE, 0);
}

static void hblank(void) {
    uint16_t* table = (uint16_t*)(BUF + 0x100);
    for (uint32_t i = 0; i < 400; ++i)
        table[i] = (uint16_t)(0x1000 + i);
    fill32(BUF, 16, 0);

    /* Repeat, destination reloaded: two halfwords per line, visible lines only. */
    bios_vblank_intr_wait();
    REG32(REG_DMASAD(0)) = (uint32_t)table;
    REG32(REG_DMADAD(0)) = BUF;
    REG16(REG_DMACNT_L(0)) = 2;
    REG16(REG_DMACNT_H(0)) = DMA_ENABLE | DMA_HBLANK | DMA_REPEAT | DMA_DST_RELOAD;
    check(0x301, REG16(BUF), 0); /* line 160: no transfer in VBlank */
    bios_vblank_intr_wait();
    REG16(REG_DMACNT_H(0)) = 0;
    check(0x302, REG16(BUF), 0x1000 + 318);
    check(0x303, REG16(BUF + 2), 0x1000 + 319);
    check(0x304, REG16(BUF + 4), 0);

    /* Repeat, destination running on: one word per line lands in order. */
    fill32(BUF + 0x800, 32, 0);
    bios_vblank_intr_wait();
    REG32(REG_DMASAD(1)) = (uint32_t)table;
    REG32(REG_DMADAD(1)) = BUF + 0x800;
    REG16(REG_DMACNT_L(1)) = 1;
    REG16(REG_DMACNT_H(1)) = DMA_ENABLE | DMA_HBLANK | DMA_REPEAT;
    while (REG16(REG_VCOUNT) != 20) {
    }
    while (REG16(REG_VCOUNT) != 21) {
    }
    REG16(REG_DMACNT_H(1)) = 0;
    /* Lines 0-20 ran (line 20's HBlank is before line 21 starts). */
    check(0x305, REG16(BUF + 0x800), 0x1000);
    check(0x306, REG16(BUF + 0x800 + 2 * 20), 0x1000 + 20);
    check(0x307, REG16(BUF + 0x800 + 2 * 21), 0);

    /* Without repeat it runs once and turns itself off. */
    fill32(BUF, 16, 0);
    bios_vblank_intr_wait();
    REG32(REG_DMASAD(2)) = (uint32_t)table;
    REG32(REG_DMADAD(2)) = BUF;
    REG16(REG_DMACNT_L(2)) = 2;
    REG16(REG_DMACNT_H(2)) = DMA_ENABLE | DMA_HBLANK;
    bios_vblank_intr_wait();
    check(0x308, REG16(BUF + 2), 0x1001);
    check(0x309, REG16(BUF + 4), 0);
    check(0x30A, REG16(REG_DMACNT_H(2)) & DMA_ENABLE, 0);
    REG16(REG_DISPSTAT) = 0;
}

static void fifo(void) {
    /* Direct sound A from timer 0; DMA 1 refills it four words at a time. */
    static uint32_t samples[256];
    for (uint32_t i = 0; i < 256; ++i)
        samples[i] = 0x01010101u * i;
    REG16(0x04000084u) = 0x0080;          /* SOUNDCNT_X: sound on */
    REG16(0x04000082u) = 0x0B04 | 0x0800; /* FIFO A full volume, both sides, timer 0, reset */
    irq_count[3] = 0;
    irq_count[9] = 0;
    REG16(REG_IE) = IRQ_TIMER(0) | IRQ_DMA(1);
    REG32(REG_DMASAD(1)) = (uint32_t)samples;
    REG32(REG_DMADAD(1)) = 0x040000A0u;
    REG16(REG_DMACNT_L(1)) = 1; /* ignored: a refill is always four words */
    REG16(REG_DMACNT_H(1)) =
        DMA_ENABLE | DMA_SPECIAL | DMA_REPEAT | DMA_WORD | DMA_IRQ | DMA_DST_FIXED;
    REG16(REG_TMCNT_L(0)) = 0xFC00; /* a sample every 1024 cycles */
    REG16(REG_TMCNT_H(0)) = TM_ENABLE | TM_IRQ;
    while (irq_count[3] < 160) {
    }
    REG16(REG_TMCNT_H(0)) = 0;
    uint32_t samples_played = irq_count[3], refills = irq_count[9];
    /* 16 bytes per refill; a refill is asked for with 16 bytes or fewer left. */
    uint32_t want = samples_played / 16;
    check_range(0x401, refills, want > 1 ? want - 1 : 0, want + 2);
    check(0x402, REG16(REG_DMACNT_H(1)) & DMA_ENABLE, DMA_ENABLE);
    REG16(REG_DMACNT_H(1)) = 0;
    REG16(0x04000084u) = 0;
    REG16(REG_IE) = 0;
}

int main(void) {
    irq_install();
    cpu_irq_enable(1);
    REG16(REG_IME) = 1;
    immediate();
    vblank();
    hblank();
    fifo();
    verdict_show();
    results_finish();
}
