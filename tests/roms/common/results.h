/* The results block: where a test program leaves what it found, at a fixed
   EWRAM address, for the host test to read once "done" is set.
   Shared by the GBA programs (C) and the host tests (C++). */
#ifndef HALVANE_TEST_RESULTS_H
#define HALVANE_TEST_RESULTS_H

#include <stdint.h>

#define RESULTS_ADDR 0x0203FF00u
#define RESULTS_MAGIC 0x534C5352u /* "RSLS" */
#define RESULTS_DONE 0x454E4F44u  /* "DONE" */
#define RESULTS_MAX_VALUES 61u

struct test_results {
    uint32_t magic;
    uint32_t done;
    uint32_t count;
    uint32_t value[RESULTS_MAX_VALUES];
};

#ifdef __arm__
#define RESULTS ((volatile struct test_results*)RESULTS_ADDR)

static inline void results_begin(void) {
    RESULTS->magic = RESULTS_MAGIC;
    RESULTS->done = 0;
    RESULTS->count = 0;
}

static inline void results_put(uint32_t v) {
    uint32_t n = RESULTS->count;
    if (n < RESULTS_MAX_VALUES) {
        RESULTS->value[n] = v;
        RESULTS->count = n + 1;
    }
}

/* Marks the block complete and parks the CPU in an idle loop. */
static inline void __attribute__((noreturn)) results_finish(void) {
    RESULTS->done = RESULTS_DONE;
    for (;;) {
    }
}
#endif

#endif
