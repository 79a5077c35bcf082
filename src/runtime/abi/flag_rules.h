/* The condition codes, the N, Z, C, V rules and the register-specified
 * shifts on g_cpu as inline C, over the rules of armv4t/cpu_rules.h: the one
 * definition behind the ABI's flag functions (flags.cpp) and the inline forms
 * translated code compiles in (runtime/translated_fast.h). Each setter reads
 * and writes the CPSR once and touches only the flags it names. */
#ifndef HALVANE_RUNTIME_ABI_FLAG_RULES_H
#define HALVANE_RUNTIME_ABI_FLAG_RULES_H

#include <stdint.h>

#include "armv4t/cpu_rules.h"
#include "runtime/runtime_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

HALVANE_RULE_INLINE uint32_t arm_rule_cond_passes(uint32_t cond) {
    return arm_condition_holds(cond, g_cpu.cpsr >> 28);
}

HALVANE_RULE_INLINE uint32_t arm_rule_nz_of(uint32_t r) {
    return (r & CPSR_N_BIT) | (r == 0u ? CPSR_Z_BIT : 0u);
}

HALVANE_RULE_INLINE void arm_rule_set_nzcv(uint32_t r, uint32_t carry, uint32_t overflow) {
    g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT | CPSR_V_BIT)) |
                 arm_rule_nz_of(r) | (carry ? CPSR_C_BIT : 0u) | (overflow ? CPSR_V_BIT : 0u);
}

HALVANE_RULE_INLINE void arm_rule_set_carry(uint32_t bit) {
    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_C_BIT) | (bit ? CPSR_C_BIT : 0u);
}

HALVANE_RULE_INLINE void arm_rule_set_nz(uint32_t r) {
    g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT)) | arm_rule_nz_of(r);
}

HALVANE_RULE_INLINE void arm_rule_set_nzc_logic(uint32_t r, uint32_t carry) {
    g_cpu.cpsr = (g_cpu.cpsr & ~(CPSR_N_BIT | CPSR_Z_BIT | CPSR_C_BIT)) | arm_rule_nz_of(r) |
                 (carry != 0u ? CPSR_C_BIT : 0u);
}

HALVANE_RULE_INLINE void arm_rule_set_nzcv_add(uint32_t a, uint32_t b, uint32_t r) {
    arm_rule_set_nzcv(r, r < a, (~(a ^ b) & (a ^ r)) >> 31);
}

HALVANE_RULE_INLINE void arm_rule_set_nzcv_adc(uint32_t a, uint32_t b, uint32_t carry_in,
                                               uint32_t r) {
    const uint64_t sum = (uint64_t)a + b + carry_in;
    arm_rule_set_nzcv(r, (uint32_t)(sum >> 32) & 1u, (~(a ^ b) & (a ^ r)) >> 31);
}

HALVANE_RULE_INLINE void arm_rule_set_nzcv_sub(uint32_t a, uint32_t b, uint32_t r) {
    arm_rule_set_nzcv(r, a >= b, ((a ^ b) & (a ^ r)) >> 31);
}

HALVANE_RULE_INLINE void arm_rule_set_nzcv_sbc(uint32_t a, uint32_t b, uint32_t carry_in,
                                               uint32_t r) {
    const uint64_t sum = (uint64_t)a + (uint32_t)~b + carry_in;
    arm_rule_set_nzcv(r, (uint32_t)(sum >> 32) & 1u, ((a ^ b) & (a ^ r)) >> 31);
}

/* The flags of a fast run of translated code, held in locals between its
 * exits: N is bit 31 of n, Z is set while z is 0, C is c (0 or 1), V is bit
 * 31 of v. A setter then costs a move or two (n = z = result), and a
 * condition tests the locals. The CPSR is written whole at every exit. */
HALVANE_RULE_INLINE uint32_t arm_rule_local_n(uint32_t cpsr) {
    return cpsr;
}

HALVANE_RULE_INLINE uint32_t arm_rule_local_z(uint32_t cpsr) {
    return ~cpsr & CPSR_Z_BIT;
}

HALVANE_RULE_INLINE uint32_t arm_rule_local_c(uint32_t cpsr) {
    return (cpsr >> 29) & 1u;
}

