@ ARM-state cases. Each returns what it observed in r0 (and r1); main.c
@ holds what the ARM7TDMI gives. Cases that switch modes come back to the
@ System mode they were called in. Encodings the assembler warns about (R15
@ with a register shift, write-back into a loaded or non-lowest base) are
@ written as words.
    .arm
    .text
    .align 2

.macro FUNC name
    .global \name
    .type \name, %function
\name:
.endm

@ ---- conditions: r0 = mask of the NZCV values (0-15) under which the
@      condition passes.
.macro COND name, cc
FUNC \name
    push    {r4-r6, lr}
    mov     r4, #0
    mov     r5, #0
1:  mov     r0, r5, lsl #28
    msr     cpsr_f, r0
    mov     r6, #1
    orr\cc  r4, r4, r6, lsl r5
    add     r5, r5, #1
    cmp     r5, #16
    blt     1b
    mov     r0, r4
    pop     {r4-r6, lr}
    bx      lr
.endm
    COND arm_cond_eq, eq
    COND arm_cond_ne, ne
    COND arm_cond_cs, cs
    COND arm_cond_cc, cc
    COND arm_cond_mi, mi
    COND arm_cond_pl, pl
    COND arm_cond_vs, vs
    COND arm_cond_vc, vc
    COND arm_cond_hi, hi
    COND arm_cond_ls, ls
    COND arm_cond_ge, ge
    COND arm_cond_lt, lt
    COND arm_cond_gt, gt
    COND arm_cond_le, le
    COND arm_cond_al, al

@ ---- data processing on a = 0x80000001, b = 0x80000003 with C and V set:
@      r0 = result (0x12345678 when none is written), r1 = NZCV.
.macro DP name, insn
FUNC \name
    ldr     r2, =0x80000001
    ldr     r3, =0x80000003
    ldr     r0, =0x12345678
    mov     r1, #0x30000000
    msr     cpsr_f, r1
    \insn
    mrs     r1, cpsr
    and     r1, r1, #0xF0000000
    bx      lr
    .ltorg
.endm
    DP arm_dp_and, "and r0, r2, r3"
    DP arm_dp_ands, "ands r0, r2, r3"
    DP arm_dp_eor, "eor r0, r2, r3"
    DP arm_dp_eors, "eors r0, r2, r3"
    DP arm_dp_sub, "sub r0, r2, r3"
    DP arm_dp_subs, "subs r0, r2, r3"
    DP arm_dp_rsb, "rsb r0, r2, r3"
    DP arm_dp_rsbs, "rsbs r0, r2, r3"
    DP arm_dp_add, "add r0, r2, r3"
    DP arm_dp_adds, "adds r0, r2, r3"
    DP arm_dp_adc, "adc r0, r2, r3"
    DP arm_dp_adcs, "adcs r0, r2, r3"
    DP arm_dp_sbc, "sbc r0, r2, r3"
    DP arm_dp_sbcs, "sbcs r0, r2, r3"
    DP arm_dp_rsc, "rsc r0, r2, r3"
    DP arm_dp_rscs, "rscs r0, r2, r3"
    DP arm_dp_tst, "tst r2, r3"
    DP arm_dp_teq, "teq r2, r3"
    DP arm_dp_cmp, "cmp r2, r3"
    DP arm_dp_cmn, "cmn r2, r3"
    DP arm_dp_orr, "orr r0, r2, r3"
    DP arm_dp_orrs, "orrs r0, r2, r3"
    DP arm_dp_mov, "mov r0, r3"
    DP arm_dp_movs, "movs r0, r3"
    DP arm_dp_bic, "bic r0, r2, r3"
    DP arm_dp_bics, "bics r0, r2, r3"
    DP arm_dp_mvn, "mvn r0, r3"
    DP arm_dp_mvns, "mvns r0, r3"

@ ---- shifts of x = 0x80000001 with C clear: r0 = value, r1 = C.
.macro SHIFT name, insn, amount
FUNC \name
    ldr     r2, =0x80000001
    ldr     r3, =\amount
    mov     r1, #0
    msr     cpsr_f, r1
    \insn
    mrs     r1, cpsr
    and     r1, r1, #0x20000000
    bx      lr
    .ltorg
