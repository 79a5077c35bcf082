/* Flags across accesses that leave plain RAM, under timer interrupts that
   land anywhere in the loops: each kernel's checksum and final flags, and how
   many interrupts were served. A translated run must leave every value, and
   every register and cycle on the way, as the interpreter does. */
#include <stdint.h>

#include "gba_regs.h"
#include "irq.h"
#include "results.h"

#define REG16(a) (*(volatile uint16_t*)(a))

uint32_t flag_loop_rom(uint32_t count, uint32_t io);
uint32_t flag_loop_iwram(uint32_t count, uint32_t io);
uint32_t flag_loop_thumb(uint32_t count, uint32_t io);

int main(void) {
    results_begin();
    irq_install();
    REG16(REG_TMCNT_L(0)) = 0;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE;
    /* Timer 1 interrupts every 4,096 cycles, a few times in each loop. */
    REG16(REG_TMCNT_L(1)) = 0xF000;
    REG16(REG_TMCNT_H(1)) = TM_ENABLE | TM_IRQ;
    REG16(REG_IE) = IRQ_TIMER(1);
    REG16(REG_IME) = 1;
    const uint32_t io[] = {REG_TMCNT_L(0), REG_VCOUNT};
    for (uint32_t i = 0; i < 2; ++i) {
        results_put(flag_loop_rom(3000, io[i]));
        results_put(flag_loop_iwram(3000, io[i]));
        results_put(flag_loop_thumb(3000, io[i]));
    }
    REG16(REG_IME) = 0;
    results_put(irq_count[4]);
    results_finish();
}
