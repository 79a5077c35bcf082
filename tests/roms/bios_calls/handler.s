@ The interrupt handler the BIOS calls through 0x03007FFC: acknowledges what
@ it serves, marks it for IntrWait at 0x03007FF8 and counts VBlank and timer 0.
    .section .iwram, "ax"
    .arm
    .align 2
    .global count_irq
    .type count_irq, %function
count_irq:
    mov r0, #0x04000000
    add r0, r0, #0x200
    ldr r1, [r0]                @ IE | IF << 16
    and r1, r1, r1, lsr #16
    strh r1, [r0, #2]           @ IF: acknowledge
    ldr r2, =0x03007FF8
    ldrh r3, [r2]
    orr r3, r3, r1
    strh r3, [r2]
    ldr r2, =irq_counts
    tst r1, #1
    ldrne r3, [r2]
    addne r3, r3, #1
    strne r3, [r2]
    tst r1, #8
    ldrne r3, [r2, #4]
    addne r3, r3, #1
    strne r3, [r2, #4]
    bx lr
    .pool
