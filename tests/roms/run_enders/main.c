/* Fast runs that end in calls, returns and branches into other functions,
   and runs that a conditional branch may leave in their middle, under timer
   interrupts at two periods, so that the budget runs out inside a run, at
   its transfer and just after it: each kernel's checksum, how many
   interrupts were served and a free-running timer's count at each (an
   interrupt taken one instruction late changes it). A translated run must
   leave every value, and every register and cycle on the way, as the
   interpreter does. */
#include <stdint.h>

#include "gba_regs.h"
#include "irq.h"
#include "results.h"

#define REG16(a) (*(volatile uint16_t*)(a))

uint32_t enders_rom(uint32_t count);
uint32_t enders_iwram(uint32_t count);
uint32_t enders_thumb(uint32_t count);
uint32_t mid_rom(uint32_t count);
uint32_t mid_iwram(uint32_t count);
uint32_t mid_thumb(uint32_t count);

static volatile uint32_t entry_hash;

static void record_entry(uint32_t bits) {
    (void)bits;
    entry_hash = (entry_hash ^ REG16(REG_TMCNT_L(0))) * 0x01000193u;
}

int main(void) {
    results_begin();
    irq_install();
    irq_hook = record_entry;
    REG16(REG_TMCNT_L(0)) = 0;
    REG16(REG_TMCNT_H(0)) = TM_ENABLE;
    REG16(REG_IE) = IRQ_TIMER(1);
    REG16(REG_IME) = 1;
    /* Timer 1 every 1,599 and every 4,096 cycles. */
    const uint16_t reload[] = {0xF9C1, 0xF000};
    for (uint32_t i = 0; i < 2; ++i) {
        REG16(REG_TMCNT_H(1)) = 0;
        REG16(REG_TMCNT_L(1)) = reload[i];
        REG16(REG_TMCNT_H(1)) = TM_ENABLE | TM_IRQ;
        results_put(enders_rom(600));
        results_put(enders_iwram(600));
        results_put(enders_thumb(600));
        results_put(mid_rom(600));
        results_put(mid_iwram(600));
        results_put(mid_thumb(600));
    }
    REG16(REG_IME) = 0;
    irq_hook = 0;
    results_put(irq_count[4]);
    results_put(entry_hash);
    results_finish();
}
