/* Interrupts for the device programs: irq_install puts the ARM stub at
   0x03007FFC; the stub saves what a nested interrupt would overwrite, runs
   `irq_dispatch` in System mode with the CPU's IRQ line still masked, and
   restores it. A handler that wants nesting calls cpu_irq_enable(1).
   irq_dispatch takes IE & IF, acknowledges it in IF, marks it for the BIOS
   wait calls at 0x03007FF8, counts each source and calls `irq_hook`. */
#ifndef HALVANE_TEST_IRQ_H
#define HALVANE_TEST_IRQ_H

#include <stdint.h>

#define REG_IE 0x04000200u
#define REG_IF 0x04000202u
#define REG_IME 0x04000208u
#define BIOS_IF 0x03007FF8u

extern volatile uint32_t irq_count[14];
extern volatile uint32_t irq_order[16]; /* sources as served, in order */
extern volatile uint32_t irq_order_len;
extern void (*volatile irq_hook)(uint32_t bits);

void irq_install(void);
/* Sets (on) or clears (off) the I bit of CPSR; answers the old enable state. */
uint32_t cpu_irq_enable(uint32_t on);

#endif
