/* The CPU-bound benchmark program: what its Thumb main loop (ROM) and its ARM
   kernels (IWRAM) share. The kernels are far from ROM, so calls to them are
   long calls through a register. */
#ifndef HALVANE_BENCH_H
#define HALVANE_BENCH_H

#include <stdint.h>

#define BENCH_POINTS 64u
#define BENCH_SORT_LEN 96u
#define BENCH_SUM_WORDS 2048u /* 8 KiB of EWRAM per checksum pass */

struct point {
    int32_t x, y, z; /* 16.16 fixed point */
};

/* Q1.15 sine of a 256-step angle (a table in ROM). */
extern const int16_t sine_table[256];

#define ARM_KERNEL __attribute__((long_call))

/* Rotates `n` points by `angle` about Z and then X, projects them and
   answers the sum of the projected coordinates. */
ARM_KERNEL int32_t kernel_transform(const struct point* in, struct point* out, uint32_t n,
                                    uint32_t angle);
/* Adler-style checksum of `words` words, folded with a rotation per word. */
ARM_KERNEL uint32_t kernel_checksum(const uint32_t* data, uint32_t words);
/* Fixed-point square root (integer part of sqrt(v) for v in 16.16). */
ARM_KERNEL uint32_t kernel_fixed_sqrt(uint32_t v);
/* The interrupt handler the BIOS calls. */
void irq_handler(void);

extern volatile uint32_t vblank_count;

#endif
