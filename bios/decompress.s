@ LZ77 and run-length decompression and the difference unfilters, in Thumb.
@ The VRAM variants write only halfwords: a byte for an even address waits
@ in r11 until its odd neighbour arrives.
    .include "macros.inc"
    .text

    @ Stores the byte in `val` at r1 and advances r1 (both variants);
    @ `val` and `tmp` are destroyed in the VRAM variant.
    .macro put_byte vram, val, tmp
    .if \vram
    lsls \tmp, r1, #31
    bne .Lodd\@
    mov r11, \val
    b .Ldone\@
.Lodd\@:
    lsls \val, \val, #8
    mov \tmp, r11
    orrs \val, \tmp
    subs \tmp, r1, #1
    strh \val, [\tmp]
.Ldone\@:
    .else
    strb \val, [r1]
    .endif
    adds r1, #1
    .endm

    @ Loads into `val` the byte at `addr`; VRAM is read by halfwords.
    .macro get_byte vram, val, addr, tmp
    .if \vram
    lsrs \tmp, \addr, #1
    lsls \tmp, \tmp, #1
    ldrh \val, [\tmp]
    lsls \tmp, \addr, #31
    beq .Leven\@
    lsrs \val, \val, #8
.Leven\@:
    lsls \val, \val, #24
    lsrs \val, \val, #24
    .else
    ldrb \val, [\addr]
    .endif
    .endm

@ LZ77 from r0 (header at r0 itself) to r1. Results r0, r1 = the positions
@ reached, r3 = 0.
    .macro lz77_body vram
    mov r12, lr
    push {r2, r4-r7}
    ldrb r2, [r0, #1]
    ldrb r5, [r0, #2]
    lsls r5, r5, #8
    orrs r2, r5
    ldrb r5, [r0, #3]
    lsls r5, r5, #16
    orrs r2, r5                     @ bytes still to write
    adds r0, #4
    movs r5, #0
    mov r11, r5
1:  cmp r2, #0
    ble 9f
    ldrb r3, [r0]                   @ flags for the next 8 blocks, first in bit 7
    adds r0, #1
    movs r4, #8
2:  cmp r2, #0
    ble 9f
    lsls r3, r3, #1
    lsrs r5, r3, #9                 @ carry = this block's flag
    bcs 3f
    ldrb r6, [r0]
    adds r0, #1
    put_byte \vram, r6, r5
    subs r2, #1
    b 5f
3:  ldrb r5, [r0]
    ldrb r6, [r0, #1]
    adds r0, #2
    lsls r7, r5, #28
    lsrs r7, r7, #20
    orrs r6, r7
    adds r6, #1                     @ distance back
    lsrs r5, r5, #4
    adds r5, #3                     @ length
    subs r2, r2, r5
    subs r7, r1, r6                 @ where the copy reads
    adds r5, r5, r1
    mov lr, r5                      @ where it ends
4:  get_byte \vram, r6, r7, r5
    adds r7, #1
    put_byte \vram, r6, r5
    cmp r1, lr
    bne 4b
5:  subs r4, #1
    bne 2b
    b 1b
9:  movs r3, #0
    pop {r2, r4-r7}
    bx r12
    .endm

@ SWI 0x11
    thumb_func swi_lz77_uncomp_wram
    lz77_body 0

@ SWI 0x12
    thumb_func swi_lz77_uncomp_vram
    lz77_body 1

@ Run-length from r0 (header at r0 aligned down to 4, data from r0 + 4) to r1;
@ the output is padded with zeros to a multiple of 4 bytes. Results r0, r1 =
@ the positions reached (r1 after the padding).
    .macro rl_body vram
    mov r12, lr
    push {r2-r7}
    lsrs r5, r0, #2
    lsls r5, r5, #2
    ldr r2, [r5]
    lsrs r2, r2, #8                 @ bytes still to write
    adds r0, #4
    adds r7, r2, #3
    lsrs r7, r7, #2
    lsls r7, r7, #2
    adds r7, r7, r1                 @ end of the padded output
    movs r5, #0
    mov r11, r5
1:  cmp r2, #0
    beq 7f
    ldrb r3, [r0]
    adds r0, #1
    lsls r5, r3, #24
    bmi 3f
    lsls r3, r3, #25                @ a run of literals
    lsrs r3, r3, #25
    adds r3, #1
2:  ldrb r5, [r0]
    adds r0, #1
    put_byte \vram, r5, r4
    subs r2, #1
    beq 7f
    subs r3, #1
    bne 2b
    b 1b
3:  lsls r3, r3, #25                @ one byte repeated
    lsrs r3, r3, #25
    adds r3, #3
    ldrb r6, [r0]
    adds r0, #1
4:  adds r5, r6, #0
    put_byte \vram, r5, r4
    subs r2, #1
    beq 7f
    subs r3, #1
    bne 4b
    b 1b
7:  cmp r1, r7                      @ zero padding; in VRAM it also completes
    bhs 9f                          @ a pending even byte
    movs r5, #0
    put_byte \vram, r5, r4
    b 7b
9:  pop {r2-r7}
    bx r12
    .endm

@ SWI 0x14
    thumb_func swi_rl_uncomp_wram
    rl_body 0

@ SWI 0x15
    thumb_func swi_rl_uncomp_vram
    rl_body 1

@ SWI 0x16: bytes at r0 (aligned down to 4, after the header) become their
@ running 8-bit sums at r1. Results r0, r1 = the positions reached.
    thumb_func swi_diff8_unfilter_wram
    mov r12, lr
    push {r2-r5}
    lsrs r0, r0, #2
    lsls r0, r0, #2
    ldr r2, [r0]
    adds r0, #4
    lsrs r2, r2, #8
    beq 9f
    movs r4, #0
1:  ldrb r5, [r0]
    adds r0, #1
    adds r4, r4, r5
    strb r4, [r1]
    adds r1, #1
    subs r2, #1
    bne 1b
9:  pop {r2-r5}
    bx r12

@ SWI 0x17: as SWI 0x16, written as halfwords; an odd count reads one byte
@ more to fill the last halfword.
    thumb_func swi_diff8_unfilter_vram
    mov r12, lr
    push {r2-r7}
    lsrs r0, r0, #2
    lsls r0, r0, #2
    ldr r2, [r0]
    adds r0, #4
    lsrs r2, r2, #8
    beq 9f
    movs r4, #0
1:  ldrb r5, [r0]
    adds r4, r4, r5
    lsls r6, r4, #24
    lsrs r6, r6, #24
    ldrb r5, [r0, #1]
    adds r0, #2
    adds r4, r4, r5
    lsls r7, r4, #24
    lsrs r7, r7, #16
    orrs r6, r7
    strh r6, [r1]
    adds r1, #2
    subs r2, #2
    bgt 1b
9:  pop {r2-r7}
    bx r12

@ SWI 0x18: halfwords at r0 (aligned down to 4, after the header) become
@ their running 16-bit sums at r1. Results r0, r1 = the positions reached.
    thumb_func swi_diff16_unfilter
    mov r12, lr
    push {r2-r5}
    lsrs r0, r0, #2
    lsls r0, r0, #2
    ldr r2, [r0]
    adds r0, #4
    lsrs r2, r2, #8
    beq 9f
    subs r2, #1
    lsrs r2, r2, #1
    adds r2, #1                     @ halfwords
    movs r4, #0
1:  ldrh r5, [r0]
    adds r0, #2
    adds r4, r4, r5
    strh r4, [r1]
    adds r1, #2
    subs r2, #1
    bne 1b
9:  pop {r2-r5}
    bx r12
