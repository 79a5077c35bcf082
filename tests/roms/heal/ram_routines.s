@ Code the translation leaves out, beside the C of main.c.
    .syntax unified
    .text
    .arm
    .align 2
    .global heal_miss_arm_bx
    .type heal_miss_arm_bx, %function
@ r0 + r1 * 4, plus 0x80 when r0 is odd: conditional execution and a
@ shifted operand, which Thumb has not.
heal_miss_arm_bx:
    tst r0, #1
    add r0, r0, r1, lsl #2
    addne r0, r0, #0x80
    bx lr
    .size heal_miss_arm_bx, . - heal_miss_arm_bx

@ Plain data to the translator (no function symbols): main.c copies them to
@ IWRAM. A: x * 9 + 1; B: (x ^ 0xFF) - 3. Both three words.
    .section .rodata
    .align 2
    .global ram_routine_a, ram_routine_b, ram_routine_words
ram_routine_a:
    add r0, r0, r0, lsl #3
    add r0, r0, #1
    bx lr
ram_routine_b:
    eor r0, r0, #0xFF
    sub r0, r0, #3
    bx lr
ram_routine_words:
    .word 3
