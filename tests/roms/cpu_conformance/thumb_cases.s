@ Thumb-state cases, called from main.c like the ARM ones: r0 (and r1) hold
@ what was observed.
    .thumb
    .text

.macro TFUNC name
    .align 2
    .global \name
    .type \name, %function
    .thumb_func
\name:
.endm

@ NZCV from r0 bits 31-28, and back: Thumb has no MSR/MRS, so these step
@ into ARM state and return with BX.
TFUNC set_flags
    bx      pc
    nop
    .arm
    msr     cpsr_f, r0
    bx      lr
    .thumb
TFUNC get_flags
    bx      pc
    nop
    .arm
    mrs     r0, cpsr
    bx      lr
    .thumb

@ ---- conditional branches: r0 = mask of the NZCV values that take the branch
.macro TCOND name, cc
TFUNC \name
    push    {r4-r6, lr}
    mov     r4, #0
    mov     r5, #0
1:  lsl     r0, r5, #28
    bl      set_flags
    b\cc    2f
    b       3f
2:  mov     r6, #1
    lsl     r6, r5
    orr     r4, r6
3:  add     r5, #1
    cmp     r5, #16
    blt     1b
    mov     r0, r4
    pop     {r4-r6}
    pop     {r3}
    bx      r3
.endm
    TCOND thumb_cond_eq, eq
    TCOND thumb_cond_ne, ne
    TCOND thumb_cond_cs, cs
    TCOND thumb_cond_cc, cc
    TCOND thumb_cond_mi, mi
    TCOND thumb_cond_pl, pl
    TCOND thumb_cond_vs, vs
    TCOND thumb_cond_vc, vc
    TCOND thumb_cond_hi, hi
    TCOND thumb_cond_ls, ls
    TCOND thumb_cond_ge, ge
    TCOND thumb_cond_lt, lt
    TCOND thumb_cond_gt, gt
    TCOND thumb_cond_le, le
    TCOND thumb_cond_al, al

@ ---- ALU operations on r0 = 0x80000001, r1 = 0x80000003 with C and V set:
@      r0 = result, r1 = NZCV (masked by `mask`)
.macro TDP name, insn, mask=0xF
TFUNC \name
    push    {lr}
    ldr     r0, =0x30000000
    bl      set_flags
    ldr     r0, =0x80000001
    ldr     r1, =0x80000003
    \insn
    push    {r0}
    bl      get_flags
    lsr     r1, r0, #28
    mov     r0, #\mask
    and     r1, r0
    lsl     r1, r1, #28
    pop     {r0}
    pop     {r2}
    bx      r2
    .pool
.endm
    TDP thumb_and, "and r0, r1"
    TDP thumb_eor, "eor r0, r1"
    TDP thumb_lsl, "lsl r0, r1"
    TDP thumb_lsr, "lsr r0, r1"
    TDP thumb_asr, "asr r0, r1"
    TDP thumb_adc, "adc r0, r1"
    TDP thumb_sbc, "sbc r0, r1"
    TDP thumb_ror, "ror r0, r1"
    TDP thumb_tst, "tst r0, r1"
    TDP thumb_neg, "neg r0, r1"
    TDP thumb_cmp, "cmp r0, r1"
    TDP thumb_cmn, "cmn r0, r1"
    TDP thumb_orr, "orr r0, r1"
    TDP thumb_mul, "mul r0, r1", 0xD
    TDP thumb_bic, "bic r0, r1"
    TDP thumb_mvn, "mvn r0, r1"

@ ---- formats 1-3: r0, r1 as noted
TFUNC thumb_fmt1         @ lsl r0, #4 of 0x10000001; asr #32 of 0x80000000 | C
    push    {lr}
    ldr     r2, =0x10000001
    lsl     r0, r2, #4
    ldr     r2, =0x80000000
    asr     r1, r2, #32
    push    {r0, r1}
    bl      get_flags
    lsr     r2, r0, #29
    mov     r3, #1
    and     r2, r3
    pop     {r0, r1}
    lsl     r1, r1, #1
    orr     r1, r2                   @ 0xFFFFFFFF << 1 | C
    pop     {r3}
    bx      r3
    .pool
