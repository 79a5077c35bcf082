@ Straight lines that end in a transfer out of their function: a call (ARM
@ BL, conditional too, and the Thumb BL pair), a return (BX LR, conditional
@ too), an exchange through another register and a branch into another
@ function, with flags set before each transfer and read after it, on both
@ sides of a call. Each kernel takes a count in r0 and answers a checksum.
    .syntax unified

    @ name: the kernel; leaf, leaf2, other: the functions it leaves for.
    .macro arm_enders name, leaf, leaf2, other, next
    .arm
    .align 2
    .global \name
    .type \name, %function
\name:
    push {r4-r7, lr}
    mov r4, #0
    ldr r5, =0x9E3779B9
1:  add r4, r4, r5, ror #3
    push {r0, r1}
    bl \leaf                    @ the leaf's flags come back
    addcs r4, r4, #1
    addmi r4, r4, #2
    pop {r0, r1}
    tst r0, #1
    blne \leaf2                 @ a call taken every second pass
    cmp r0, #0x40
    blt \other                  @ into another function, which comes back
    .global \next
    .type \next, %function
\next:
    eor r4, r4, r0, lsl #7
    subs r0, r0, #1
    bne 1b
    mov r0, r4
    pop {r4-r7, lr}
    bx lr
    .pool
    .size \name, . - \name

    .align 2
    .global \leaf
    .type \leaf, %function
\leaf:
    eor r6, r4, r5
    adds r4, r4, r6, lsl #1     @ C and N for the caller
    bx lr
    .size \leaf, . - \leaf

    .align 2
    .global \leaf2
    .type \leaf2, %function
\leaf2:
    ands r6, r0, #6
    bxne lr                     @ a return taken on some passes only
    add r4, r4, #3
    bx lr
    .size \leaf2, . - \leaf2

    .align 2
    .global \other
    .type \other, %function
\other:
    eor r4, r4, r0, lsl #5
    adds r5, r5, r4
    b \next
    .size \other, . - \other
    .endm

    .text
    arm_enders enders_rom, leaf_rom, leaf2_rom, other_rom, next_rom

    .section .iwram, "ax", %progbits
    arm_enders enders_iwram, leaf_iwram, leaf2_iwram, other_iwram, next_iwram

    .text
@ Thumb: the BL pair, a branch to a neighbouring function, an exchange to an
@ ARM leaf through r3 and its return to Thumb.
    .thumb
    .align 2
    .global enders_thumb
    .type enders_thumb, %function
    .thumb_func
enders_thumb:
    push {r4-r7, lr}
    movs r4, #0
    ldr r5, =0x2545F491
1:  adds r4, r5
    lsls r6, r0, #30            @ C and N from the count's low bits
    bl thumb_leaf
    bcc 2f
    adds r4, #1
2:  cmp r0, #0x30
    blt thumb_other
    .global thumb_next
    .type thumb_next, %function
    .thumb_func
thumb_next:
    ldr r3, =leaf_rom
    movs r6, r4
    bl call_via_r3              @ to ARM and back
    subs r0, #1
    bne 1b
    movs r0, r4
    pop {r4-r7}
    pop {r1}
    bx r1
    .pool
    .size enders_thumb, . - enders_thumb

    .align 2
    .global thumb_other
    .type thumb_other, %function
    .thumb_func
thumb_other:
    eors r4, r0
    adds r5, r4
    b thumb_next
    .size thumb_other, . - thumb_other

    .align 2
    .global thumb_leaf
    .type thumb_leaf, %function
    .thumb_func
thumb_leaf:
    eors r4, r0
    adds r4, r4, r6
    bx lr
    .size thumb_leaf, . - thumb_leaf

    .align 2
    .global call_via_r3
    .type call_via_r3, %function
    .thumb_func
call_via_r3:
    adds r4, #5
    bx r3
    .size call_via_r3, . - call_via_r3