.endm
    SHIFT arm_lsl_r0, "movs r0, r2, lsl r3", 0
    SHIFT arm_lsl_r1, "movs r0, r2, lsl r3", 1
    SHIFT arm_lsl_r31, "movs r0, r2, lsl r3", 31
    SHIFT arm_lsl_r32, "movs r0, r2, lsl r3", 32
    SHIFT arm_lsl_r33, "movs r0, r2, lsl r3", 33
    SHIFT arm_lsl_r120, "movs r0, r2, lsl r3", 0x120
    SHIFT arm_lsr_r0, "movs r0, r2, lsr r3", 0
    SHIFT arm_lsr_r1, "movs r0, r2, lsr r3", 1
    SHIFT arm_lsr_r31, "movs r0, r2, lsr r3", 31
    SHIFT arm_lsr_r32, "movs r0, r2, lsr r3", 32
    SHIFT arm_lsr_r33, "movs r0, r2, lsr r3", 33
    SHIFT arm_lsr_r120, "movs r0, r2, lsr r3", 0x120
    SHIFT arm_asr_r0, "movs r0, r2, asr r3", 0
    SHIFT arm_asr_r1, "movs r0, r2, asr r3", 1
    SHIFT arm_asr_r31, "movs r0, r2, asr r3", 31
    SHIFT arm_asr_r32, "movs r0, r2, asr r3", 32
    SHIFT arm_asr_r33, "movs r0, r2, asr r3", 33
    SHIFT arm_asr_r120, "movs r0, r2, asr r3", 0x120
    SHIFT arm_ror_r0, "movs r0, r2, ror r3", 0
    SHIFT arm_ror_r1, "movs r0, r2, ror r3", 1
    SHIFT arm_ror_r31, "movs r0, r2, ror r3", 31
    SHIFT arm_ror_r32, "movs r0, r2, ror r3", 32
    SHIFT arm_ror_r33, "movs r0, r2, ror r3", 33
    SHIFT arm_ror_r120, "movs r0, r2, ror r3", 0x120
    SHIFT arm_lsr_i32, "movs r0, r2, lsr #32", 0
    SHIFT arm_asr_i32, "movs r0, r2, asr #32", 0
    SHIFT arm_rrx, "movs r0, r2, rrx", 0

@ ---- R15 as an operand: r0 = value read minus the instruction's address.
FUNC arm_pc_rn
    add     r0, pc, #0
1:  ldr     r1, =1b - 4
    sub     r0, r0, r1
    bx      lr
FUNC arm_pc_rn_regshift
    mov     r3, #0
    .word   0xE08F0313               @ add r0, pc, r3, lsl r3
1:  ldr     r1, =1b - 4
    sub     r0, r0, r1
    bx      lr
FUNC arm_pc_rm
    mov     r0, pc
1:  ldr     r1, =1b - 4
    sub     r0, r0, r1
    bx      lr
FUNC arm_pc_rm_regshift
    mov     r3, #0
    .word   0xE1A0031F               @ mov r0, pc, lsl r3
1:  ldr     r1, =1b - 4
    sub     r0, r0, r1
    bx      lr
FUNC arm_pc_str
    ldr     r1, =scratch
    str     pc, [r1]
1:  ldr     r0, [r1]
    ldr     r1, =1b - 4
    sub     r0, r0, r1
    bx      lr
FUNC arm_pc_stm
    ldr     r1, =scratch
    stmia   r1, {pc}
1:  ldr     r0, [r1]
    ldr     r1, =1b - 4
    sub     r0, r0, r1
    bx      lr

