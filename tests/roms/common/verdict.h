/* Self-checking device programs: each check has a case number; the first
   one that fails is kept. At the end the verdict goes to the results block
   and to the screen (mode 3): all green for a pass; otherwise a red band on
   top and the failed case number below it in 16 binary stripes (white = 1,
   black = 0, most significant bit on the left), so a picture tells the case.
   Results block: value[0] first failed case (0 = pass), value[1] what it
   got, value[2] what it expected, value[3] checks run, then the program's
   own values. */
#ifndef HALVANE_TEST_VERDICT_H
#define HALVANE_TEST_VERDICT_H

#include "results.h"
#include "verdict_draw.h"

#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))
#define REG8(a) (*(volatile uint8_t*)(a))

#define VERDICT_PASS_COLOUR 0x03E0u /* green */
#define VERDICT_FAIL_COLOUR 0x001Fu /* red */

struct verdict_state {
    uint32_t failed_case, got, expected, checks;
};
extern struct verdict_state verdict;

/* Records the first mismatch; true when `got` equals `expected`. */
static inline int check(uint32_t case_number, uint32_t got, uint32_t expected) {
    ++verdict.checks;
    if (got == expected)
        return 1;
    if (verdict.failed_case == 0) {
        verdict.failed_case = case_number;
        verdict.got = got;
        verdict.expected = expected;
    }
    return 0;
}

/* True when lo <= got <= hi; a miss stores `lo` as the expected value. */
static inline int check_range(uint32_t case_number, uint32_t got, uint32_t lo, uint32_t hi) {
    return check(case_number, got >= lo && got <= hi ? lo : got, lo);
}

/* Draws the verdict, fills the results block's first four values, and
   leaves the block open for the program's own values. */
void verdict_show(void);

#endif
