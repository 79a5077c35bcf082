/* The CPU-bound benchmark: a heavy game frame's kind of work, repeated
   without ever halting. The Thumb main loop in ROM fills a buffer in EWRAM,
   calls the ARM kernels in IWRAM (fixed-point transform, checksum, square
   roots), sorts what they produced, runs a small byte-code machine through a
   switch, descends a few levels of calls, and draws part of the result in
   mode 3. The VBlank interrupt counts frames.

   Results block (never marked done): value[0] VBlanks counted by the
   handler, value[1] work passes finished, value[2] checksum of the last pass,
   value[3] byte-code result of the last pass. */
#include "bench.h"
#include "results.h"

#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))
#define VRAM ((volatile uint16_t*)0x06000000u)
#define SUM_BUFFER ((uint32_t*)0x02020000u)

static struct point points[BENCH_POINTS];
static struct point projected[BENCH_POINTS];
static int32_t keys[BENCH_SORT_LEN];
static uint32_t seed = 0x1234567u;

static uint32_t next_random(void) {
    seed = seed * 1664525u + 1013904223u;
    return seed;
}

static void fill_buffer(uint32_t pass) {
    uint32_t v = pass * 0x9E3779B9u;
    for (uint32_t i = 0; i < BENCH_SUM_WORDS; ++i) {
        v ^= v << 13;
        v ^= v >> 17;
        v ^= v << 5;
        SUM_BUFFER[i] = v;
    }
}

static void quicksort(int32_t* a, int lo, int hi) {
    while (lo < hi) {
        int32_t pivot = a[(lo + hi) >> 1];
        int i = lo, j = hi;
        while (i <= j) {
            while (a[i] < pivot)
                ++i;
            while (a[j] > pivot)
                --j;
            if (i <= j) {
                int32_t t = a[i];
                a[i] = a[j];
                a[j] = t;
                ++i;
                --j;
            }
        }
        /* Recurse into the smaller side, loop on the larger. */
        if (j - lo < hi - i) {
            quicksort(a, lo, j);
            lo = i;
        } else {
            quicksort(a, i, hi);
            hi = j;
        }
    }
}

/* A byte-code machine of twelve operations, dispatched by a switch. */
static uint32_t run_bytecode(const uint8_t* code, uint32_t length, uint32_t acc) {
    uint32_t stack[8];
    uint32_t sp = 0;
    for (uint32_t pc = 0; pc < length; ++pc) {
        uint8_t op = code[pc];
        switch (op % 12u) {
        case 0:
            acc += op;
            break;
        case 1:
            acc -= op >> 1;
            break;
        case 2:
            acc ^= acc << 3;
            break;
        case 3:
            acc = (acc >> 1) | (acc << 31);
            break;
        case 4:
            if (sp < 8)
                stack[sp++] = acc;
            break;
        case 5:
            if (sp > 0)
                acc += stack[--sp];
            break;
        case 6:
            acc *= 3;
            break;
        case 7:
            acc = 0u - acc;
            break;
        case 8:
            acc += (uint32_t)keys[op % BENCH_SORT_LEN];
            break;
        case 9:
            acc &= 0x7FFFFFFF;
            break;
        case 10:
            acc |= (uint32_t)op << 8;
            break;
        default:
            acc += (uint32_t)sine_table[op];
            break;
        }
    }
    return acc;
}

/* Calls several levels deep, each adding a little work of its own. */
static __attribute__((noinline)) uint32_t depth_leaf(uint32_t v) {
    return kernel_fixed_sqrt(v) + (v & 7u);
}
static __attribute__((noinline)) uint32_t depth_call(uint32_t level, uint32_t v) {
    if (level == 0)
        return depth_leaf(v);
    uint32_t left = depth_call(level - 1, v * 5u + 1u);
    return left ^ (v >> level);
}

static void draw(uint32_t pass, uint32_t sum) {
    /* One line of the checksum's bits, then the projected points. */
    volatile uint16_t* line = VRAM + (pass % 160u) * 240u;
    for (uint32_t x = 0; x < 240u; ++x)
        line[x] = (uint16_t)((sum >> (x & 31u)) & 1u ? 0x7FFFu : (x * 0x21u) & 0x7FFFu);
    for (uint32_t i = 0; i < BENCH_POINTS; ++i) {
        int32_t x = 120 + (projected[i].x >> 10);
        int32_t y = 80 + (projected[i].y >> 10);
        if (x >= 0 && x < 240 && y >= 0 && y < 160)
            VRAM[(uint32_t)y * 240u + (uint32_t)x] = (uint16_t)(0x001Fu << (i % 3u * 5u));
    }
}

int main(void) {
    results_begin();
    REG16(0x04000204u) = 0x4317u; /* WAITCNT: 3/1 ROM waits, prefetch on */
    REG16(0x04000000u) = 0x0403u; /* mode 3, BG2 */
    REG32(0x03007FFCu) = (uint32_t)irq_handler;
    REG16(0x04000004u) = 0x0008u; /* VBlank interrupt */
    REG16(0x04000200u) = 0x0001u;
    REG16(0x04000208u) = 1u;

    for (uint32_t i = 0; i < BENCH_POINTS; ++i) {
        points[i].x = (int32_t)(next_random() >> 8) - (1 << 23);
        points[i].y = (int32_t)(next_random() >> 8) - (1 << 23);
        points[i].z = (int32_t)(next_random() >> 9) - (1 << 22);
    }
    uint8_t code[64];
    for (uint32_t i = 0; i < sizeof code; ++i)
        code[i] = (uint8_t)(next_random() >> 24);

    for (uint32_t pass = 0;; ++pass) {
        fill_buffer(pass);
        int32_t moved = kernel_transform(points, projected, BENCH_POINTS, pass);
        for (uint32_t i = 0; i < BENCH_SORT_LEN; ++i)
            keys[i] = projected[i % BENCH_POINTS].z ^ (int32_t)(i * 0x45D9F3Bu) ^ moved;
        quicksort(keys, 0, BENCH_SORT_LEN - 1);
        uint32_t acc = run_bytecode(code, sizeof code, (uint32_t)keys[pass % BENCH_SORT_LEN]);
        uint32_t sum = kernel_checksum(SUM_BUFFER, BENCH_SUM_WORDS);
        sum ^= depth_call(6, sum | 1u);
        draw(pass, sum);

        RESULTS->value[0] = vblank_count;
        RESULTS->value[1] = pass + 1u;
        RESULTS->value[2] = sum;
        RESULTS->value[3] = acc;
        RESULTS->count = 4;
    }
}
