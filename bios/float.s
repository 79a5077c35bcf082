@ Single-precision arithmetic for the affine calls and the MIDI key frequency,
@ rounding to nearest even like the host's float. Only normal numbers and zero
@ occur there (no infinities or NaNs; denormals only where a routine says so).
@ Arguments in r0, r1; result in r0; clobbers r1-r3, r12.
    .include "macros.inc"
    .text

@ r0 = the u32 in r0 as a float.
    arm_func f_from_u32
    mov r12, #0
    b 0f

@ r0 = the s32 in r0 as a float.
    arm_func f_from_int
    ands r12, r0, #0x80000000       @ sign
    rsbne r0, r0, #0
0:  cmp r0, #0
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

@ r0 = r0 / r1, r1 nonzero; either may be denormal. A quotient past the
@ largest float is infinity; one below the smallest normal does not occur here.
    arm_func f_div
    stmfd sp!, {r4, r5, lr}
    eor r12, r0, r1
    and r12, r12, #0x80000000       @ the quotient's sign
    movs r2, r0, lsl #1
    moveq r0, r12                   @ zero dividend
    beq 9f
    bl f_unpack                     @ r0 = mantissa (bit 23 set), r2 = exponent
    mov r4, r0
    mov r5, r2
    mov r0, r1
    bl f_unpack
    sub r3, r5, r2
    add r3, r3, #127                @ biased exponent if the dividend's mantissa is the larger
    mov r1, r0
    mov r2, #0                      @ 27 quotient bits of r4 / r1, first the integer bit
    mov r5, #27
1:  cmp r4, r1
    subhs r4, r4, r1
    adc r2, r2, r2
    mov r4, r4, lsl #1
    subs r5, r5, #1
    bne 1b
    tst r2, #0x04000000
    andne r0, r2, #7                @ quotient in [1, 2): three bits below the mantissa
    movne r0, r0, lsl #5
    movne r2, r2, lsr #3
    andeq r0, r2, #3                @ in [1/2, 1): two bits below
    moveq r0, r0, lsl #6
    moveq r2, r2, lsr #2
    subeq r3, r3, #1
    cmp r4, #0
    orrne r0, r0, #1                @ a remainder is above the half
    cmp r3, #255
    orrge r0, r12, #0x7F000000
    orrge r0, r0, #0x00800000
    bge 9f
    mov r1, r2
    mov r2, r0
    mov r0, r1
    bl f_round_pack
9:  ldmfd sp!, {r4, r5, lr}
    bx lr

@ Mantissa (bit 23 set) in r0 and exponent in r2 of the nonzero float in r0,
@ denormals normalised (their exponent then drops below 1).
    arm_func f_unpack
    mov r2, r0, lsl #1
    mov r2, r2, lsr #24
    bic r0, r0, #0xFF000000
    bic r0, r0, #0x00800000
    cmp r2, #0
    orrne r0, r0, #0x00800000
    bxne lr
    mov r2, #1
1:  tst r0, #0x00800000
    moveq r0, r0, lsl #1
    subeq r2, r2, #1
    beq 1b
    bx lr

@ r0 = 2^r0 correctly rounded, denormal results included. The argument is a
@ multiple of 2^-40 with |r0| < 256: integer part k and fraction f in 40 bits,
@ 2^f as the product of 2^(2^-i) for the bits of f, in 2.62 fixed point.
@ Clobbers r1-r3, r12.
    arm_func f_exp2
    movs r1, r0, lsl #1
    moveq r0, #0x3F800000           @ 2^0
    bxeq lr
    stmfd sp!, {r4-r11, lr}
    mov r2, r1, lsr #24             @ biased exponent
    cmp r2, #135                    @ |r0| >= 256
    blo 1f
    tst r0, #0x80000000
    movne r0, #0
    moveq r0, #0x7F000000
    orreq r0, r0, #0x00800000
    b 9f
1:  mov r3, r0, lsl #8
    orr r3, r3, #0x80000000         @ mantissa << 8
    subs r2, r2, #118               @ r0 * 2^40 = (mantissa << 8) << (exponent - 118)
    rsblt r2, r2, #0
    movlt r8, r3, lsr r2            @ (bits below 2^-40 do not occur)
    movlt r9, #0
    blt 2f
    mov r8, r3, lsl r2
    rsb r2, r2, #32
    mov r9, r3, lsr r2              @ a shift of 32 gives 0
2:  tst r0, #0x80000000
    beq 3f
    rsbs r8, r8, #0
    rsc r9, r9, #0
3:  mov r12, r9, asr #8             @ k = floor(r0)
    cmn r12, #150
    movlt r0, #0                    @ below half the smallest denormal
    blt 9f
    mov r9, r9, lsl #24             @ f: 40 bits from the top of r9 into r8
    orr r9, r9, r8, lsr #8
    mov r8, r8, lsl #24
    mov r1, #0x40000000             @ R = 1.0 in r1:r0
    mov r0, #0
    ldr r10, =exp2_steps_q62
    add r11, r10, #40 * 8
4:  adds r8, r8, r8
    adcs r9, r9, r9                 @ carry = the next bit of f
    bcc 5f
    ldmia r10, {r2, r3}             @ R = R * 2^(2^-i) >> 62
    umull r6, r4, r0, r2
    mov r5, #0
    umlal r4, r5, r1, r2
    mov r6, #0
    umlal r4, r6, r0, r3
    mov r7, #0
    adds r5, r5, r6
    adc r7, r7, #0
    umlal r5, r7, r1, r3
    mov r1, r7, lsl #2
    orr r1, r1, r5, lsr #30
    mov r0, r5, lsl #2
    orr r0, r0, r4, lsr #30
5:  add r10, r10, #8
    cmp r10, r11
    bne 4b
    cmn r12, #126                   @ normal: keep 24 bits of R, else fewer
    movge r2, #7                    @ bits dropped from the high word
    mvnlt r2, r12
    sublt r2, r2, #118              @ -119 - k
    mov r3, r1, lsr r2              @ mantissa
    sub r4, r1, r3, lsl r2          @ what is dropped from the high word
    mov r5, #1
    mov r5, r5, lsl r2
    mov r5, r5, lsr #1              @ half
    cmp r4, r5
    bhi 6f
    bne 7f
    cmp r0, #0
    bne 6f
    tst r3, #1
    beq 7f
6:  add r3, r3, #1
7:  cmn r12, #126
    addge r12, r12, #126
    addge r3, r3, r12, lsl #23      @ a carry out of the mantissa moves the exponent on
    mov r0, r3
9:  ldmfd sp!, {r4-r11, lr}
    bx lr

@ r0 = the low 32 bits of the float r0 (not negative, may be infinity)
@ truncated to a 64-bit integer; 2^63 and above saturate to all ones.
    arm_func f_to_field
    mov r1, r0, lsl #1
    mov r1, r1, lsr #24
    subs r1, r1, #127
    movlt r0, #0
    bxlt lr
    cmp r1, #63
    mvnge r0, #0
    bxge lr
    bic r0, r0, #0xFF000000
    orr r0, r0, #0x00800000
    subs r1, r1, #23
    rsblt r1, r1, #0
    movlt r0, r0, lsr r1
    bxlt lr
    cmp r1, #32
    movge r0, #0
    movlt r0, r0, lsl r1
    bx lr
    .ltorg
