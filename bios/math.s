@ Arithmetic calls: division, square root, arctangents and the MIDI key to
@ frequency conversion.
    .include "macros.inc"
    .text

@ SWI 0x07: r0 = denominator, r1 = numerator; otherwise as SWI 0x06.
    arm_func swi_div_arm
    eor r0, r0, r1
    eor r1, r0, r1
    eor r0, r0, r1
    @ falls through

@ SWI 0x06: r0 / r1 signed. Results r0 = quotient (toward zero), r1 = remainder
@ (sign of the numerator), r3 = |quotient|. Division by zero answers 1 (or -1
@ for a negative numerator) with the numerator as remainder and r3 = 1.
    arm_func swi_div
    cmp r1, #0
    bne 1f
    mov r1, r0
    mov r3, #1
    cmp r1, #0
    mvnlt r0, #0
    movge r0, #1
    bx lr
1:  stmfd sp!, {r2, r4, lr}
    mov r4, r0                      @ numerator, for the remainder's sign
    eor r11, r0, r1                 @ bit 31: the quotient's sign
    cmp r0, #0
    rsblt r0, r0, #0
    cmp r1, #0
    rsblt r1, r1, #0
    bl udiv
    cmp r11, #0
    rsblt r1, r3, #0
    movge r1, r3
    cmp r4, #0
    rsblt r0, r0, #0
    mov r4, r0                      @ swap: r0 = quotient, r1 = remainder
    mov r0, r1
    mov r1, r4
    ldmfd sp!, {r2, r4, lr}
    bx lr

@ Unsigned r0 / r1 (r1 nonzero): r3 = quotient, r0 = remainder. Clobbers r1, r2.
    arm_func udiv
    mov r3, #0
    mov r2, #1
1:  cmp r1, r0
    bhs 2f
    tst r1, #0x80000000
    bne 2f
    mov r1, r1, lsl #1
    mov r2, r2, lsl #1
    b 1b
2:  cmp r0, r1
    subhs r0, r0, r1
    orrhs r3, r3, r2
    movs r2, r2, lsr #1
    mov r1, r1, lsr #1
    bne 2b
    bx lr

@ Signed r0 / r1 toward zero into r0 (r1 nonzero). Clobbers r1-r3, r12.
    arm_func sdiv
    mov r12, lr
    eor lr, r0, r1
    cmp r0, #0
    rsblt r0, r0, #0
    cmp r1, #0
    rsblt r1, r1, #0
    stmfd sp!, {lr}
    bl udiv
    ldmfd sp!, {lr}
    cmp lr, #0
    rsblt r0, r3, #0
    movge r0, r3
    bx r12

@ SWI 0x08: r0 = floor(sqrt(r0)), r0 unsigned.
    arm_func swi_sqrt
    stmfd sp!, {r1, r2}
    mov r1, #0
    mov r2, #0x40000000
1:  cmp r2, r0
    movhi r2, r2, lsr #2
    bhi 1b
2:  cmp r2, #0
    beq 3f
    add r12, r1, r2
    cmp r0, r12
    subhs r0, r0, r12
    movhs r1, r1, lsr #1
    addhs r1, r1, r2
    movlo r1, r1, lsr #1
    mov r2, r2, lsr #2
    b 2b
3:  mov r0, r1
    ldmfd sp!, {r1, r2}
    bx lr

@ Arctangent of r0 (1.14 fixed point) by a polynomial in -a^2:
@ r0 = (a * r) >> 16 (logical), r1 = -(a^2 >> 14) (0 for tiny a), r3 = r.
@ Clobbers r2, r11, r12.
    arm_func atan_core
    mul r1, r0, r0
    cmp r1, #255
    bgt 1f
    mov r1, #0
    ldr r3, =0xA2F9
    b 3f
1:  mov r1, r1, asr #14
    rsb r1, r1, #0
    mov r3, #0xA9
    adr r2, atan_coefficients
2:  ldr r11, [r2], #4
    cmp r11, #0
    beq 3f
    mul r12, r1, r3
    add r3, r11, r12, asr #14
    b 2b