HALVANE_RULE_INLINE uint32_t arm_rule_local_v(uint32_t cpsr) {
    return cpsr << 3;
}

/* cpsr with the flags of mask (CPSR bits 31-28) taken from the locals. */
HALVANE_RULE_INLINE uint32_t arm_rule_local_pack(uint32_t cpsr, uint32_t mask, uint32_t n,
                                                 uint32_t z, uint32_t c, uint32_t v) {
    const uint32_t flags = (n & CPSR_N_BIT) | (z == 0u ? CPSR_Z_BIT : 0u) |
                           ((c & 1u) ? CPSR_C_BIT : 0u) | ((v >> 31) ? CPSR_V_BIT : 0u);
    return (cpsr & ~mask) | (flags & mask);
}

/* Condition cond over the locals; a constant cond folds to its test. */
HALVANE_RULE_INLINE uint32_t arm_rule_local_cond(uint32_t cond, uint32_t n, uint32_t z, uint32_t c,
                                                 uint32_t v) {
    const uint32_t ge = (int32_t)(n ^ v) >= 0 ? 1u : 0u;
    switch (cond & 0xFu) {
    case 0x0u:
        return z == 0u;
    case 0x1u:
        return z != 0u;
    case 0x2u:
        return c != 0u;
    case 0x3u:
        return c == 0u;
    case 0x4u:
        return (int32_t)n < 0;
    case 0x5u:
        return (int32_t)n >= 0;
    case 0x6u:
        return (int32_t)v < 0;
    case 0x7u:
        return (int32_t)v >= 0;
    case 0x8u:
        return c != 0u && z != 0u;
    case 0x9u:
        return c == 0u || z == 0u;
    case 0xAu:
        return ge;
    case 0xBu:
        return !ge;
    case 0xCu:
        return z != 0u && ge;
    case 0xDu:
        return z == 0u || !ge;
    case 0xEu:
        return 1u;
    default:
        return 0u;
    }
}

/* The multiplier's cycles for rs, as armv4t::multiply_cycles counts them
 * (runtime_mul_cycles): base plus one for each byte above the lowest that is
 * not all sign (signed) or zero bits; inline for fast runs. */
HALVANE_RULE_INLINE uint32_t arm_rule_mul_cycles(uint32_t rs, uint32_t is_signed, uint32_t base) {
    const uint32_t x = (is_signed && (int32_t)rs < 0) ? ~rs : rs;
    if ((x >> 8) == 0u)
        return base + 1u;
    if ((x >> 16) == 0u)
        return base + 2u;
    if ((x >> 24) == 0u)
        return base + 3u;
    return base + 4u;
}

/* A shift by a register amount n (taken whole); with set_c the carry-out
 * goes to C, which an amount of 0 leaves as it is. */
HALVANE_RULE_INLINE uint32_t arm_rule_shift(uint32_t type, uint32_t value, uint32_t n,
                                            uint32_t set_c) {
    const ArmShift out = arm_barrel_shift(type, value, n, cpsr_c(), 1u);
    if (set_c)
        arm_rule_set_carry(out.carry);
    return out.value;
}

HALVANE_RULE_INLINE uint32_t arm_rule_shift_lsl(uint32_t value, uint32_t n, uint32_t set_c) {
    return arm_rule_shift(ARM_SHIFT_LSL, value, n, set_c);
}

HALVANE_RULE_INLINE uint32_t arm_rule_shift_lsr(uint32_t value, uint32_t n, uint32_t set_c) {
    return arm_rule_shift(ARM_SHIFT_LSR, value, n, set_c);
}

HALVANE_RULE_INLINE uint32_t arm_rule_shift_asr(uint32_t value, uint32_t n, uint32_t set_c) {
    return arm_rule_shift(ARM_SHIFT_ASR, value, n, set_c);
}

HALVANE_RULE_INLINE uint32_t arm_rule_shift_ror(uint32_t value, uint32_t n, uint32_t set_c) {
    return arm_rule_shift(ARM_SHIFT_ROR, value, n, set_c);
}

#ifdef __cplusplus
}
#endif

#endif
