@ wait_vcount(line): spins until VCOUNT reads `line`. The loop's head is the
@ VCOUNT load itself, the shape the idle-loop elision recognises.
    .syntax unified
    .thumb
    .text
    .global wait_vcount
    .thumb_func
wait_vcount:
    ldr r1, =0x04000006
1:  ldrh r2, [r1]
    cmp r2, r0
    bne 1b
    bx lr
    .pool
