/*
 * Points the BIOS vector at the stub, then acknowledges, counts and logs each enabled interrupt
 * before passing the bits to an optional hook.
 */
#include "irq.h"

#include "verdict.h"

volatile uint32_t irq_count[14];
volatile uint32_t irq_order[16];
volatile uint32_t irq_order_len;
void (*volatile irq_hook)(uint32_t bits);

void irq_stub(void);

void irq_install(void) {
    REG32(0x03007FFCu) = (uint32_t)irq_stub;
}

void irq_dispatch(void) {
    uint16_t bits = REG16(REG_IE) & REG16(REG_IF);
    /* IF bits clear when written as 1, so sources masked in IE stay pending. */
    REG16(REG_IF) = bits;
    REG16(BIOS_IF) |= bits;
    for (uint32_t i = 0; i < 14; ++i) {
        if (bits & (1u << i)) {
            ++irq_count[i];
            uint32_t n = irq_order_len;
            if (n < 16) {
                irq_order[n] = i;
                irq_order_len = n + 1;
            }
        }
    }
    if (irq_hook)
        irq_hook(bits);
}