@ ---- single transfers
FUNC arm_ldr_rotated     @ r0 = ldr at +1 and +2 xor'd apart: returns +1, r1 = +3
    ldr     r2, =data_word
    ldr     r0, [r2, #1]
    ldr     r1, [r2, #3]
    bx      lr
FUNC arm_ldr_plus2
    ldr     r2, =data_word
    ldr     r0, [r2, #2]
    mov     r1, #0
    bx      lr
FUNC arm_ldrh_odd        @ r0 = ldrh at +1, r1 = ldrsh at +1
    ldr     r2, =data_word
    ldrh    r0, [r2, #1]
    ldrsh   r1, [r2, #1]
    bx      lr
FUNC arm_ldrsb_ldrsh     @ r0 = ldrsb at +3, r1 = ldrsh at +2
    ldr     r2, =data_word
    ldrsb   r0, [r2, #3]
    ldrsh   r1, [r2, #2]
    bx      lr
FUNC arm_strb_strh       @ r0 = word after strb at +1 and strh at odd +3
    ldr     r2, =scratch
    mov     r0, #0
    str     r0, [r2]
    ldr     r1, =0xAABBCCDD
    strb    r1, [r2, #1]
    add     r3, r2, #3
    strh    r1, [r3]
    ldr     r0, [r2]
    mov     r1, #0
    bx      lr
FUNC arm_index_modes     @ r0 = loaded bytes packed, r1 = base deltas packed
    push    {r4-r6, lr}
    ldr     r4, =byte_table + 32
    mov     r2, r4
    ldrb    r0, [r2, #4]!            @ 36, base +4
    sub     r5, r2, r4
    mov     r2, r4
    ldrb    r3, [r2], #-4            @ 32, base -4
    orr     r0, r0, r3, lsl #8
    sub     r6, r2, r4
    and     r6, r6, #0xFF
    orr     r5, r5, r6, lsl #8
    mov     r2, r4
    ldrb    r3, [r2, #-3]            @ 29, base unchanged
    orr     r0, r0, r3, lsl #16
    sub     r6, r2, r4
    orr     r5, r5, r6, lsl #16
    mov     r2, r4
    mov     r6, #2
    ldrb    r3, [r2, -r6]!           @ 30, base -2
    orr     r0, r0, r3, lsl #24
    sub     r6, r2, r4
    and     r6, r6, #0xFF
    orr     r1, r5, r6, lsl #24
    pop     {r4-r6, lr}
    bx      lr
FUNC arm_reg_offsets     @ ldrb with each offset shift: bytes packed in r0, r1
    push    {r4, lr}
    ldr     r4, =byte_table + 32
    mov     r1, #0
    msr     cpsr_f, r1
    mov     r2, #3
    ldrb    r0, [r4, r2, lsl #2]     @ 44
    mvn     r2, #0
    ldrb    r3, [r4, r2, lsr #32]    @ 32
    orr     r0, r0, r3, lsl #8
    mov     r2, #0x80000000
    ldrb    r3, [r4, r2, asr #32]    @ 31
    orr     r0, r0, r3, lsl #16
    mov     r2, #1
    ldrb    r3, [r4, r2, ror #28]    @ 48
    orr     r0, r0, r3, lsl #24
    mov     r2, #10
    ldrb    r1, [r4, r2, rrx]        @ C clear: 37
    mov     r3, #0x20000000
    msr     cpsr_f, r3
    mvn     r2, #0x1F
    ldrb    r3, [r4, -r2, rrx]       @ C set: offset -16, subtracted: 48
    orr     r1, r1, r3, lsl #8
    mov     r2, #6
    ldrb    r3, [r4, r2, lsr #1]     @ 35
    orr     r1, r1, r3, lsl #16
    mvn     r2, #3
    ldrb    r3, [r4, r2, asr #1]     @ 30
    orr     r1, r1, r3, lsl #24
    pop     {r4, lr}
    bx      lr
FUNC arm_base_is_rd      @ r0 = ldr r1,[r1,#4]! , r1 = ldr r1,[r1],#4
    ldr     r1, =idx_words
    .word   0xE5B11004               @ ldr r1, [r1, #4]!
    mov     r0, r1
    ldr     r1, =idx_words + 8
    .word   0xE4911004               @ ldr r1, [r1], #4
    bx      lr

@ ---- block transfers. pack_buf: r0 = nibble i of word i of block_buf.
pack_buf:
    ldr     r2, =block_buf
    mov     r0, #0
    mov     r3, #28
1:  ldr     r12, [r2, r3]
    and     r12, r12, #0xF
    orr     r0, r12, r0, lsl #4
    subs    r3, r3, #4
    bpl     1b
    bx      lr
clear_buf:
    ldr     r2, =block_buf
    mov     r3, #0
    mov     r12, #32
1:  subs    r12, r12, #4
    str     r3, [r2, r12]
    bne     1b
    bx      lr
.macro STMCASE name, insn
FUNC \name               @ r0 = packed buffer, r1 = final base - buffer
    push    {r4, lr}
    bl      clear_buf
    ldr     r4, =block_buf + 16
    mov     r1, #1
    mov     r2, #2
    mov     r3, #3
    \insn
    bl      pack_buf
    ldr     r1, =block_buf
    sub     r1, r4, r1
    pop     {r4, lr}
    bx      lr
    .ltorg
.endm
    STMCASE arm_stmia, "stmia r4!, {r1-r3}"
    STMCASE arm_stmib, "stmib r4!, {r1-r3}"
    STMCASE arm_stmda, "stmda r4!, {r1-r3}"
    STMCASE arm_stmdb, "stmdb r4!, {r1-r3}"
.macro LDMCASE name, insn
FUNC \name               @ r0 = loaded r1-r3 as bytes, r1 = final base - idx_words
    push    {r4, lr}
    ldr     r4, =idx_words + 16
    \insn
    orr     r0, r1, r2, lsl #8
    orr     r0, r0, r3, lsl #16
    ldr     r1, =idx_words
    sub     r1, r4, r1
    pop     {r4, lr}
    bx      lr
    .ltorg
.endm
    LDMCASE arm_ldmia, "ldmia r4!, {r1-r3}"
    LDMCASE arm_ldmib, "ldmib r4!, {r1-r3}"
    LDMCASE arm_ldmda, "ldmda r4!, {r1-r3}"
    LDMCASE arm_ldmdb, "ldmdb r4!, {r1-r3}"
FUNC arm_stm_base_listed @ r0 = stored base when lowest, r1 = when not lowest
    ldr     r2, =block_buf
    mov     r1, r2
    stmia   r1!, {r1, r3}
    ldr     r0, [r2]
    sub     r0, r0, r2               @ 0: the old base
    mov     r3, r2
    mov     r1, #0
    .word   0xE8A3000A               @ stmia r3!, {r1, r3}
    ldr     r1, [r2, #4]
    sub     r1, r1, r2               @ 8: the final base
    bx      lr
FUNC arm_ldm_base_listed @ r0 = base after ldmia r1!, {r0, r1}
    ldr     r1, =idx_words + 8
    .word   0xE8B10003               @ ldmia r1!, {r0, r1}
    mov     r0, r1                   @ 3: the loaded value, no write-back
    mov     r1, #0
    bx      lr
FUNC arm_stm_empty       @ r0 = stored value - insn address, r1 = base delta
    ldr     r2, =block_buf
    mov     r1, r2
    .word   0xE8A10000               @ stmia r1!, {}
1:  sub     r1, r1, r2
    ldr     r0, [r2]
    ldr     r3, =1b - 4
    sub     r0, r0, r3
    bx      lr
FUNC arm_ldm_empty       @ loads R15 alone: r0 = base delta
    ldr     r2, =block_buf
    ldr     r3, =2f
    str     r3, [r2]
    mov     r1, r2
    .word   0xE8B10000               @ ldmia r1!, {}
    mov     r0, #0xEE                @ skipped
    bx      lr
2:  sub     r0, r1, r2
    mov     r1, #0
    bx      lr
FUNC arm_stmdb_empty     @ r0 = where the store went - base, r1 = base delta
    ldr     r2, =block_buf + 0x40
    mov     r1, r2
    mov     r3, #0
    str     r3, [r2, #-0x40]
    .word   0xE9210000               @ stmdb r1!, {}
    ldr     r0, [r2, #-0x40]
    cmp     r0, #0
    movne   r0, #0x40
    sub     r1, r2, r1
    bx      lr

@ ---- user-bank transfers
FUNC arm_stm_user_from_irq   @ r0 = stored R13 - System SP, r1 = stored R14 - System LR
    push    {r4-r6, lr}
    mov     r4, sp
    mov     r5, lr
    mrs     r6, cpsr
    msr     cpsr_c, #0xD2
    ldr     r0, =scratch
    stmia   r0, {r13, r14}^
    msr     cpsr_c, r6
    ldr     r1, [r0, #4]
    ldr     r0, [r0]
    sub     r0, r0, r4
    sub     r1, r1, r5
    pop     {r4-r6, lr}
    bx      lr
FUNC arm_ldm_user_from_svc   @ r0 = System R13, r1 = System R14 after ldmia {r13, r14}^
    push    {r4-r6, lr}
    mov     r4, sp
    mrs     r6, cpsr
    ldr     r0, =scratch
    ldr     r1, =0x11112222
    ldr     r2, =0x33334444
    stmia   r0, {r1, r2}
    msr     cpsr_c, #0xD3
    mov     r5, sp
    ldmia   r0, {r13, r14}^
    nop
    sub     r2, sp, r5               @ SVC SP untouched: 0
    msr     cpsr_c, r6
    mov     r0, sp
    mov     r1, lr
    mov     sp, r4
    orr     r1, r1, r2
    pop     {r4-r6, lr}
    bx      lr

@ ---- exception returns prepared with MSR
FUNC arm_subs_pc_lr      @ r0 = mode after the return, r1 = SP - System SP before
    push    {r4-r6, lr}
    mov     r4, sp
    mrs     r5, cpsr
    msr     cpsr_c, #0xD2
    msr     spsr_fsxc, r5
    ldr     lr, =1f + 4
    subs    pc, lr, #4
    mov     r0, #0xEE
1:  mrs     r0, cpsr
    and     r0, r0, #0x1F
    sub     r1, sp, r4
    pop     {r4-r6, lr}
    bx      lr
FUNC arm_movs_pc_lr      @ r0 = mode after, r1 = T bit of the SPSR it came back with
    push    {r4-r6, lr}
    mrs     r5, cpsr
    msr     cpsr_c, #0xD3
    orr     r1, r5, #0x20            @ return into Thumb code
    msr     spsr_fsxc, r1
    ldr     lr, =arm_movs_thumb_tail
    bic     lr, lr, #1               @ an exception return target is even
    movs    pc, lr
    .thumb
    .thumb_func
arm_movs_thumb_tail:
    ldr     r0, =arm_movs_back
    bx      r0
    .align 2
    .pool
    .arm
arm_movs_back:
    mrs     r0, cpsr
    and     r0, r0, #0x1F
    mov     r1, #1
    pop     {r4-r6, lr}
    bx      lr
FUNC arm_ldm_exception_return    @ r0 = loaded r0 | System SP delta << 8 | IRQ SP consumed << 16
    push    {r4-r7, lr}
    mov     r6, sp
    mrs     r5, cpsr
    msr     cpsr_c, #0xD2
    mov     r7, sp
    ldr     sp, =exc_frame
    mov     r0, #0x55
    ldr     r1, =1f
    stmia   sp, {r0, r1}
    msr     spsr_fsxc, r5
    mov     r0, #0
    ldmfd   sp!, {r0, pc}^
    mov     r0, #0xEE
1:  sub     r1, sp, r6
    and     r1, r1, #0xFF
    orr     r0, r0, r1, lsl #8
    msr     cpsr_c, #0xD2
    ldr     r2, =exc_frame
    sub     r2, sp, r2
    mov     sp, r7
    msr     cpsr_c, r5
    orr     r0, r0, r2, lsl #16
    mrs     r1, cpsr
    and     r1, r1, #0x1F
    pop     {r4-r7, lr}
    bx      lr

@ ---- swaps
FUNC arm_swp             @ r0 = old word, r1 = new memory word
    ldr     r2, =scratch
    ldr     r0, =0x01020304
    str     r0, [r2]
    ldr     r1, =0xA0B0C0D0
    swp     r0, r1, [r2]
    ldr     r1, [r2]
    bx      lr
FUNC arm_swp_rm_is_rd    @ swp r0, r0: r0 = old, r1 = memory
    ldr     r2, =scratch
    ldr     r0, =0x01020304
    str     r0, [r2]
    ldr     r0, =0x55667788
    swp     r0, r0, [r2]
    ldr     r1, [r2]
    bx      lr
FUNC arm_swpb            @ r0 = old byte at +1, r1 = memory word
    ldr     r2, =scratch
    ldr     r0, =0x01020304
    str     r0, [r2]
    mov     r1, #0xFF
    add     r3, r2, #1
    swpb    r0, r1, [r3]
    ldr     r1, [r2]
    bx      lr

@ ---- multiplies with S: rm = 0x12345678, rs by class; MLA adds 0x11111111,
@      the long accumulates start from 0x00000001:FFFFFFFF.
@      r0 = low result, r1 = high result (short forms: NZ).
.macro MUL32 name, insn, rs
FUNC \name
    ldr     r2, =0x12345678
    ldr     r3, =\rs
    ldr     r1, =0x11111111
    \insn
    mrs     r1, cpsr
    and     r1, r1, #0xC0000000
    bx      lr
    .ltorg
.endm
.macro MUL64 name, insn, rs
FUNC \name
    ldr     r2, =0x12345678
    ldr     r3, =\rs
    mvn     r0, #0
    mov     r1, #1
    \insn
    bx      lr
    .ltorg
.endm
.macro MULSET rs, suffix
    MUL32 arm_muls_\suffix, "muls r0, r2, r3", \rs
    MUL32 arm_mlas_\suffix, "mlas r0, r2, r3, r1", \rs
    MUL64 arm_umulls_\suffix, "umulls r0, r1, r2, r3", \rs
    MUL64 arm_umlals_\suffix, "umlals r0, r1, r2, r3", \rs
    MUL64 arm_smulls_\suffix, "smulls r0, r1, r2, r3", \rs
    MUL64 arm_smlals_\suffix, "smlals r0, r1, r2, r3", \rs
.endm
    MULSET 0xFF, m1
    MULSET 0xFFFF8000, m2
    MULSET 0x00FFFFFF, m3
    MULSET 0x80000000, m4
FUNC arm_long_mul_flags  @ r0 = NZ after smulls giving a negative, r1 = after umulls giving 0
    ldr     r2, =0x12345678
    ldr     r3, =0xFFFF8000
    smulls  r0, r1, r2, r3
    mrs     r0, cpsr
    and     r0, r0, #0xC0000000
    mov     r2, #0
    umulls  r1, r3, r2, r2
    mrs     r1, cpsr
    and     r1, r1, #0xC0000000
    bx      lr

@ ---- mode switches with MSR
FUNC arm_banks_svc_irq_sys   @ r0 = SVC r13/r14, IRQ r13/r14 as bytes; r1 = System SP delta
    push    {r4-r7, lr}
    mov     r4, sp
    mrs     r6, cpsr
    msr     cpsr_c, #0xD3
    mov     r5, sp
    mov     sp, #0xA1
    mov     lr, #0xA2
    msr     cpsr_c, #0xD2
    mov     r7, sp
    mov     sp, #0xB1
    mov     lr, #0xB2
    msr     cpsr_c, #0xDF
    sub     r1, sp, r4
    msr     cpsr_c, #0xD3
    mov     r0, sp
    orr     r0, r0, lr, lsl #8
    mov     sp, r5
    msr     cpsr_c, #0xD2
    orr     r0, r0, sp, lsl #16
    orr     r0, r0, lr, lsl #24
    mov     sp, r7
    msr     cpsr_c, r6
    pop     {r4-r7, lr}
    bx      lr
FUNC arm_fiq_banks       @ r0 = System R8-R12 sum after FIQ ran, r1 = FIQ sum
    push    {r4-r11, lr}
    mrs     r6, cpsr
    mov     r8, #8
    mov     r9, #9
    mov     r10, #10
    mov     r11, #11
    mov     r12, #12
    msr     cpsr_c, #0xD1
    mov     r8, #0x80
    mov     r9, #0x90
    mov     r10, #0xA0
    mov     r11, #0xB0
    mov     r12, #0xC0
    msr     cpsr_c, r6
    add     r0, r8, r9
    add     r0, r0, r10
    add     r0, r0, r11
    add     r0, r0, r12
    msr     cpsr_c, #0xD1
    add     r1, r8, r9
    add     r1, r1, r10
    add     r1, r1, r11
    add     r1, r1, r12
    msr     cpsr_c, r6
    pop     {r4-r11, lr}
    bx      lr
FUNC arm_spsr_round_trip @ r0 = SPSR_irq after writing all ones, r1 = after 0x0A5A5A13
    mrs     r3, cpsr
    msr     cpsr_c, #0xD2
    mvn     r2, #0
    msr     spsr_fsxc, r2
    mrs     r0, spsr
    ldr     r2, =0x0A5A5A13
    msr     spsr_fsxc, r2
    mrs     r1, spsr
    msr     cpsr_c, r3
    bx      lr
FUNC arm_cpsr_bits       @ r0 = CPSR flags byte after writing 0x0F000000 to it
    mrs     r3, cpsr
    mov     r2, #0x0F000000
    msr     cpsr_f, r2
    mrs     r0, cpsr
    and     r0, r0, #0xFF000000
    mov     r1, #0
    msr     cpsr_f, r1
    bx      lr
FUNC arm_user_msr_flags  @ last case: drops to User. r0 = CPSR after msr cpsr_fc
    msr     cpsr_c, #0x10
    ldr     r2, =0x600000DF
    msr     cpsr_fc, r2
    mrs     r0, cpsr
    mov     r1, #0
    msr     cpsr_f, r1
    mrs     r1, cpsr
    bx      lr

@ ---- translator idioms
FUNC arm_jump_table      @ r0 = f(2) | f(5) << 8 | f(0) << 16 through ldrls pc, [pc, rn, lsl #2]
    push    {r4, lr}
    mov     r0, #2
    bl      arm_jt
    mov     r4, r0
    mov     r0, #5
    bl      arm_jt
    orr     r4, r4, r0, lsl #8
    mov     r0, #0
    bl      arm_jt
    orr     r0, r4, r0, lsl #16
    mov     r1, #0
    pop     {r4, lr}
    bx      lr
arm_jt:
    cmp     r0, #3
    ldrls   pc, [pc, r0, lsl #2]
    b       9f
arm_jt_table:                 @ named (with its size) for the translator's seeds
    .word   10f, 11f, 12f, 13f
    .size   arm_jt_table, 16
10: mov     r0, #10
    bx      lr
11: mov     r0, #11
    bx      lr
12: mov     r0, #12
    bx      lr
13: mov     r0, #13
    bx      lr
9:  mov     r0, #99
    bx      lr
FUNC arm_bx_table        @ bounded BX table with ARM and Thumb targets: r0 = f(0)|f(1)<<8|f(3)<<16
    push    {r4, lr}
    mov     r0, #0
    bl      arm_bxt
    mov     r4, r0
    mov     r0, #1
    bl      arm_bxt
    orr     r4, r4, r0, lsl #8
    mov     r0, #3
    bl      arm_bxt
    orr     r0, r4, r0, lsl #16
    mov     r1, #0
    pop     {r4, lr}
    bx      lr
arm_bxt:
    cmp     r0, #2
    bhi     1f
    ldr     r1, =bx_targets
    ldr     r1, [r1, r0, lsl #2]
    bx      r1
1:  mov     r0, #98
    bx      lr
bx_target_arm:
    mov     r0, #20
    bx      lr
    .thumb
    .thumb_func
bx_target_thumb1:
    mov     r0, #21
    bx      lr
    .thumb_func
bx_target_thumb2:
    mov     r0, #22
    bx      lr
    .arm
    .align 2
bx_targets:
    .word   bx_target_arm, bx_target_thumb1, bx_target_thumb2
FUNC arm_literal_fnptr   @ ldr r1, =thumb function; mov lr, pc; bx r1
    push    {r4, lr}
    ldr     r1, =bx_target_thumb2
    mov     lr, pc
    bx      r1
    mov     r1, #0
    pop     {r4, lr}
    bx      lr
FUNC arm_bl_never_returns    @ the callee continues elsewhere: r0 = 77
    push    {r4, lr}
    bl      1f
    mov     r0, #0xEE                @ never reached
    b       2f
1:  mov     r0, #77
    b       2f
2:  mov     r1, #0
    pop     {r4, lr}
    bx      lr
FUNC arm_tail_branch     @ b to a function that returns to our caller
    mov     r0, #40
    b       arm_tail_target
arm_tail_target:
    add     r0, r0, #2
    mov     r1, #0
    bx      lr
FUNC arm_mov_r4_lr       @ mov r4, lr ... bx r4
    push    {r4, lr}
    bl      1f
    mov     r1, #0
    pop     {r4, lr}
    bx      lr
1:  mov     r4, lr
    mov     r0, #33
    bl      arm_tail_target
    bx      r4
FUNC arm_bl_next         @ bl to the next instruction: r0 = lr - that instruction
    push    {r4, lr}
    bl      1f
1:  ldr     r1, =1b
    sub     r0, lr, r1
    mov     r1, #0
    pop     {r4, lr}
    bx      lr

    .pool
    .ltorg

@ ---- code run from IWRAM and EWRAM: r0 = pc read - own address (8), r1 = region
    .section .iwram, "ax"
    .arm
    .align 2
FUNC arm_in_iwram
    add     r0, pc, #0
1:  ldr     r1, =1b - 4
    sub     r0, r0, r1
    mov     r1, r1, lsr #24
    bx      lr
    .pool
    .section .ewram, "ax"
    .arm
    .align 2
FUNC arm_in_ewram
    add     r0, pc, #0
1:  ldr     r1, =1b - 4
    sub     r0, r0, r1
    mov     r1, r1, lsr #24
    bx      lr
    .pool

    .section .rodata
    .align 2
data_word:
    .word   0xC4338211
idx_words:
    .word   0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
byte_table:
    .byte   0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    .byte   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
    .byte   32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47
    .byte   48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63

    .bss
    .align 2
    .global scratch
scratch:
    .space  16
block_buf:
    .space  0x48
exc_frame:
    .space  8
