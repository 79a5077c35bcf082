/*
 * Paints the pass or failure picture in video memory and copies the global check state into the
 * results block for the host.
 */
#include "verdict.h"

struct verdict_state verdict;

void verdict_draw(uint32_t fail) {
    volatile uint16_t* screen = (volatile uint16_t*)0x06000000u;
    for (uint32_t y = 0; y < 160; ++y) {
        for (uint32_t x = 0; x < 240; ++x) {
            uint16_t c = VERDICT_PASS_COLOUR;
            if (fail != 0) {
                /* Below the band each bit is 15 pixels wide, so case 5 lights x = 195 to 209 and
                   225 to 239. */
                if (y < 40)
                    c = VERDICT_FAIL_COLOUR;
                else
                    c = ((fail >> (15 - x / 15)) & 1) ? 0x7FFFu : 0x0000u;
            }
            screen[y * 240 + x] = c;
        }
    }
    /* BG2 unscaled, whether or not a BIOS start-up set it so. */
    REG16(0x04000020u) = 0x0100;
    REG16(0x04000022u) = 0;
    REG16(0x04000024u) = 0;
    REG16(0x04000026u) = 0x0100;
    REG32(0x04000028u) = 0;
    REG32(0x0400002Cu) = 0;
    REG16(0x04000000u) = 0x0403; /* mode 3, BG2 */
}

void verdict_show(void) {
    verdict_draw(verdict.failed_case);
    results_begin();
    results_put(verdict.failed_case);
    results_put(verdict.got);
    results_put(verdict.expected);
    results_put(verdict.checks);
}
