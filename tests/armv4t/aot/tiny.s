@ A tiny cartridge image for the translated-function tests: each function
@ shows one rule of the translated form (see tiny_rom_test.cpp). Loaded at
@ 0x08000000; the header is not needed.
    .syntax unified
    .text

    .arm
    .org 0x000
rom_entry:
    bx lr

    .thumb
    .org 0x100
caller:                     @ a call whose callee returns natively
    push {lr}
    bl native_callee
    movs r1, #1
    pop {r0}
    bx r0

    .org 0x140
native_callee:
    movs r2, #2
    bx lr

    .org 0x180
unwound_caller:             @ a call whose callee never comes back to it
    push {lr}
    bl diverting_callee
    movs r1, #1
    pop {r0}
    bx r0

    .org 0x1C0
diverting_callee:           @ jumps on with the host's return address in LR
    ldr r3, =elsewhere + 1
    mov lr, r6
    bx r3
    .pool

    .org 0x200
elsewhere:
    movs r5, #5
    bx lr

    .org 0x450
tfunc_example:              @ POP {R7}, POP {R0}, BX R0
    pop {r7}
    pop {r0}
    bx r0

    .org 0x500
countdown:                  @ r0 rounds of a backward branch
1:  subs r0, #1
    bne 1b
    bx lr

    .org 0x600
bl_loop:                    @ r4 calls of a leaf, then a return
    push {lr}
1:  bl leaf
    subs r4, #1
    bne 1b
    pop {r0}
    bx r0

    .org 0x640
leaf:
    bx lr

    .org 0x700
