@ Start-up code for the project's GBA test programs: header space, stacks for
@ IRQ, supervisor and system mode, .data and .iwram copied to IWRAM, .bss
@ cleared, then main called in Thumb through interworking.
    .section .crt0, "ax"
    .arm
    .global _start
_start:
    b       start_vector
    .fill   0xBC, 1, 0              @ header, filled in by gba_header_fix

start_vector:
    mov     r0, #0x12               @ IRQ
    msr     cpsr_c, r0
    ldr     sp, =0x03007FA0
    mov     r0, #0x13               @ supervisor
    msr     cpsr_c, r0
    ldr     sp, =0x03007FE0
    mov     r0, #0x1F               @ system
    msr     cpsr_c, r0
    ldr     sp, =0x03007F00

    ldr     r0, =__iwram_lma
    ldr     r1, =__iwram_start
    ldr     r2, =__iwram_end
    bl      copy_words
    ldr     r0, =__data_lma
    ldr     r1, =__data_start
    ldr     r2, =__data_end
    bl      copy_words
    ldr     r0, =__ewram_data_lma
    ldr     r1, =__ewram_data_start
    ldr     r2, =__ewram_data_end
    bl      copy_words

    mov     r0, #0
    ldr     r1, =__bss_start
    ldr     r2, =__bss_end
1:  cmp     r1, r2
    strlo   r0, [r1], #4
    blo     1b

    ldr     r0, =main
    mov     lr, pc
    bx      r0
2:  b       2b

@ r0 source, r1 destination start, r2 destination end (word aligned)
copy_words:
    cmp     r1, r2
    ldrlo   r3, [r0], #4
    strlo   r3, [r1], #4
    blo     copy_words
    bx      lr

    .pool
