@ Reset, memory and register clearing, halting, interrupt waits and the small
@ fixed-answer calls. All calls run in System mode (see vectors.s) and keep
@ every register that is not one of their results.
    .include "macros.inc"
    .text

@ SWI 0x00: restart the game. The byte at 0x03007FFA chooses the entry:
@ 0 the cartridge, anything else EWRAM.
    arm_func swi_soft_reset
    mov r12, #IWRAM_TOP
    ldrb r11, [r12, #-6]
    bl clear_iwram_top
    cmp r11, #0
    bne 1f
    enter_game 0x08000000, soft_reset_jump_cart
1:
    enter_game 0x02000000, soft_reset_jump_ewram

@ SWI 0x01: r0 bit 0 EWRAM, 1 IWRAM (without its top 0x200 bytes), 2 palette,
@ 3 VRAM, 4 OAM, 5 serial registers, 6 sound registers, 7 the other registers.
@ The display is blanked first whatever r0 says.
    arm_func swi_register_ram_reset
    stmfd sp!, {r0-r10, lr}
    mov r12, #IO_BASE
    mov r1, #0x80
    strh r1, [r12]
    bl clear_memory
    ldr r0, [sp]
    mov r12, #IO_BASE
    tst r0, #0x20
    beq 1f
    add r10, r12, #0x120            @ SIODATA, SIOCNT
    add r11, r12, #0x130
    bl io_zero
    add r10, r12, #0x100
    mov r1, #0x8000                 @ RCNT: general-purpose mode
    strh r1, [r10, #0x34]
    mov r1, #0
    strh r1, [r10, #0x40]           @ JOYCNT
    add r10, r12, #0x150            @ JOY_RECV, JOY_TRANS, JOYSTAT
    add r11, r12, #0x15C
    bl io_zero
1:  tst r0, #0x40
    beq 2f
    add r10, r12, #0x60             @ tone, wave and noise channels, SOUNDCNT_L/H
    add r11, r12, #0x84
    bl io_zero
    add r10, r12, #0x90             @ wave RAM, FIFOs
    add r11, r12, #0xA8
    bl io_zero
    mov r1, #0
    strh r1, [r12, #0x84]           @ SOUNDCNT_X: master off
    mov r1, #0x200
    strh r1, [r12, #0x88]           @ SOUNDBIAS: centre level
2:  tst r0, #0x80
    beq 3f
    add r10, r12, #0x04             @ DISPSTAT up to the blend registers
    add r11, r12, #0x58
    bl io_zero
    mov r1, #0x100                  @ identity matrices for BG2 and BG3
    strh r1, [r12, #0x20]
    strh r1, [r12, #0x26]
    strh r1, [r12, #0x30]
    strh r1, [r12, #0x36]
    add r10, r12, #0xB0             @ DMA channels
    add r11, r12, #0xE0
    bl io_zero
    add r10, r12, #0x100            @ timers
    add r11, r12, #0x110
    bl io_zero
    add r10, r12, #0x100
    mov r1, #0
    strh r1, [r10, #0x32]           @ KEYCNT
    add r10, r12, #0x200
    strh r1, [r10]                  @ IE
    strh r1, [r10, #4]              @ WAITCNT
    strh r1, [r10, #8]              @ IME
    mvn r1, #0
    strh r1, [r10, #2]              @ IF: acknowledge everything
3:  ldmfd sp!, {r0-r10, lr}
    bx lr

@ Zeroes the words from r10 up to r11. Clobbers r1, r10.
    arm_func io_zero
    mov r1, #0
1:  cmp r10, r11
    strlo r1, [r10], #4
    blo 1b
    bx lr

@ Clears the memories selected by r0 bits 0-4 without touching any stack.
@ Clobbers r0, r2-r12.
    arm_func clear_memory
    mov r2, #0
    mov r3, #0
    mov r4, #0
    mov r5, #0
    mov r6, #0
    mov r7, #0
    mov r8, #0
    mov r9, #0
    adr r11, clear_ranges
1:  ldmia r11!, {r10, r12}
    cmp r10, #0
    bxeq lr
    movs r0, r0, lsr #1
    bcc 1b
2:  stmia r10!, {r2-r9}
    cmp r10, r12
    blo 2b
    b 1b

    data_table clear_ranges
    .word 0x02000000, 0x02040000    @ EWRAM
    .word 0x03000000, 0x03007E00    @ IWRAM below the BIOS's own area
    .word 0x05000000, 0x05000400    @ palette
    .word 0x06000000, 0x06018000    @ VRAM
    .word 0x07000000, 0x07000400    @ OAM
    .word 0, 0
    data_table_end clear_ranges

@ Clears 0x03007E00-0x03007FFF (stacks, interrupt flags and vector).
@ Clobbers r2-r10, r12.
    arm_func clear_iwram_top
    mov r2, #0
    mov r3, #0
    mov r4, #0
    mov r5, #0
    mov r6, #0
    mov r7, #0
    mov r8, #0
    mov r9, #0
    mov r12, #IWRAM_TOP
    sub r10, r12, #0x200
1:  stmia r10!, {r2-r9}
    cmp r10, r12
    blo 1b
    bx lr

@ SWI 0x02: sleep until an interrupt is requested.
    arm_func swi_halt
    mov r12, #IO_BASE
    mov r11, #0
    strb r11, [r12, #0x301]
    bx lr

@ SWI 0x03: stop until a keypad, serial or cartridge interrupt.
    arm_func swi_stop
    mov r12, #IO_BASE
    mov r11, #0x80
    strb r11, [r12, #0x301]
    bx lr

@ SWI 0x05: IntrWait(1, VBlank).
    arm_func swi_vblank_intr_wait
    stmfd sp!, {r0, r1, lr}
    mov r0, #1
    mov r1, #1
    bl swi_intr_wait
    ldmfd sp!, {r0, r1, lr}
    bx lr

@ SWI 0x04: wait for one of the interrupts in r1. The game's handler marks
@ the interrupts it served in the halfword at 0x03007FF8; the wait takes the
@ marks it asked for from there. With r0 nonzero old marks are dropped first,
@ so only a new interrupt ends the wait.
    arm_func swi_intr_wait
    stmfd sp!, {r0, r2, r3}
    mov r3, #IWRAM_TOP
    add r12, r3, #0x200
    mov r2, #1
    strh r2, [r12, #8]              @ IME on
    cmp r0, #0
    beq 2f
    ldrh r2, [r3, #-8]
    bic r2, r2, r1
    strh r2, [r3, #-8]
1:  mov r0, #0
    strb r0, [r12, #0x101]          @ HALTCNT: halt
2:  mov r0, #0
    strh r0, [r12, #8]              @ IME off while the marks change
    ldrh r2, [r3, #-8]
    ands r11, r2, r1
    eorne r2, r2, r11
    strhne r2, [r3, #-8]
    mov r0, #1
    strh r0, [r12, #8]
    beq 1b
    ldmfd sp!, {r0, r2, r3}
    bx lr

@ SWI 0x19: r0 nonzero sets the sound bias to its centre level, zero to 0.
    arm_func swi_sound_bias
    mov r12, #IO_BASE
    cmp r0, #0
    movne r11, #0x200
    moveq r11, #0
    strh r11, [r12, #0x88]
    bx lr

@ SWI 0x0D: the checksum games compare against the console's BIOS.
    arm_func swi_get_bios_checksum
    ldr r0, =0xBAAE187F
    mov r1, #1
    mov r3, #0x4000
    bx lr
    .ltorg
