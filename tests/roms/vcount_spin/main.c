/* Waits for scanlines by spinning on VCOUNT, over a few frames, and leaves
   what it saw: the line each wait ended on, DISPSTAT there, and a palette
   and VRAM pattern written between the waits. Nothing it records depends on
   how many times a spin went round, so a run that skips spins must leave the
   same memory. */
#include <stdint.h>

#include "gba_regs.h"
#include "results.h"

void wait_vcount(uint32_t line);

#define REG16(a) (*(volatile uint16_t*)(a))

static const uint8_t lines[] = {100, 20, 159, 227, 0, 80, 161, 40};

int main(void) {
    results_begin();
    volatile uint16_t* palette = (volatile uint16_t*)0x05000000u;
    volatile uint16_t* vram = (volatile uint16_t*)0x06000000u;
    uint32_t sum = 0;
    for (uint32_t frame = 0; frame < 3; ++frame) {
        for (uint32_t i = 0; i < sizeof lines; ++i) {
            wait_vcount(lines[i]);
            uint32_t v = REG16(REG_VCOUNT);
            uint32_t stat = REG16(REG_DISPSTAT);
            palette[frame * 8 + i] = (uint16_t)(v | stat << 8);
            vram[frame * 8 + i] = (uint16_t)(v * 3 + frame);
            sum = sum * 31 + v + (stat & 7);
        }
    }
    results_put(sum);
    results_put(REG16(REG_VCOUNT));
    results_finish();
}
