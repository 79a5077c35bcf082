@ Loops whose flags outlive an access that leaves plain RAM (an IO read in
@ the middle of a straight line), whose conditions read flags set before that
@ access, and a join where a condition reads flags that two paths set. Each
@ kernel takes a count in r0 and an IO address in r1 and answers a checksum
@ (the ARM ones with the final N, Z, C, V in its top bits).
    .syntax unified

    .macro flags_to_r0
    mrs r3, cpsr
    and r3, r3, #0xF0000000
    bic r0, r0, #0xF0000000
    orr r0, r0, r3
    .endm

    .macro arm_loop name
    .arm
    .align 2
    .global \name
    .type \name, %function
\name:
    push {r4-r7, lr}
    mov r2, #0
    ldr r3, =0x7FFFFFF0
    mov r6, #0
1:  subs r3, r3, r0, lsl #27    @ every flag moves as r0 counts down
    ldrh r4, [r1]               @ out of line
    addcs r2, r2, #1
    addvs r2, r2, #2
    addmi r2, r2, #4
    addeq r2, r2, #8
    str r2, [sp, #-4]           @ plain RAM, inline
    eor r2, r2, r4, lsl #3
    adcs r5, r2, r3             @ reads C, sets all
    addhi r2, r2, r5
    ldrh r4, [r1]
    addge r6, r6, #1
    addlt r6, r6, #3
    rscs r7, r6, r2, ror #7
    sbcgt r6, r6, r7
    subs r0, r0, #1
    bne 1b
    add r0, r2, r6
    flags_to_r0
    pop {r4-r7, lr}
    bx lr
    .pool
    .size \name, . - \name
    .endm

    .text
    arm_loop flag_loop_rom

    .section .iwram, "ax", %progbits
    arm_loop flag_loop_iwram

    .text
@ Thumb: shifts set C before the IO read, a branch after it reads it; the
@ join at 2: is reached with flags from either path.
    .thumb
    .align 2
    .global flag_loop_thumb
    .type flag_loop_thumb, %function
    .thumb_func
flag_loop_thumb:
    push {r4-r7, lr}
    movs r2, #0
    ldr r3, =0x2545F491
    movs r6, #0
1:  lsls r5, r3, #13            @ C from bit 19
    eors r3, r5
    ldrh r4, [r1]               @ out of line
    lsrs r5, r3, #17            @ C from bit 16, after the read
    bcs 3f
    adcs r2, r4                 @ C is clear here
    eors r3, r5
    cmp r2, r3
    bhi 2f
    movs r7, r2                 @ Z and N of their own, C kept
    b 2f
3:  lsls r5, r3, #5
    eors r3, r5
    ldrh r4, [r1]
    cmp r4, r0
2:  bne 4f                      @ flags from three setters
    adds r6, #1
4:  sbcs r6, r2
    bvc 5f
    adds r6, #7
5:  subs r0, #1
    bne 1b
    adds r0, r2, r6
    eors r0, r3
    pop {r4-r7}
    pop {r1}
    bx r1
    .pool
    .size flag_loop_thumb, . - flag_loop_thumb
