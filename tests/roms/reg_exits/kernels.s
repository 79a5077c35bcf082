@ Kernels that write most registers inside straight lines and leave them by
@ every kind of exit; each takes a count in r0 and answers a checksum of all
@ its registers. Interrupts are open only inside them: the handler changes
@ the interrupted r2 and r8.
    .syntax unified

    .equ IO, 0x04000000

    @ name: the kernel; side: a leaf it calls; tail: a function it branches
    @ into, which branches back to next.
    .macro arm_regs name, side, tail, next
    .arm
    .align 2
    .global \name
    .type \name, %function
\name:
    push {r4-r11, lr}
    mov r12, r0
    ldr r0, =IO + 0x100
    mov r1, #1
    str r1, [r0, #0x108]        @ IME on
    ldr r2, =0x9E3779B9
    mov r3, #3
    mov r4, #4
    mov r5, #5
    mov r6, #6
    mov r7, #7
    mov r8, #8
    mov r9, #9
    mov r10, #10
    mov r11, #11
1:  add r1, r1, r2, ror #5
    eor r3, r3, r1
    add r4, r4, r3, lsl #1
    ldrh r5, [r0]               @ timer 0: out of line, where a charge may take the interrupt
    add r6, r6, r5
    sub r7, r7, r6, ror #3
    add r8, r8, r7
    eor r9, r9, r8
    add r2, r2, r9
    ldr r10, =regs_buf
    stmia r10, {r1-r4}          @ plain RAM, inline
    ldr r11, [r10, #8]
    add r11, r11, r2
    tst r12, #3
    beq 2f                      @ a branch out of the run, to its own run
    add r1, r1, r11
    eor r3, r3, r12
    mrs r10, cpsr               @ the run ends into an instruction it cannot hold
    and r10, r10, #0xF0000000
    add r4, r4, r10, lsr #20
2:  add r5, r5, r12
    bl \side                    @ a call; the leaf returns with BX LR
    add r6, r6, r10
    cmp r12, #0x60
    blt \tail                   @ into another function, which comes back
    .global \next
    .type \next, %function
\next:
    eor r7, r7, r11, lsl #3
    tst r12, #0x1F
    bne 4f
    ldr r10, =regs_idle
    mov r11, #0
    str r11, [r10]
    add r9, r9, r12             @ written before the visits
3:  ldr r11, [r10]              @ an idle loop: waits for the handler
    cmp r11, #0
    beq 3b
4:  subs r12, r12, #1
    bne 1b
    mov r0, #IO
    str r12, [r0, #0x208]       @ IME off
    add r0, r1, r2
    eor r0, r0, r3, ror #1
    add r0, r0, r4, ror #2
    eor r0, r0, r5, ror #3
    add r0, r0, r6, ror #4
    eor r0, r0, r7, ror #5
    add r0, r0, r8, ror #6
    eor r0, r0, r9, ror #7
    add r0, r0, r10, ror #8
    eor r0, r0, r11, ror #9
    pop {r4-r11, lr}
    bx lr
    .pool
    .size \name, . - \name

    .align 2
    .global \side
    .type \side, %function
\side:
    eor r10, r4, r5
    add r11, r11, r10, lsl #2
    bx lr
    .size \side, . - \side

    .align 2
    .global \tail
    .type \tail, %function
\tail:
    eor r9, r9, r12, lsl #5
    add r3, r3, r9
    b \next
    .size \tail, . - \tail
    .endm

    .text
    arm_regs regs_rom, side_rom, tail_rom, next_rom

    .section .iwram, "ax", %progbits
    arm_regs regs_iwram, side_iwram, tail_iwram, next_iwram

@ The handler the BIOS calls, in IRQ mode with r0-r3, r12 and lr on its
@ stack: acknowledges timer 1, adds to the saved r2 and to r8, and ends an
@ idle wait.
    .arm
    .align 2
    .global regs_irq
    .type regs_irq, %function
regs_irq:
    mov r0, #IO
    add r0, r0, #0x200
    mov r1, #0x10
    strh r1, [r0, #2]
    ldr r1, [sp, #8]
    add r1, r1, #0x100
    str r1, [sp, #8]
    add r8, r8, #1
    ldr r0, =regs_irq_hits
    ldr r1, [r0]
    add r1, r1, #1
    str r1, [r0]
    ldr r0, =regs_idle
    str r1, [r0]
    bx lr
    .pool
    .size regs_irq, . - regs_irq

    .text
@ Thumb: low registers, r8 through r3, the BL pair to a leaf, a branch into
@ another function and an IO read.
    .thumb
    .align 2
    .global regs_thumb
    .type regs_thumb, %function
    .thumb_func
regs_thumb:
    push {r4-r7, lr}
    mov r3, r8
    push {r3}
    movs r7, r0
    ldr r0, =IO + 0x100
    movs r1, #1
    ldr r2, =IO + 0x208
    str r1, [r2]                @ IME on
    ldr r2, =0x2545F491
    movs r3, #0
    mov r8, r3
    movs r4, #4
    movs r5, #5
    movs r6, #6
1:  adds r1, r1, r2
    eors r4, r1
    ldrh r5, [r0]               @ timer 0, out of line
    adds r6, r6, r5
    mov r3, r8
    adds r3, r3, r6
    mov r8, r3
    adds r2, r2, r3
    lsls r3, r7, #30
    beq 2f
    adds r4, r4, r2
    bl thumb_side
2:  cmp r7, #0x40
    blt thumb_tail
    .global thumb_next
    .type thumb_next, %function
    .thumb_func
thumb_next:
    eors r6, r4
    subs r7, #1
    bne 1b
    ldr r0, =IO + 0x208
    str r7, [r0]                @ IME off
    adds r0, r1, r2
    mov r3, r8
    eors r0, r3
    adds r0, r0, r4
    eors r0, r5
    adds r0, r0, r6
    pop {r3}
    mov r8, r3
    pop {r4-r7}
    pop {r1}
    bx r1
    .pool
    .size regs_thumb, . - regs_thumb

    .align 2
    .global thumb_side
    .type thumb_side, %function
    .thumb_func
thumb_side:
    eors r5, r4
    adds r6, r6, r5
    bx lr
    .size thumb_side, . - thumb_side

    .align 2
    .global thumb_tail
    .type thumb_tail, %function
    .thumb_func
thumb_tail:
    eors r1, r7
    adds r5, r5, r1
    b thumb_next
    .size thumb_tail, . - thumb_tail

    .bss
    .align 2
    .global regs_irq_hits
regs_irq_hits: .word 0
regs_idle: .word 0
regs_buf: .space 16
