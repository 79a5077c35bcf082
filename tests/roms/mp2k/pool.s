@ The toy driver's main routine as the detector knows it: a routine whose
@ literal pool holds, in this order, SoundInfo's pointer cell, the stopped
@ ident, SoundInfo itself, the sound control register and a constant.
@ In assembly so that the pool keeps that order.
    .arm
    .section .text.toy_sound_main, "ax"
    .align 2
    .global toy_sound_main
    .type toy_sound_main, %function
@ Returns the pool's address in r0 and SoundInfo's in r1.
toy_sound_main:
    adr r0, toy_pool
    ldr r1, toy_pool_info
    bx lr
    .align 2
    .global toy_pool
toy_pool:
    .word 0x03007FF0
    .word 0x68736D53
toy_pool_info:
    .word sound_info
    .word 0x04000006
    .word 0x350
