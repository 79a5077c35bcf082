/* Proves the toolchain: Thumb main, .data copied, .bss cleared, an ARM
   function run from IWRAM, results written to the block. */
#include "results.h"

static uint32_t initialised[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
static uint32_t zeroed[4];

__attribute__((section(".iwram"), target("arm"), noinline)) uint32_t iwram_mul(uint32_t a,
                                                                               uint32_t b) {
    return a * b + 1u;
}

int main(void) {
    results_begin();
    uint32_t sum = 0;
    for (uint32_t i = 1; i <= 100; ++i)
        sum += i;
    results_put(sum);
    results_put(initialised[0] + initialised[3]);
    results_put(zeroed[0] | zeroed[1] | zeroed[2] | zeroed[3]);
    results_put(iwram_mul(1234u, 5678u));
    results_finish();
}
