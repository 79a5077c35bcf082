@ Rotation and scaling matrices for backgrounds and sprites, computed in
@ single precision (float.s) from cosine and sine tables (tables.s) indexed by
@ the angle's high byte; results are rounded toward zero.
    .include "macros.inc"
    .text

@ In: r0 = scale x, r1 = scale y (8.8), r2 = angle / 256. Out: r7-r10 = pa,
@ pb, pc, pd as floats. Clobbers r0-r3, r12.
    arm_func affine_matrix
    stmfd sp!, {r4-r6, r11, lr}
    mov r5, r1
    mov r6, r2
    bl f_from_int
    mvn r1, #7
    bl f_scale
    mov r4, r0                      @ scale x / 256
    mov r0, r5
    bl f_from_int
    mvn r1, #7
    bl f_scale
    mov r5, r0                      @ scale y / 256
    ldr r11, =affine_cos_f32
    ldr r1, [r11, r6, lsl #2]
    mov r0, r4
    bl f_mul
    mov r7, r0                      @ pa = sx cos
    add r11, r11, #1024             @ the sine table
    ldr r1, [r11, r6, lsl #2]
    mov r0, r4
    bl f_mul
    eor r8, r0, #0x80000000         @ pb = -sx sin
    ldr r1, [r11, r6, lsl #2]
    mov r0, r5
    bl f_mul
    mov r9, r0                      @ pc = sy sin
    sub r11, r11, #1024
    ldr r1, [r11, r6, lsl #2]
    mov r0, r5
    bl f_mul
    mov r10, r0                     @ pd = sy cos
    ldmfd sp!, {r4-r6, r11, lr}
    bx lr

    @ Stores the matrix entry `reg` (a float) as s16 8.8 at `addr`.
    .macro put_entry reg, addr:vararg
    mov r0, \reg
    bl f_times256_to_int
    strh r0, \addr
    .endm

    @ r0 = float texture coordinate / 256 - (screen x * `a` + screen y * `b`),
    @ for the entry at r4 whose texture coordinate lies at r4 + `coord`.
    .macro start_coordinate a, b, coord
    ldrsh r0, [r4, #8]
    bl f_from_int
    mov r1, \a
    bl f_mul
    mov r11, r0
    ldrsh r0, [r4, #10]
    bl f_from_int
    mov r1, \b
    bl f_mul
    mov r1, r11
    bl f_add
    eor r11, r0, #0x80000000
    ldr r0, [r4, #\coord]
    bl f_from_int
    mvn r1, #7
    bl f_scale
    mov r1, r11
    bl f_add
    .endm

@ SWI 0x0E: r2 (signed) entries of {s32 texture x, y (24.8); s16 screen x, y;
@ s16 scale x, y (8.8); u16 angle} at r0 (20 bytes each) become {s16 pa, pb,
@ pc, pd; s32 start x, y} at r1 (16 bytes each).
    arm_func swi_bg_affine_set
    stmfd sp!, {r0-r11, lr}
    mov r4, r0
    mov r5, r1
    movs r6, r2
    ble 9f
1:  ldrsh r0, [r4, #12]
    ldrsh r1, [r4, #14]
    ldrb r2, [r4, #17]
    bl affine_matrix
    put_entry r7, [r5]
    put_entry r8, [r5, #2]
    put_entry r9, [r5, #4]
    put_entry r10, [r5, #6]
    start_coordinate r7, r8, 0
    bl f_times256_to_int
    str r0, [r5, #8]
    start_coordinate r9, r10, 4
    bl f_times256_to_int
    str r0, [r5, #12]
    add r4, r4, #20
    add r5, r5, #16
    subs r6, r6, #1
    bne 1b
9:  ldmfd sp!, {r0-r11, lr}
    bx lr

@ SWI 0x0F: r2 (signed) entries of {s16 scale x, y; u16 angle} at r0 (8 bytes
@ each) become pa, pb, pc, pd at r1, r1 + r3, r1 + 2 r3, r1 + 3 r3; the next
@ entry's go 4 r3 further.
    arm_func swi_obj_affine_set
    stmfd sp!, {r0-r11, lr}
    mov r4, r0
    mov r5, r1
    mov r11, r3
    movs r6, r2
    ble 9f
1:  ldrsh r0, [r4]
    ldrsh r1, [r4, #2]
    ldrb r2, [r4, #5]
    bl affine_matrix
    put_entry r7, [r5], r11
    put_entry r8, [r5], r11
    put_entry r9, [r5], r11
    put_entry r10, [r5], r11
    add r4, r4, #8
    subs r6, r6, #1
    bne 1b
9:  ldmfd sp!, {r0-r11, lr}
    bx lr
    .ltorg