3:  mul r12, r0, r3
    mov r0, r12, lsr #16
    bx lr

    data_table atan_coefficients
    .word 0x390, 0x91C, 0xFB6, 0x16AA, 0x2081, 0x3651, 0xA2F9, 0
    data_table_end atan_coefficients

@ SWI 0x09: r0 = arctan(r0), sign-extended from 16 bits; r1 and r3 as above.
    arm_func swi_arctan
    stmfd sp!, {r2, lr}
    bl atan_core
    mov r0, r0, lsl #16
    mov r0, r0, asr #16
    ldmfd sp!, {r2, lr}
    bx lr

@ SWI 0x0A: r0 = angle of the point (x = r0, y = r1), 0-0xFFFF for a full turn;
@ r1 = y on the axes, else the arctangent's r1; r3 = 0x170.
    arm_func swi_arctan2
    stmfd sp!, {r2, r4, r5, lr}
    mov r4, r0
    mov r5, r1
    cmp r5, #0
    bne 1f
    cmp r4, #0
    movlt r0, #0x8000
    movge r0, #0
    b 9f
1:  cmp r4, #0
    bne 2f
    cmp r5, #0
    movlt r0, #0xC000
    movge r0, #0x4000
    b 9f
2:  bgt 3f                          @ x > 0
    cmp r5, #0
    blt 4f
    rsb r12, r4, #0                 @ x < 0, y > 0: steep when -x < y
    cmp r12, r5
    bge 6f
    b 7f
4:  cmp r4, r5                      @ x < 0, y < 0: shallow when x < y
    blt 6f
    b 7f
3:  cmp r5, #0
    blt 5f
    cmp r4, r5                      @ x > 0, y > 0: shallow when x >= y
    bge 6f
    b 7f
5:  rsb r12, r5, #0                 @ x > 0, y < 0: shallow when x >= -y
    cmp r4, r12
    bge 6f
    b 7f
6:  mov r0, r5, lsl #14             @ shallow: arctan(y / x), half a turn more for x < 0
    mov r1, r4
    bl sdiv
    bl atan_core
    cmp r4, #0
    addlt r0, r0, #0x8000
    b 8f
7:  mov r0, r4, lsl #14             @ steep: a quarter (or three) minus arctan(x / y)
    mov r1, r5
    bl sdiv
    bl atan_core
    cmp r5, #0
    rsbgt r0, r0, #0x4000
    rsble r0, r0, #0xC000
8:  mov r0, r0, lsl #16
    mov r0, r0, lsr #16
    mov r5, r1
9:  mov r1, r5
    mov r3, #0x170
    ldmfd sp!, {r2, r4, r5, lr}
    bx lr

@ SWI 0x1F: r0 = frequency for MIDI key r1 with fine adjustment r2 (1/256 key)
@ of the sample whose header r0 points at (its rate at offset 4), in single
@ precision step by step: rate / 2^((180 - key - fine / 256) / 12), the power
@ correctly rounded, the quotient truncated (all ones from 2^63 on).
    arm_func swi_midi_key_2_freq
    stmfd sp!, {r1-r7, lr}
    ldr r4, [r0, #4]
    mov r5, r1
    mov r6, r2
    mov r0, r5
    bl f_from_u32
    eor r1, r0, #0x80000000
    ldr r0, =0x43340000             @ 180.0
    bl f_add
    mov r7, r0                      @ 180 - key
    mov r0, r6
    bl f_from_u32
    mvn r1, #7                      @ fine / 256
    bl f_scale
    eor r1, r0, #0x80000000
    mov r0, r7
    bl f_add
    ldr r1, =0x41400000             @ 12.0
    bl f_div
    bl f_exp2
    mov r7, r0
    mov r0, r4
    bl f_from_u32
    movs r1, r7
    bne 1f
    cmp r0, #0                      @ the power underflowed: rate / 0
    mvnne r0, #0
    b 9f
1:  bl f_div
    bl f_to_field
9:  ldmfd sp!, {r1-r7, lr}
    bx lr
    .ltorg
