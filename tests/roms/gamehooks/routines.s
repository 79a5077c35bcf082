@ The two routines the game's hooks know by address, each in a section of
@ its own that the link places where the game keeps it.
    .syntax unified

@ The decompressor's entry: here it only marks its destination, so a skipped
@ call leaves the mark unset. r0 destination, r1 compressed data.
    .section .gamehooks_lzss, "ax", %progbits
    .thumb
    .global lzss_decompress
    .type lzss_decompress, %function
    .thumb_func
lzss_decompress:
    movs    r2, #0x5A
    strb    r2, [r0]
    bx      lr
    .size lzss_decompress, . - lzss_decompress

@ The byte copy the game runs from IWRAM, stored in ROM: r0 destination,
@ r1 source, r2 count. A plain label: the ROM copy is never run.
    .section .gamehooks_copy, "ax", %progbits
    .thumb
    .global ram_copy_source
ram_copy_source:
    cmp     r2, #0
    beq     2f
1:  ldrb    r3, [r1]
    strb    r3, [r0]
    adds    r0, #1
    adds    r1, #1
    subs    r2, #1
    bne     1b
2:  bx      lr
    .rept   23
    nop
    .endr
    .global ram_copy_source_end
ram_copy_source_end:
