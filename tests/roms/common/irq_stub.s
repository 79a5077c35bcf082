@ The interrupt handler the BIOS calls (IRQ mode, IRQs masked, r0-r3, r12 and
@ lr saved by the BIOS). SPSR_irq and LR_irq go on the IRQ stack so that a
@ nested interrupt cannot lose them; irq_dispatch then runs in System mode.
    .section .iwram, "ax"
    .arm
    .align 2
    .global irq_stub
    .type irq_stub, %function
irq_stub:
    mrs     r3, spsr
    stmfd   sp!, {r3, lr}
    msr     cpsr_c, #0x9F           @ System mode, IRQs still masked
    stmfd   sp!, {lr}
    ldr     r3, =irq_dispatch
    mov     lr, pc
    bx      r3
    ldmfd   sp!, {lr}
    msr     cpsr_c, #0x92           @ back to IRQ mode, masked
    ldmfd   sp!, {r3, lr}
    msr     spsr_cf, r3
    bx      lr
    .pool

@ r0 nonzero: clear CPSR.I (IRQs on); zero: set it. Returns 1 if they were on.
    .global cpu_irq_enable
    .type cpu_irq_enable, %function
cpu_irq_enable:
    mrs     r1, cpsr
    tst     r1, #0x80
    moveq   r2, #1
    movne   r2, #0
    cmp     r0, #0
    orreq   r1, r1, #0x80
    bicne   r1, r1, #0x80
    msr     cpsr_c, r1
    mov     r0, r2
    bx      lr
