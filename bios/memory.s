@ Block copies and fills, bit unpacking and Huffman decoding.
    .include "macros.inc"
    .text

@ SWI 0x0B: r0 = source, r1 = destination, r2 = count (bits 0-20) | fill
@ (bit 24) | 32-bit units (bit 26, else 16-bit). A fill reads the source
@ unit again for every unit written. Both addresses are aligned to the unit
@ first, as the console's BIOS does.
    arm_func swi_cpu_set
    mov r12, r2
    b cpu_set_common

@ SWI 0x0C: as SWI 0x0B, always in 32-bit units.
    arm_func swi_cpu_fast_set
    orr r12, r2, #0x04000000
    @ falls through

    arm_func cpu_set_common
    stmfd sp!, {r0, r1, r3, r4}
    mov r3, r12, lsl #11
    movs r3, r3, lsr #11
    beq 9f
    tst r12, #0x04000000
    bne 3f
    bic r0, r0, #1
    bic r1, r1, #1
    tst r12, #0x01000000
    bne 2f
1:  ldrh r4, [r0], #2
    strh r4, [r1], #2
    subs r3, r3, #1
    bne 1b
    b 9f
2:  ldrh r4, [r0]
    strh r4, [r1], #2
    subs r3, r3, #1
    bne 2b
    b 9f
3:  bic r0, r0, #3
    bic r1, r1, #3
    tst r12, #0x01000000
    bne 5f
4:  ldr r4, [r0], #4
    str r4, [r1], #4
    subs r3, r3, #1
    bne 4b
    b 9f
5:  ldr r4, [r0]
    str r4, [r1], #4
    subs r3, r3, #1
    bne 5b
9:  ldmfd sp!, {r0, r1, r3, r4}
    bx lr

@ SWI 0x10: r0 = source, r1 = destination, r2 = {u16 source bytes, u8 source
@ unit bits (1, 2, 4, 8), u8 destination unit bits (1-32, powers of two),
@ u32 offset (bit 31: offset zero units too)}. Results r0, r1: the addresses
@ after the last byte read and the last word written. Other widths do nothing.
    arm_func swi_bit_unpack
    stmfd sp!, {r2-r10, lr}
    ldrh r3, [r2]
    ldrb r4, [r2, #2]
    ldrb r5, [r2, #3]
    ldr r6, [r2, #4]
    cmp r4, #0
    beq 9f
    cmp r4, #8
    bhi 9f
    sub r7, r4, #1
    tst r4, r7
    bne 9f
    cmp r5, #0
    beq 9f
    cmp r5, #32
    bhi 9f
    sub r7, r5, #1
    tst r5, r7
    bne 9f
    mov r7, #1
    mov r7, r7, lsl r4
    sub r7, r7, #1                  @ unit mask
    bic r8, r6, #0x80000000         @ offset added to units
    mov r9, #0                      @ word being built
    mov r10, #0                     @ its next bit
1:  subs r3, r3, #1
    bmi 9f
    ldrb r12, [r0], #1
    mov r11, #0
2:  and r2, r7, r12, lsr r11
    cmp r2, #0
    bne 3f
    tst r6, #0x80000000
    beq 4f
3:  add r2, r2, r8
    orr r9, r9, r2, lsl r10
4:  add r10, r10, r5
    cmp r10, #32
    blo 5f
    str r9, [r1], #4
    mov r9, #0
    mov r10, #0
5:  add r11, r11, r4
    cmp r11, #8
    blo 2b
    b 1b
9:  ldmfd sp!, {r2-r10, lr}
    bx lr

@ SWI 0x13: Huffman stream at r0 (aligned down to 4) into words at r1. Data
@ units of 2, 4 or 8 bits; other widths do nothing. Results r0 = the address
@ after the last stream word read, r1 = after the last word written.
    arm_func swi_huff_uncomp
    stmfd sp!, {r2-r10, lr}
    bic r2, r0, #3
    ldr r3, [r2]
    and r4, r3, #0xF
    cmp r4, #0
    moveq r4, #8
    cmp r4, #2
    cmpne r4, #4
    cmpne r4, #8
    bne 9f
    mov r3, r3, lsr #8              @ bytes still to write
    ldrb r5, [r2, #4]
    add r6, r2, #5                  @ root node
    add r7, r2, r5, lsl #1
    add r7, r7, #6                  @ bit stream
    mov r8, #0                      @ word being built
    mov r9, #0                      @ its next bit
    mov r10, r6
    cmp r3, #0
    ble 8f
1:  ldrb r11, [r7, #3]              @ by bytes: a tree of even size leaves the stream unaligned
    ldrb r0, [r7, #2]
    orr r11, r0, r11, lsl #8
    ldrb r0, [r7, #1]
    orr r11, r0, r11, lsl #8
    ldrb r0, [r7], #4
    orr r11, r0, r11, lsl #8
    mov r5, #32
2:  ldrb r2, [r10]
    bic lr, r10, #1
    and r0, r2, #0x3F
    add lr, lr, r0, lsl #1
    add lr, lr, #2                  @ child for a 0 bit
    movs r11, r11, lsl #1
    addcs lr, lr, #1                @ child for a 1 bit
    movcc r0, #0x80
    movcs r0, #0x40
    mov r10, lr
    tst r2, r0
    beq 3f
    ldrb r0, [r10]                  @ a data leaf
    rsb r2, r4, #32
    mov r0, r0, lsl r2
    mov r0, r0, lsr r2
    orr r8, r8, r0, lsl r9
    add r9, r9, r4
    mov r10, r6
    cmp r9, #32
    blo 3f
    str r8, [r1], #4
    mov r8, #0
    mov r9, #0
    subs r3, r3, #4
    ble 8f
3:  subs r5, r5, #1
    bne 2b
    b 1b
8:  mov r0, r7
9:  ldmfd sp!, {r2-r10, lr}
    bx lr
