/* The ARM kernels, run from IWRAM the way a game keeps its hot code there. */
#include "bench.h"

#define IWRAM_ARM __attribute__((section(".iwram"), target("arm"), noinline))
#define REG16(a) (*(volatile uint16_t*)(a))

volatile uint32_t vblank_count;

IWRAM_ARM void irq_handler(void) {
    /* Takes just the requests that are both raised and enabled. */
    uint16_t pending = REG16(0x04000202u) & REG16(0x04000200u);
    if (pending & 1u)
        ++vblank_count;
    /* Writing ones to this register clears those requests. The next line adds them to the BIOS's
       own flags, which its interrupt-wait calls look at. */
    REG16(0x04000202u) = pending;
    REG16(0x03007FF8u) |= pending;
}

static inline int32_t fx_mul(int32_t a, int32_t b) {
    /* The product needs 64 bits: 1.0 times 1.0 is already 2^32 before the shift. */
    return (int32_t)(((int64_t)a * b) >> 16);
}

static inline int32_t fx_sin(uint32_t angle) {
    return (int32_t)sine_table[angle & 255u] << 1; /* Q1.15 to 16.16 */
}

IWRAM_ARM static int32_t project(int32_t v, int32_t z) {
    /* Perspective divide by shifting: distance in steps of 1/8. */
    int32_t d = (z >> 13) + 64;
    /* Points at or behind the eye get the smallest divisor, since zero would pass every comparison
       below. With z = 0 the divisor is 64, so v = 65536 gives 1024. */
    if (d <= 0)
        d = 1;
    int32_t r = 0;
    /* Restoring division: v / d, the way a game without a divider does it. */
    uint32_t num = (uint32_t)(v < 0 ? -v : v);
    uint32_t den = (uint32_t)d;
    uint32_t q = 0;
    for (int bit = 15; bit >= 0; --bit) {
        /* Shifting num down instead of den up avoids overflow. Quotients too large for 16 bits
           come out as 65535. */
        if ((num >> bit) >= den) {
            num -= den << bit;
            q |= 1u << bit;
        }
    }
    r = (int32_t)q;
    return v < 0 ? -r : r;
}

IWRAM_ARM int32_t kernel_transform(const struct point* in, struct point* out, uint32_t n,
                                   uint32_t angle) {
    /* Adding 64 of 256 steps is a quarter turn, which makes a cosine from the sine table. */
    const int32_t s = fx_sin(angle), c = fx_sin(angle + 64u);
    const int32_t s2 = fx_sin(angle * 3u), c2 = fx_sin(angle * 3u + 64u);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
        int32_t x = fx_mul(in[i].x, c) - fx_mul(in[i].y, s);
        int32_t y = fx_mul(in[i].x, s) + fx_mul(in[i].y, c);
        int32_t z = in[i].z;
        int32_t y2 = fx_mul(y, c2) - fx_mul(z, s2);
        int32_t z2 = fx_mul(y, s2) + fx_mul(z, c2);
        out[i].x = project(x, z2);
        out[i].y = project(y2, z2);
        out[i].z = z2;
        sum += (uint32_t)(out[i].x ^ out[i].y);
    }
    return sum;
}

IWRAM_ARM uint32_t kernel_checksum(const uint32_t* data, uint32_t words) {
    uint32_t a = 1, b = 0;
    /* Each turn reads four words, so the count must be a multiple of four. */
    for (uint32_t i = 0; i < words; i += 4) {
        uint32_t w0 = data[i], w1 = data[i + 1], w2 = data[i + 2], w3 = data[i + 3];
        a += w0 ^ (w1 >> 3);
        b += a;
        a += w2 ^ (w3 << 5);
        b = (b << 7) | (b >> 25);
        b += a;
    }
    return a ^ b;
}

IWRAM_ARM uint32_t kernel_fixed_sqrt(uint32_t v) {
    uint32_t root = 0, bit = 1u << 30;
    /* Finds the largest power of four not above v; zero ends both loops and returns 0. For v = 10,
       bits 4 and 1 are both taken and the root is 3. */
    while (bit > v)
        bit >>= 2;
    while (bit != 0) {
        if (v >= root + bit) {
            v -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}
