@ Conditional branches in the middle of straight lines: taken, they leave
@ for another function (which reads the flags and registers set before the
@ branch), go back to an earlier line's head or round a loop whose back edge
@ has more of the line after it; not taken, the line goes on for several
@ instructions. Each kernel takes a count in r0 and answers a checksum.
    .syntax unified

    @ name: the kernel; step: the function it calls on every pass; away: where
    @ step's conditional branch leaves for.
    .macro arm_mid_exits name, step, away
    .arm
    .align 2
    .global \name
    .type \name, %function
\name:
    push {r4-r7, lr}
    mov r4, #0
    ldr r5, =0x9E3779B9
1:  bl \step
    mov r7, #3
2:  add r4, r4, r5, ror #3
    adds r6, r4, r0, lsl #2
    subs r7, r7, #1
    bne 2b                      @ a back edge with more of its line after it
    addcs r4, r4, #1            @ C from the last pass's subs
    eor r5, r5, r4, lsr #3
    add r5, r5, r6
    subs r0, r0, #1
    bne 1b                      @ back to the head of an earlier line
    mov r0, r4
    pop {r4-r7, lr}
    bx lr
    .pool
    .size \name, . - \name

    .align 2
    .global \step
    .type \step, %function
\step:
    eor r6, r4, r5
    adds r4, r4, r6, lsl #1     @ C and V for away
    tst r0, #3                  @ Z alone (C stays)
    beq \away                   @ leaves on a quarter of the passes
    add r4, r4, r6, lsr #3
    eor r6, r6, r4, ror #11
    add r4, r4, r6
    eors r6, r6, r5, lsl #2
    addpl r4, r4, #7
    eor r4, r4, r0, lsl #9
    add r4, r4, r5, ror #17
    bx lr
    .size \step, . - \step

    .align 2
    .global \away
    .type \away, %function
\away:
    addcs r4, r4, #1
    addvs r4, r4, #2
    eor r4, r4, r6
    bx lr
    .size \away, . - \away
    .endm

    .text
    arm_mid_exits mid_rom, mid_step_rom, mid_away_rom

    .section .iwram, "ax", %progbits
    arm_mid_exits mid_iwram, mid_step_iwram, mid_away_iwram

    .text
@ Thumb: the same shape; away sits beside step, in a conditional branch's reach.
    .thumb
    .align 2
    .global mid_thumb
    .type mid_thumb, %function
    .thumb_func
mid_thumb:
    push {r4-r7, lr}
    movs r4, #0
    ldr r5, =0x2545F491
1:  bl mid_step_thumb
    movs r7, #3
2:  adds r4, r5
    lsls r6, r4, #1
    subs r7, #1
    bne 2b                      @ a back edge with more of its line after it
    adcs r4, r0                 @ C from the last pass's subs
    eors r5, r4
    adds r5, r6
    subs r0, #1
    bne 1b                      @ back to the head of an earlier line
    movs r0, r4
    pop {r4-r7}
    pop {r1}
    bx r1
    .pool
    .size mid_thumb, . - mid_thumb

    .align 2
    .global mid_step_thumb
    .type mid_step_thumb, %function
    .thumb_func
mid_step_thumb:
    movs r6, r4
    eors r6, r5
    adds r4, r4, r6             @ C and V for away
    lsls r3, r0, #30            @ Z from the count's low bits
    beq mid_away_thumb          @ leaves on a quarter of the passes
    adds r4, #9
    eors r4, r6
    lsrs r6, r4, #3
    adds r4, r4, r6
    eors r4, r0
    adds r4, r5
    bx lr
    .size mid_step_thumb, . - mid_step_thumb

    .align 2
    .global mid_away_thumb
    .type mid_away_thumb, %function
    .thumb_func
mid_away_thumb:
    bcc 1f
    adds r4, #1
1:  bvc 2f
    adds r4, #2
2:  eors r4, r6
    bx lr
    .size mid_away_thumb, . - mid_away_thumb
