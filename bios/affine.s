@ Rotation and scaling matrices for backgrounds and sprites. The angle's high
@ byte indexes cosine and sine tables (tables.s); products are rounded toward
@ zero.
    .include "macros.inc"
    .text

    @ res = (a * b) / 2^30 rounded toward zero; lo, hi are scratch.
    .macro mul_q30 res, a, b, lo, hi
    smull \lo, \hi, \a, \b
    q30_to_int \res, \lo, \hi
    .endm

    @ res = the 64-bit hi:lo / 2^30 rounded toward zero (lo, hi are destroyed).
    .macro q30_to_int res, lo, hi
    cmp \hi, #0
    bge .Lpositive\@
    rsbs \lo, \lo, #0
    rsc \hi, \hi, #0
    mov \res, \lo, lsr #30
    orr \res, \res, \hi, lsl #2
    rsb \res, \res, #0
    b .Ldone\@
.Lpositive\@:
    mov \res, \lo, lsr #30
    orr \res, \res, \hi, lsl #2
.Ldone\@:
    .endm

@ In: r4 = scale x, r5 = scale y (8.8), r6 = angle / 256. Out: r7-r10 = pa,
@ pb, pc, pd (8.8), r11 = cos, r12 = sin (2.30). Clobbers r3, r6.
    arm_func affine_matrix
    ldr r3, =affine_cos_q30
    ldr r11, [r3, r6, lsl #2]
    add r3, r3, #1024               @ the sine table follows
    ldr r12, [r3, r6, lsl #2]
    mul_q30 r7, r4, r11, r3, r6
    mul_q30 r8, r4, r12, r3, r6
    rsb r8, r8, #0
    mul_q30 r9, r5, r12, r3, r6
    mul_q30 r10, r5, r11, r3, r6
    bx lr

@ SWI 0x0E: r2 (signed) entries of {s32 texture x, y (24.8); s16 screen x, y;
@ s16 scale x, y (8.8); u16 angle} at r0 (20 bytes each) become {s16 pa, pb,
@ pc, pd; s32 start x, y} at r1 (16 bytes each).
    arm_func swi_bg_affine_set
    stmfd sp!, {r0-r10, lr}
    cmp r2, #0
    ble 9f
1:  ldrsh r4, [r0, #12]
    ldrsh r5, [r0, #14]
    ldrb r6, [r0, #17]
    bl affine_matrix
    strh r7, [r1]
    strh r8, [r1, #2]
    strh r9, [r1, #4]
    strh r10, [r1, #6]
    ldrsh r8, [r0, #8]              @ screen x
    ldrsh r9, [r0, #10]             @ screen y
    @ start x = texture x - (screen x * scale x * cos - screen y * scale x * sin)
    ldr r7, [r0]
    mov r6, r7, asr #2
    mov r3, r7, lsl #30
    mul r10, r8, r4
    rsb r10, r10, #0
    smlal r3, r6, r10, r11
    mul r10, r9, r4
    smlal r3, r6, r10, r12
    q30_to_int r7, r3, r6
    str r7, [r1, #8]
    @ start y = texture y - (screen x * scale y * sin + screen y * scale y * cos)
    ldr r7, [r0, #4]
    mov r6, r7, asr #2
    mov r3, r7, lsl #30
    mul r10, r8, r5
    rsb r10, r10, #0
    smlal r3, r6, r10, r12
    mul r10, r9, r5
    rsb r10, r10, #0
    smlal r3, r6, r10, r11
    q30_to_int r7, r3, r6
    str r7, [r1, #12]
    add r0, r0, #20
    add r1, r1, #16
    subs r2, r2, #1
    bne 1b
9:  ldmfd sp!, {r0-r10, lr}
    bx lr

@ SWI 0x0F: r2 (signed) entries of {s16 scale x, y; u16 angle} at r0 (8 bytes
@ each) become pa, pb, pc, pd at r1, r1 + r3, r1 + 2 r3, r1 + 3 r3; the next
@ entry's go 4 r3 further.
    arm_func swi_obj_affine_set
    stmfd sp!, {r0-r10, lr}
    cmp r2, #0
    ble 9f
1:  ldrsh r4, [r0]
    ldrsh r5, [r0, #2]
    ldrb r6, [r0, #5]
    bl affine_matrix
    ldr r3, [sp, #12]               @ the caller's r3: the destination stride
    strh r7, [r1], r3
    strh r8, [r1], r3
    strh r9, [r1], r3
    strh r10, [r1], r3
    add r0, r0, #8
    subs r2, r2, #1
    bne 1b
9:  ldmfd sp!, {r0-r10, lr}
    bx lr
    .ltorg
