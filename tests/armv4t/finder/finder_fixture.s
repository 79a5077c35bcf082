@ Small functions for the scan table of finder_scan_test.cpp, linked at
@ 0x08000000. The test finds every label through the symbol list written
@ beside the binary, so cases may move freely.
    .syntax unified
    .text
    .arm
    .global fixture_start
fixture_start:

arm_leaf:
    bx      lr
    mov     r0, r0
    mov     r0, r0

@ Compare bounds reach the table load as an entry count.
cmp_bhi:
    cmp     r0, #5
    bhi     cmp_bhi_out
    ldr     r1, cmp_bhi_lit
    ldr     r2, [r1, r0, lsl #2]
cmp_bhi_site:
    bx      r2
cmp_bhi_out:
    bx      lr
cmp_bhi_lit:
    .word   arm_table

cmp_bcs:
    cmp     r0, #5
    bcs     cmp_bcs_out
    ldr     r1, cmp_bcs_lit
    ldr     r2, [r1, r0, lsl #2]
cmp_bcs_site:
    bx      r2
cmp_bcs_out:
    bx      lr
cmp_bcs_lit:
    .word   arm_table

cmp0_bcs:
    cmp     r0, #0
    bcs     cmp0_bcs_out
    ldr     r1, cmp0_bcs_lit
    ldr     r2, [r1, r0, lsl #2]
cmp0_bcs_site:
    bx      r2
cmp0_bcs_out:
    bx      lr
cmp0_bcs_lit:
    .word   arm_table

@ BLS: the bound holds where the branch lands.
cmp_bls:
    cmp     r0, #7
    bls     cmp_bls_in
    bx      lr
cmp_bls_end:
cmp_bls_in:
    ldr     r1, cmp_bls_lit
    ldr     r2, [r1, r0, lsl #2]
cmp_bls_site:
    bx      r2
cmp_bls_in_end:
cmp_bls_lit:
    .word   arm_table

cond_return:
    cmp     r0, #1
    bxeq    lr
cond_return_next:
    mov     r0, #0
    bx      lr

arm_call:
    stmdb   sp!, {r4, lr}
    bl      arm_leaf
    ldmia   sp!, {r4, pc}
arm_call_end:

@ A branch into data; the literal and the BX also queue Thumb seeds.
region_branch:
    ldr     r3, region_branch_lit
    cmp     r0, #0
    beq     region_data
    bx      r3
region_branch_end:
region_branch_lit:
    .word   thumb_leaf + 1
region_data:
    .word   0, 0
region_data_end:

@ R1 survives a branch; R0 does not, nor a compare (rd field 0).
r1_survives:
    ldr     r1, lit_arm_leaf
    subs    r2, r2, #1
    beq     r1_survives_out
    bx      r1
r1_survives_out:
    bx      lr

r0_branch:
    ldr     r0, lit_arm_leaf
    subs    r2, r2, #1
    beq     r0_branch_out
    bx      r0
r0_branch_end:
r0_branch_out:
    bx      lr

r0_compare:
    ldr     r0, lit_arm_leaf
    cmp     r1, #3
    bx      r0
r0_compare_end:

ldr_pc_table:
    cmp     r0, #2
    bhi     ldr_pc_table_out
    ldr     pc, [pc, r0, lsl #2]
ldr_pc_table_end:
    mov     r0, r0
    .word   arm_leaf, arm_leaf, arm_leaf
ldr_pc_table_out:
    bx      lr

@ Stack slots: a stored word read back into PC, directly, through a copy of
@ SP, and through a block store and load.
slot_return:
    ldr     r1, lit_arm_leaf
    str     r1, [sp, #4]
    ldr     pc, [sp, #4]
slot_return_end:

copy_slot:
    ldr     r1, lit_arm_leaf
    mov     r7, sp
    str     r1, [r7, #8]
    ldr     pc, [sp, #8]
copy_slot_end:

block_return:
    ldr     lr, lit_arm_leaf
    stmdb   sp!, {r4, lr}
    ldmia   sp!, {r4, pc}
block_return_end:

@ A known link register is where the BX comes back to.
bx_with_link:
    ldr     r0, lit_thumb_leaf
    mov     lr, pc
    bx      r0
bx_with_link_ret:
    bx      lr

@ A literal pointing at an ARM prologue becomes a probe seed.
arm_literal:
    ldr     r0, lit_arm_prologue
    bx      lr
arm_literal_end:
arm_prologue:
    stmdb   sp!, {r4, lr}
    ldmia   sp!, {r4, pc}

@ Jumps through the loaded entry by a call to a BX veneer; and a table whose
@ register is overwritten before the jump.
veneer_call:
    ldr     r1, lit_arm_table
    ldr     r2, [r1, r0, lsl #2]
veneer_call_site:
    bl      arm_bx_r2_veneer
    bx      lr
veneer_call_end:

table_dropped:
    ldr     r1, lit_arm_table
    ldr     r2, [r1, r0, lsl #2]
    mov     r2, #0
    bx      r2
table_dropped_end:

lit_arm_table:
    .word   arm_table
lit_arm_leaf:
    .word   arm_leaf
lit_thumb_leaf:
    .word   thumb_leaf + 1
lit_arm_prologue:
    .word   arm_prologue

    .balign 4
arm_table:
    .word   arm_leaf, arm_leaf, arm_leaf, arm_leaf, arm_leaf, arm_leaf, arm_leaf, arm_leaf

    .thumb
thumb_leaf:
    bx      lr
    nop
    nop
    nop
    nop
    nop

@ The switch idiom: index scaled, table address added, entry moved to PC.
thumb_switch:
    cmp     r0, #5
    bhi     thumb_switch_out
    lsls    r0, r0, #2
    ldr     r1, thumb_switch_lit
    adds    r0, r0, r1
    ldr     r0, [r0]
thumb_switch_site:
    mov     pc, r0
thumb_switch_out:
    bx      lr
    .balign 4
thumb_switch_lit:
    .word   thumb_table

thumb_call:
    push    {lr}
    bl      thumb_leaf
thumb_call_ret:
    pop     {pc}
thumb_call_end:

thumb_swi:
    swi     5
thumb_swi_next:
    bx      lr
thumb_swi_end:

thumb_veneer_call:
    push    {lr}
    lsls    r0, r0, #2
    ldr     r1, thumb_veneer_lit
    adds    r0, r0, r1
    ldr     r2, [r0]
thumb_veneer_site:
    bl      thumb_bx_r2
thumb_veneer_ret:
    pop     {pc}
thumb_veneer_end:
    .balign 4
thumb_veneer_lit:
    .word   thumb_table

thumb_bx_r2:
    bx      r2
    nop

    .balign 4
arm_bx_r2_veneer:
    bx      r2
    nop

    .balign 4
thumb_table:
    .word   thumb_leaf, thumb_leaf, thumb_leaf, thumb_leaf, thumb_leaf, thumb_leaf
    .word   0 @ ends the unbounded walks over the table

@ Discovery driver cases (jt_driver_test.cpp).
    .arm
    .balign 4
@ A forward conditional branch: the entry is clipped at its target.
drv_clip:
    cmp     r0, #0
    beq     drv_clip_l
    mov     r0, #1
drv_clip_l:
    mov     r1, #2
    bx      lr
drv_clip_end:

@ A branch to the next instruction, which may be a known function.
drv_tail:
    mov     r0, #0
    b       drv_tail_k
drv_tail_k:
    bx      lr
drv_tail_end:

    .thumb
@ A Thumb BL: the entry ends at the return address.
drv_tcall:
    push    {lr}
    bl      drv_tleaf
drv_tcall_ret:
    pop     {pc}
drv_tcall_end:
drv_tleaf:
    bx      lr
drv_tleaf_end:
    .global fixture_end
fixture_end:
