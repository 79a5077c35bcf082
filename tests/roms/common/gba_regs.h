/* IO registers and BIOS calls the device programs share. */
#ifndef HALVANE_TEST_GBA_REGS_H
#define HALVANE_TEST_GBA_REGS_H

#include "verdict.h"

#define REG_DISPCNT 0x04000000u
#define REG_DISPSTAT 0x04000004u
#define REG_VCOUNT 0x04000006u
/* Timer channels n = 0 to 3 sit 4 bytes apart, so REG_TMCNT_H(2) is 0x0400010A. */
#define REG_TMCNT_L(n) (0x04000100u + 4u * (n))
#define REG_TMCNT_H(n) (0x04000102u + 4u * (n))
#define REG_DMASAD(n) (0x040000B0u + 12u * (n))
#define REG_DMADAD(n) (0x040000B4u + 12u * (n))
#define REG_DMACNT_L(n) (0x040000B8u + 12u * (n))
#define REG_DMACNT_H(n) (0x040000BAu + 12u * (n))
#define REG_SIODATA8 0x0400012Au
#define REG_SIOCNT 0x04000128u
#define REG_RCNT 0x04000134u
#define REG_KEYINPUT 0x04000130u
#define REG_KEYCNT 0x04000132u
#define REG_HALTCNT 0x04000301u

#define TM_ENABLE 0x0080u
#define TM_IRQ 0x0040u
#define TM_CASCADE 0x0004u

#define DMA_ENABLE 0x8000u
#define DMA_IRQ 0x4000u
/* Start timing is a two-bit field, so DMA_VBLANK | DMA_HBLANK equals DMA_SPECIAL rather than
   asking for both. */
#define DMA_VBLANK 0x1000u
#define DMA_HBLANK 0x2000u
#define DMA_SPECIAL 0x3000u
#define DMA_WORD 0x0400u
#define DMA_REPEAT 0x0200u
#define DMA_SRC_DEC 0x0080u
#define DMA_SRC_FIXED 0x0100u
#define DMA_DST_DEC 0x0020u
#define DMA_DST_FIXED 0x0040u
/* Equals DMA_DST_DEC | DMA_DST_FIXED; the destination modes share one two-bit field and cannot be
   combined. */
#define DMA_DST_RELOAD 0x0060u

#define IRQ_VBLANK 0x0001u
#define IRQ_HBLANK 0x0002u
#define IRQ_VCOUNT 0x0004u
#define IRQ_TIMER(n) (0x0008u << (n))
#define IRQ_SERIAL 0x0080u
#define IRQ_DMA(n) (0x0100u << (n))
#define IRQ_KEYPAD 0x1000u

static inline void bios_halt(void) {
    /* The BIOS takes the call number from the Thumb encoding here; ARM code would need it in bits
       16 to 23, so callers must be built as Thumb. */
    __asm__ volatile("swi 0x02" ::: "r0", "r1", "r2", "r3", "memory");
}

static inline void bios_intr_wait(uint32_t discard_old, uint32_t bits) {
    /* Pinned because the BIOS takes its arguments in r0 and r1; "+r" also tells the compiler that
       both may change. */
    register uint32_t r0 __asm__("r0") = discard_old;
    register uint32_t r1 __asm__("r1") = bits;
    __asm__ volatile("swi 0x04" : "+r"(r0), "+r"(r1)::"r2", "r3", "memory");
}

static inline void bios_vblank_intr_wait(void) {
    __asm__ volatile("swi 0x05" ::: "r0", "r1", "r2", "r3", "memory");
}

/* Busy-waits `n` loop turns (a few cycles each). */
static inline void spin(uint32_t n) {
    /* The volatile counter keeps the compiler from removing the empty loop. */
    for (volatile uint32_t i = 0; i < n; ++i) {
    }
}

static inline void timer_stop_all(void) {
    for (uint32_t n = 0; n < 4; ++n)
        REG16(REG_TMCNT_H(n)) = 0;
}

#endif
