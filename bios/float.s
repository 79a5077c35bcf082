@ Single-precision arithmetic for the affine calls, rounding to nearest even
@ like the host's float. Only normal numbers and zero occur there (no
@ infinities, NaNs or denormals), so only those are handled.
@ Arguments in r0, r1; result in r0; clobbers r1-r3, r12.
    .include "macros.inc"
    .text

@ r0 = the s32 in r0 as a float.
    arm_func f_from_int
    ands r12, r0, #0x80000000       @ sign
    rsbne r0, r0, #0
    cmp r0, #0
    bxeq lr
    mov r3, #158                    @ exponent of bit 31
1:  tst r0, #0x80000000
    moveq r0, r0, lsl #1
    subeq r3, r3, #1
    beq 1b
    and r2, r0, #0xFF               @ the bits below the mantissa
    mov r0, r0, lsr #8
    b f_round_pack

@ Packs sign r12, exponent r3 and the 24-bit mantissa r0 (bit 23 set), rounding
@ with r2 = the 8 bits below it (bit 7 = half, lower bits nonzero = above half).
    arm_func f_round_pack
    cmp r2, #0x80
    bhi 1f
    bne 2f
    tst r0, #1
    beq 2f
1:  add r0, r0, #1
    cmp r0, #0x01000000
    moveq r0, r0, lsr #1
    addeq r3, r3, #1
2:  bic r0, r0, #0x00800000
    orr r0, r0, r3, lsl #23
    orr r0, r0, r12
    bx lr

@ r0 = r0 * r1.
    arm_func f_mul
    stmfd sp!, {r4, r5, lr}
    eor r12, r0, r1
    and r12, r12, #0x80000000
    mov r2, r0, lsr #23
    ands r2, r2, #0xFF
    movne r3, r1, lsr #23
    andsne r3, r3, #0xFF
    moveq r0, r12                   @ a zero factor
    beq 9f
    add r3, r2, r3
    sub r3, r3, #127
    bic r0, r0, #0xFF000000
    orr r0, r0, #0x00800000
    bic r1, r1, #0xFF000000
    orr r1, r1, #0x00800000
    umull r4, r5, r0, r1            @ 2^46 <= product < 2^48
    tst r5, #0x8000
    addne r3, r3, #1
    movne r0, r4, lsr #24           @ product >> 24: mantissa
    orrne r0, r0, r5, lsl #8
    movne r2, r4, lsr #16           @ 8 rounding bits, the rest sticky
    andne r2, r2, #0xFF
    movne r4, r4, lsl #16
    moveq r0, r4, lsr #23           @ product >> 23
    orreq r0, r0, r5, lsl #9
    moveq r2, r4, lsr #15
    andeq r2, r2, #0xFF
    moveq r4, r4, lsl #17
    cmp r4, #0
    orrne r2, r2, #1
    bl f_round_pack
9:  ldmfd sp!, {r4, r5, lr}
    bx lr

@ r0 = r0 + r1.
    arm_func f_add
    movs r2, r1, lsl #1
    bxeq lr                         @ b is zero
    movs r3, r0, lsl #1
    moveq r0, r1                    @ a is zero
    bxeq lr
    stmfd sp!, {r4-r6, lr}
    cmp r3, r2                      @ order by magnitude: |a| >= |b|
    movlo r3, r0
    movlo r0, r1
    movlo r1, r3
    and r12, r0, #0x80000000        @ the result's sign
    eor r6, r0, r1                  @ bit 31: signs differ
    mov r4, r0, lsr #23
    and r4, r4, #0xFF               @ exponent of a
    mov r5, r1, lsr #23
    and r5, r5, #0xFF
    sub r5, r4, r5                  @ exponent difference
    mov r0, r0, lsl #8              @ mantissas at bits 30-7
    orr r0, r0, #0x80000000
    mov r0, r0, lsr #1
    mov r1, r1, lsl #8
    orr r1, r1, #0x80000000
    mov r1, r1, lsr #1
    cmp r5, #31
    movhs r1, #1                    @ only a sticky bit of b is left
    bhs 1f
    rsb r2, r5, #32
    movs r3, r1, lsl r2             @ the bits shifted out (none for a shift of 0)
    mov r1, r1, lsr r5
    cmpne r5, #0
    orrne r1, r1, #1
1:  cmp r6, #0
    sublt r0, r0, r1
    addge r0, r0, r1
    cmp r0, #0
    beq 8f                          @ exact cancellation: +0
    tst r0, #0x80000000
    beq 2f
    and r2, r0, #1                  @ carry out: one place right, keeping the sticky bit
    orr r0, r2, r0, lsr #1
    add r4, r4, #1
2:  tst r0, #0x40000000
    moveq r0, r0, lsl #1
    subeq r4, r4, #1
    beq 2b
    and r2, r0, #0x7F
    mov r2, r2, lsl #1              @ rounding bits as f_round_pack expects them
    mov r0, r0, lsr #7
    mov r3, r4
    bl f_round_pack
    ldmfd sp!, {r4-r6, lr}
    bx lr
8:  mov r0, #0
    ldmfd sp!, {r4-r6, lr}
    bx lr

@ r0 = the float r0 rounded toward zero to an s32.
    arm_func f_to_int
    mov r2, r0, lsr #23
    and r2, r2, #0xFF
    subs r2, r2, #127
    movlt r0, #0
    bxlt lr
    and r12, r0, #0x80000000
    bic r0, r0, #0xFF000000
    orr r0, r0, #0x00800000
    subs r2, r2, #23
    movge r0, r0, lsl r2
    rsblt r2, r2, #0
    movlt r0, r0, lsr r2
    cmp r12, #0
    rsbne r0, r0, #0
    bx lr

@ r0 = r0 * 2^(r1) for a small signed r1 (zero stays zero).
    arm_func f_scale
    mov r2, r0, lsl #1
    movs r2, r2, lsr #24            @ the exponent: zero stays zero
    addne r0, r0, r1, lsl #23
    bx lr

@ r0 = the float r0 times 256, rounded toward zero to an s32.
    arm_func f_times256_to_int
    stmfd sp!, {lr}
    mov r1, #8
    bl f_scale
    bl f_to_int
    ldmfd sp!, {lr}
    bx lr
