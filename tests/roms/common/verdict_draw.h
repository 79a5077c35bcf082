/* The verdict picture alone, for self-checking programs that keep their own
   results layout: mode 3 with BG2 on, all green when `failed_case` is 0,
   otherwise a red band on top and the case number below it in 16 binary
   stripes (white = 1, black = 0, most significant bit on the left). Touches
   only VRAM, DISPCNT and the BG2 matrix. */
#ifndef HALVANE_TEST_VERDICT_DRAW_H
#define HALVANE_TEST_VERDICT_DRAW_H

#include <stdint.h>

void verdict_draw(uint32_t failed_case);

#endif
