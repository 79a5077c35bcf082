@ Code that stores over the two instructions after its store. The CPU has
@ fetched both already, so the old ones run: each routine answers what its
@ old instructions add up to. ARM: r0 and r1 are stored over them; Thumb:
@ the two halves of r0.
    .syntax unified

    .macro smc_arm name
    .arm
    .align 2
    .global \name
    .type \name, %function
\name:
    add r2, pc, #0          @ r2: the instruction after the store
    stmia r2, {r0, r1}      @ over the next two
    mov r0, #1              @ runs as fetched: 1
    add r0, r0, #0x10       @ and + 0x10
    add r0, r0, #0x100      @ fetched after the store: as stored
    bx lr
    .size \name, . - \name
    .endm

    .macro smc_thumb name
    .thumb
    .align 2
    .global \name
    .type \name, %function
    .thumb_func
\name:
    mov r2, pc              @ r2: the halfword after the store
    str r0, [r2]            @ over the next two
    movs r0, #1             @ runs as fetched: 1
    adds r0, #0x10          @ and + 0x10
    adds r0, #0x80          @ fetched after the store: as stored
    bx lr
    .size \name, . - \name
    .endm

@ Copied to IWRAM by the start-up code.
    .section .iwram, "ax", %progbits
    smc_arm smc_arm_iwram
    smc_thumb smc_thumb_iwram

@ Stores r0 over the instruction after its two fetched ones, which then
@ runs as stored: 1 + the stored instruction's add.
    .arm
    .align 2
    .global rewrite_ahead_iwram
    .type rewrite_ahead_iwram, %function
rewrite_ahead_iwram:
    add r2, pc, #8          @ r2: three instructions after the store
    str r0, [r2]
    mov r1, #0              @ fetched before the store
    add r1, r1, #1          @ fetched before the store
    add r1, r1, #0x10       @ fetched after it: as stored
    mov r0, r1
    bx lr
    .size rewrite_ahead_iwram, . - rewrite_ahead_iwram

@ 1, until main.c stores another first instruction over it.
    .arm
    .align 2
    .global rewritten_iwram
    .type rewritten_iwram, %function
rewritten_iwram:
    mov r0, #1
    bx lr
    .size rewritten_iwram, . - rewritten_iwram

@ rewritten_iwram from IWRAM code, by a call and by a branch: code in RAM
@ may enter a function it names directly, so a rewrite must reach these too.
    .arm
    .align 2
    .global call_rewritten_iwram
    .type call_rewritten_iwram, %function
call_rewritten_iwram:
    push {r4, lr}
    bl rewritten_iwram
    add r0, r0, #0x100
    pop {r4, lr}
    bx lr
    .size call_rewritten_iwram, . - call_rewritten_iwram

    .arm
    .align 2
    .global jump_rewritten_iwram
    .type jump_rewritten_iwram, %function
jump_rewritten_iwram:
    b rewritten_iwram
    .size jump_rewritten_iwram, . - jump_rewritten_iwram

@ Copied to video memory by main.c.
    .section .vram, "ax", %progbits
    smc_arm smc_arm_vram
    smc_thumb smc_thumb_vram
