@ The test image of the overlay tests: one small Thumb and one small ARM
@ function at fixed addresses, each with loads, stores, flags and a return.
@ Loaded at 0x08000000; the header is not needed.
    .syntax unified
    .text

    .arm
    .org 0x000
    bx lr

    .thumb
    .org 0x100
thumb_fn:
    ldr r1, =0x03000100
    adds r0, r0, #3
    str r0, [r1]
    ldrh r2, [r1, #2]
    lsls r3, r0, #4
    strb r3, [r1, #5]
    subs r4, r2, r0
    bx lr
    .pool

    .arm
    .org 0x200
arm_fn:
    ldr r1, =0x02000010
    add r0, r0, r0, lsl #2
    str r0, [r1]
    ldr r2, [r1]
    mul r3, r2, r0
    stmia r1!, {r2, r3}
    movs r4, r3, lsr #1
    bx lr
    .pool
