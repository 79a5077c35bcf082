@ Exception vectors, start-up, the interrupt entry and the SWI dispatcher.
@
@ The order of the entry code is deliberate: while the game's interrupt handler
@ runs, and after a SWI or an interrupt returns, the CPU's last BIOS fetch is two
@ instructions past the last BIOS instruction run, and games read that word back
@ through the BIOS open bus. The labels *_call, *_return and *_jump_* mark those
@ instructions; the tests check the words that follow them.
    .include "macros.inc"
    .section .text.vectors, "ax"
    .equ SWI_COUNT, 0x2B            @ calls 0x00-0x2A have table entries

    arm_func bios_vectors
    b reset_entry                   @ 0x00 reset
    b undefined_entry               @ 0x04 undefined instruction
    b swi_entry                     @ 0x08 software interrupt
    b abort_entry                   @ 0x0C prefetch abort
    b abort_entry                   @ 0x10 data abort
    b reset_entry                   @ 0x14 reserved
    b irq_entry                     @ 0x18 interrupt
    b abort_entry                   @ 0x1C fast interrupt (not wired on this machine)

@ IRQ mode, interrupts off. The game's handler is an ARM function whose address
@ the game stores at 0x03007FFC (seen here through its mirror 0x03FFFFFC).
    arm_func irq_entry
    stmfd sp!, {r0-r3, r12, lr}
    mov r0, #IO_BASE
    add lr, pc, #0                  @ return to irq_handler_returned
    .global irq_call
irq_call:
    ldr pc, [r0, #-4]
    .global irq_handler_returned
    .type irq_handler_returned, %function   @ seeded: reached only by the handler's return
irq_handler_returned:
    ldmfd sp!, {r0-r3, r12, lr}
    .global irq_return
irq_return:
    subs pc, lr, #4

@ Supervisor mode, interrupts off. The call number is the byte at lr - 2 for
@ both states: the low byte of a Thumb SWI, bits 16-23 of an ARM SWI's comment.
@ Calls run in System mode with the caller's interrupt mask, so a long call can
@ be interrupted; everything the return needs stays on the Supervisor stack.
    arm_func swi_entry
    stmfd sp!, {r11, r12, lr}
    ldrb r12, [lr, #-2]
    mrs r11, spsr
    stmfd sp!, {r11}
    cmp r12, #SWI_COUNT
    adr lr, swi_table
    ldrlo r12, [lr, r12, lsl #2]
    adrhs r12, swi_none
    and r11, r11, #0x80
    orr r11, r11, #MODE_SYS
    msr cpsr_fc, r11
    stmfd sp!, {lr}
    mov lr, pc
    bx r12
    .global swi_call_returned
    .type swi_call_returned, %function      @ seeded: reached only by the call's return
swi_call_returned:
    ldmfd sp!, {lr}
    msr cpsr_fc, #MODE_SVC_NOINT
    ldmfd sp!, {r11}
    msr spsr_fc, r11
    ldmfd sp!, {r11, r12, lr}
    .global swi_return
swi_return:
    movs pc, lr

@ The sound-driver and multiboot calls, and unknown numbers, do nothing.
    arm_func swi_none
    bx lr
    mov r2, #4                      @ never run: the word games see behind a SWI return

    arm_func undefined_entry
    movs pc, lr

    arm_func abort_entry
    subs pc, lr, #4

@ Power-on: Supervisor mode, interrupts off. Memory is cleared as the console's
@ own start-up leaves it, then the cartridge is entered without an intro.
    arm_func reset_entry
    mov r0, #0x1F                   @ EWRAM, IWRAM, palette, VRAM, OAM
    bl clear_memory
    bl clear_iwram_top
    mov r12, #IO_BASE               @ identity matrices for BG2 and BG3, as the
    mov r1, #0x100                  @ console leaves them: bitmap modes show
    strh r1, [r12, #0x20]           @ unscaled without the game setting them
    strh r1, [r12, #0x26]
    strh r1, [r12, #0x30]
    strh r1, [r12, #0x36]
    enter_game 0x08000000, boot_jump_cart

    data_table swi_table
    .word swi_soft_reset            @ 0x00
    .word swi_register_ram_reset    @ 0x01
    .word swi_halt                  @ 0x02
    .word swi_stop                  @ 0x03
    .word swi_intr_wait             @ 0x04
    .word swi_vblank_intr_wait      @ 0x05
    .word swi_div                   @ 0x06
    .word swi_div_arm               @ 0x07
    .word swi_sqrt                  @ 0x08
    .word swi_arctan                @ 0x09
    .word swi_arctan2               @ 0x0A
    .word swi_cpu_set               @ 0x0B
    .word swi_cpu_fast_set          @ 0x0C
    .word swi_get_bios_checksum     @ 0x0D
    .word swi_bg_affine_set         @ 0x0E
    .word swi_obj_affine_set        @ 0x0F
    .word swi_bit_unpack            @ 0x10
    .word swi_lz77_uncomp_wram      @ 0x11
    .word swi_lz77_uncomp_vram      @ 0x12
    .word swi_huff_uncomp           @ 0x13
    .word swi_rl_uncomp_wram        @ 0x14
    .word swi_rl_uncomp_vram        @ 0x15
    .word swi_diff8_unfilter_wram   @ 0x16
    .word swi_diff8_unfilter_vram   @ 0x17
    .word swi_diff16_unfilter       @ 0x18
    .word swi_sound_bias            @ 0x19
    .word swi_none, swi_none, swi_none, swi_none, swi_none  @ 0x1A-0x1E sound driver
    .word swi_midi_key_2_freq       @ 0x1F
    .word swi_none, swi_none, swi_none, swi_none, swi_none  @ 0x20-0x24 sound driver
    .word swi_none                  @ 0x25 multiboot
    .word swi_none, swi_none, swi_none, swi_none, swi_none  @ 0x26-0x2A
    data_table_end swi_table
    .ltorg
