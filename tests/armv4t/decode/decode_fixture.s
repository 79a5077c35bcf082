@ One instruction of every ARM and Thumb format, linked at 0x08000000 and
@ read back by decode_fixture_test.cpp, which lists the expected decode of
@ each line in this order.
    .syntax unified
    .text
    .arm
    .global arm_start
arm_start:
    bx      lr
    b       arm_start
    bl      arm_start
    swi     0x123456
    ldmia   sp!, {r4, pc}
    stmdb   sp!, {r0, lr}
    ldr     r0, [r1, #4]!
    strb    r2, [r3], -r4, lsl #3
    mul     r1, r2, r3
    mlas    r1, r2, r3, r4
    umull   r0, r1, r2, r3
    smlal   r4, r5, r6, r7
    swp     r0, r1, [r2]
    swpb    r0, r1, [r2]
    ldrh    r0, [r1, #0x34]
    strh    r0, [r1], -r2
    ldrsb   r0, [r1, #-1]
    ldrsh   r0, [r1, r2]!
    mrs     r0, spsr
    msr     cpsr_fc, r0
    msr     cpsr_f, #0xf0000000
    addseq  r0, r1, #1
    mov     r0, r1, ror #3
    orr     r0, r1, r2, asr r3
    .word   0xe7f000f0
    .thumb
thumb_start:
    lsls    r0, r1, #3
    adds    r0, r1, r2
    subs    r0, r1, #7
    movs    r0, #0xff
    muls    r0, r1
    add     r8, r9
    bx      lr
    ldr     r0, [pc, #8]
    ldrb    r0, [r1, r2]
    ldrsh   r0, [r1, r2]
    str     r0, [r1, #4]
    strh    r0, [r1, #2]
    ldr     r0, [sp, #8]
    add     r0, sp, #16
    sub     sp, #8
    pop     {r4, pc}
    stmia   r0!, {r1, r2}
    beq     thumb_start
    swi     7
    b       thumb_start
    bl      thumb_start
    .hword  0xe800