TFUNC thumb_fmt2         @ add r0, r1, #7 (5 + 7); sub r1, r0, r2 (12 - 20)
    mov     r1, #5
    mov     r2, #20
    add     r0, r1, #7
    sub     r1, r0, r2
    bx      lr
TFUNC thumb_fmt3         @ mov/add/sub/cmp immediates: r0 = 250, r1 = NZCV
    push    {lr}
    mov     r0, #200
    add     r0, #100
    sub     r0, #50
    cmp     r0, #250
    push    {r0}
    bl      get_flags
    lsr     r1, r0, #28
    lsl     r1, r1, #28
    pop     {r0}
    pop     {r3}
    bx      r3
TFUNC thumb_fmt5         @ hi-register add, mov, cmp: r0 = 12, r1 = NZCV of cmp r8, r0
    push    {lr}
    mov     r3, r8
    push    {r3}
    mov     r0, #5
    mov     r1, #7
    mov     r8, r0
    add     r8, r1
    mov     r0, r8
    cmp     r8, r0
    push    {r0}
    bl      get_flags
    lsr     r1, r0, #28
    lsl     r1, r1, #28
    pop     {r0}
    pop     {r3}
    mov     r8, r3
    pop     {r3}
    bx      r3
TFUNC thumb_mov_pc       @ mov pc, r1 with an even Thumb address: r0 = 55
    ldr     r1, =1f
    mov     r0, #0
    mov     pc, r1
    mov     r0, #0xEE
    .align 2
1:  add     r0, #55
    mov     r1, #0
    bx      lr
    .pool
