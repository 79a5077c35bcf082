/* Guest registers across every way a straight line of translated code is
   left: its end into an instruction it cannot hold, a branch out, a call and
   a return, a branch into another function, an idle loop's visit and an IO
   access, under timer interrupts whose handler changes the interrupted r2
   (through the frame the BIOS saved) and r8 (which IRQ mode shares). Each
   kernel folds every register into its checksum, so a register the run kept
   in a local and did not store, or did not load again after the handler,
   shows there. */
#include <stdint.h>

#include "gba_regs.h"
#include "results.h"

#define REG16(a) (*(volatile uint16_t*)(a))
#define REG32(a) (*(volatile uint32_t*)(a))

uint32_t regs_rom(uint32_t count);
uint32_t regs_iwram(uint32_t count);
uint32_t regs_thumb(uint32_t count);
void regs_irq(void);
extern volatile uint32_t regs_irq_hits;

int main(void) {
    results_begin();
    REG32(0x03007FFCu) = (uint32_t)regs_irq;
    REG16(REG_TMCNT_L(0)) = 0;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE;
    REG16(0x04000200u) = 1u << 4; /* timer 1 */
    /* Timer 1 every 613 and every 2,048 cycles; the kernels open IME. */
    const uint16_t reload[] = {0xFD9B, 0xF800};
    for (uint32_t i = 0; i < 2; ++i) {
        REG16(REG_TMCNT_H(1)) = 0;
        REG16(REG_TMCNT_L(1)) = reload[i];
        REG16(REG_TMCNT_H(1)) = TM_ENABLE | TM_IRQ;
        results_put(regs_rom(400));
        results_put(regs_iwram(400));
        results_put(regs_thumb(400));
    }
    REG16(REG_TMCNT_H(1)) = 0;
    results_put(regs_irq_hits);
    results_finish();
}
