@ Interrupt handlers that return on their own instead of through the BIOS's
@ epilogue: each acknowledges, counts, pops the frame the BIOS pushed and
@ leaves IRQ mode itself. A busy loop that keeps its state in exactly the
@ registers an interrupt entry must preserve, and a loop that changes its
@ wait states between its RAM accesses.
@ Acknowledges what is pending and enabled and counts it in the word at
@ sys_irq_counts + offset. Uses r0-r3, which the BIOS saved.
    .macro acknowledge_and_count offset
    mov r0, #0x04000000
    add r0, r0, #0x200
    ldr r1, [r0]                @ IE | IF << 16
    and r1, r1, r1, lsr #16
    strh r1, [r0, #2]
    ldr r2, =sys_irq_counts
    ldr r3, [r2, #\offset]
    add r3, r3, #1
    str r3, [r2, #\offset]
    .endm

    .section .text, "ax"
    .arm
    .align 2

@ In ROM: returns by SUBS PC, LR, #4.
    .global irq_subs_return
    .type irq_subs_return, %function
irq_subs_return:
    acknowledge_and_count 0
    ldmfd sp!, {r0-r3, r12, lr}
    subs pc, lr, #4

@ r0 iterations; answers r1 ^ r2 ^ r3 ^ r12 after them (see busy_expect in main.c).
    .global busy_loop
    .type busy_loop, %function
busy_loop:
    mov r1, #0
    mov r2, #0
    mov r3, #0
    mov r12, #0
1:  add r1, r1, #1
    add r2, r2, r1
    eor r3, r3, r2
    add r12, r12, #3
    subs r0, r0, #1
    bne 1b
    eor r0, r1, r2
    eor r0, r0, r3
    eor r0, r0, r12
    bx lr
    .pool

@ r0 passes (nonzero), r1 two EWRAM words; answers the sum of what the second
@ load read. A loop of one straight line: a RAM store, a WAITCNT store that
@ toggles WS0's non-sequential wait (its sequential wait and the prefetch
@ buffer stay on), a RAM store and load under the new waits. Every pass meets
@ the same prefetch head and cycles at the second store, under other waits
@ every other pass.
    .global waitcnt_ram_loop
    .type waitcnt_ram_loop, %function
waitcnt_ram_loop:
    push {r4-r6}
    mov r2, #0x04000000
    add r2, r2, #0x200
    mov r3, #0x4000
    orr r3, r3, #0x14
    mov r4, #1
    mov r5, #0
1:  str r4, [r1]
    strh r3, [r2, #4]
    eor r3, r3, #0x8
    str r4, [r1, #4]
    ldr r6, [r1, #4]
    add r5, r5, r6
    add r4, r4, r4, lsl #1
    subs r0, r0, #1
    bne 1b
    mov r0, r5
    pop {r4-r6}
    bx lr

@ Copied to IWRAM: returns by LDMFD SP!, {PC}^.
    .section .iwram, "ax"
    .arm
    .align 2
    .global irq_ldm_return
    .type irq_ldm_return, %function
irq_ldm_return:
    acknowledge_and_count 4
    ldmfd sp!, {r0-r3, r12, lr}
    sub lr, lr, #4
    stmfd sp!, {lr}
    ldmfd sp!, {pc}^
    .pool