TFUNC thumb_fmt6_7_9     @ pc-relative load; register and immediate offsets
    ldr     r0, 1f                   @ 0x5A5AA5A5
    ldr     r1, =tscratch
    mov     r2, #4
    str     r0, [r1, r2]
    ldrb    r3, [r1, r2]             @ 0xA5
    ldr     r2, [r1, #4]
    strb    r3, [r1, #7]             @ word becomes 0xA55AA5A5
    ldr     r1, [r1, #4]
    sub     r0, r2, r0               @ 0
    bx      lr
    .align 2
1:  .word   0x5A5AA5A5
    .pool
TFUNC thumb_fmt8_10      @ sign-extending and halfword transfers, odd addresses
    ldr     r1, =tdata               @ 0xC4338211
    mov     r2, #1
    ldrsh   r0, [r1, r2]             @ odd: signed byte 0x82
    ldrsb   r3, [r1, r2]             @ 0x82 too
    sub     r0, r0, r3               @ 0
    ldrh    r3, [r1, r2]             @ odd: rotated 0x11000082
    add     r0, r3
    ldrh    r1, [r1, #2]             @ 0xC433
    ldr     r2, =tscratch
    strh    r1, [r2, #2]
    mov     r3, #1
    strh    r1, [r2, r3]             @ odd: stored at +0
    ldr     r1, [r2]                 @ 0xC433C433
    bx      lr
    .pool
TFUNC thumb_fmt11_13     @ sp-relative store/load, sub/add sp: r0 = value back, r1 = depth
    sub     sp, #16
    mov     r2, sp
    ldr     r0, =0x13572468
    str     r0, [sp, #8]
    ldr     r0, [sp, #8]
    add     sp, #16
    mov     r1, sp
    sub     r1, r1, r2
    bx      lr
    .pool
TFUNC thumb_fmt12        @ adr from a word address and from a halfword address; add rd, sp
    .align 2
1:  add     r0, pc, #4               @ ((1b + 4) & ~3) + 4 = 1b + 8
    ldr     r2, =1b
    sub     r0, r0, r2
2:  add     r1, pc, #4               @ 2b is halfword aligned: 2b + 6
    ldr     r2, =2b
    sub     r1, r1, r2
    lsl     r1, r1, #8
    orr     r0, r1
    add     r1, sp, #8
    mov     r2, sp
    sub     r1, r1, r2
    bx      lr
    .pool
TFUNC thumb_fmt14_15     @ push/pop with lr/pc through a callee; ldmia/stmia write-back
    push    {r4, lr}
    mov     r4, #3
    bl      thumb_push_pop_callee    @ r0 = 4 * 3
    ldr     r1, =tscratch
    mov     r2, #10
    mov     r3, #20
    stmia   r1!, {r2, r3}
    ldr     r2, =tscratch
    sub     r1, r1, r2               @ 8
    lsl     r1, r1, #8
    orr     r0, r1
    ldmia   r2!, {r1, r3}
    add     r1, r3                   @ 30
    lsl     r1, r1, #16
    orr     r0, r1
    ldr     r1, =tscratch
    sub     r1, r2, r1               @ 8
    pop     {r4, pc}
    .pool
TFUNC thumb_push_pop_callee
    push    {r4, lr}
    lsl     r0, r4, #2
    mov     r4, #0
    pop     {r4, pc}
TFUNC thumb_empty_lists  @ stmia/ldmia with an empty list: r0 = base delta of each
    push    {r4, lr}
    ldr     r1, =tbuf
    mov     r4, r1
    .hword  0xC100                   @ stmia r1!, {}
    sub     r0, r1, r4
    ldr     r1, =1f
    str     r1, [r4]
    mov     r1, r4
    .hword  0xC900                   @ ldmia r1!, {}: loads R15
    mov     r0, #0xEE
    .align 2
1:  sub     r1, r1, r4
    pop     {r4, pc}
    .pool
TFUNC thumb_branches     @ b and bl: r0 = 7, r1 = lr of a bl to the next instruction - it
    push    {lr}
    mov     r0, #0
    b       1f
    mov     r0, #0xEE
1:  add     r0, #7
    bl      2f
2:  mov     r1, lr
    ldr     r2, =2b
    sub     r1, r1, r2               @ 1: the Thumb bit
    pop     {r3}
    bx      r3
    .pool

@ ---- translator idioms
TFUNC thumb_switch_case  @ r0 = f(1) | f(4) << 8 | f(3) << 16
    push    {r4, lr}
    mov     r0, #1
    bl      thumb_switch
    mov     r4, r0
    mov     r0, #4
    bl      thumb_switch
    lsl     r0, r0, #8
    orr     r4, r0
    mov     r0, #3
    bl      thumb_switch
    lsl     r0, r0, #16
    orr     r0, r4
    mov     r1, #0
    pop     {r4, pc}
TFUNC thumb_switch
    cmp     r0, #3
    bhi     9f
    lsl     r0, r0, #2
    ldr     r1, =tsw_table
    add     r0, r0, r1
    ldr     r0, [r0]
    mov     pc, r0
9:  mov     r0, #99
    bx      lr
    .pool
TFUNC tsw0
    mov     r0, #30
    bx      lr
TFUNC tsw1
    mov     r0, #31
    bx      lr
TFUNC tsw2
    mov     r0, #32
    bx      lr
TFUNC tsw3
    mov     r0, #33
    bx      lr
    .align 2
tsw_table:
    .word   tsw0, tsw1, tsw2, tsw3
TFUNC thumb_idioms       @ mov r4, lr ... bx r4; a tail branch; a bl that never returns
    push    {r4, lr}
    bl      1f                       @ returns through bx r4
    mov     r4, r0
    bl      3f                       @ never comes back here
    mov     r0, #0xEE
    b       4f
1:  mov     r4, lr
    mov     r0, #5
    bl      thumb_tail               @ r0 = 5 + 1, through a tail branch
    bx      r4
3:  mov     r0, #70
4:  lsl     r0, r0, #8
    orr     r0, r4
    mov     r1, #0
    pop     {r4}
    pop     {r3}
    bx      r3
TFUNC thumb_tail
    b       thumb_tail_target
TFUNC thumb_tail_target
    add     r0, #1
    bx      lr

    .section .rodata
    .align 2
tdata:
    .word   0xC4338211

    .bss
    .align 2
tscratch:
    .space  16
tbuf:
    .space  0x48
