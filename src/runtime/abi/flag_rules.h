/* The condition codes, the N, Z, C, V rules and the register-specified
 * shifts as inline C: the one definition behind the ABI's flag functions
 * (flags.cpp) and the inline forms translated code compiles in
 * (runtime/translated_fast.h). Each setter reads and writes the CPSR once
 * and touches only the flags it names. */
#ifndef HALVANE_RUNTIME_ABI_FLAG_RULES_H
#define HALVANE_RUNTIME_ABI_FLAG_RULES_H

#include <stdint.h>

#include "runtime/runtime_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Inlined even into the largest generated function, where the compiler's own
 * limits would leave a call per instruction. */
#if defined(__GNUC__)
#define HALVANE_RULE_INLINE static inline __attribute__((always_inline))
#else
#define HALVANE_RULE_INLINE static inline
#endif

/* For each condition, bit f is set when it holds for flags f = NZCV (CPSR
 * bits 31-28); flags.cpp checks the table against the rules it stands for. */
#ifdef __cplusplus
static constexpr uint16_t k_arm_condition_masks[16] = {
#else
static const uint16_t k_arm_condition_masks[16] = {
#endif
    0xF0F0u, 0x0F0Fu, 0xCCCCu, 0x3333u, 0xFF00u, 0x00FFu, 0xAAAAu, 0x5555u,
    0x0C0Cu, 0xF3F3u, 0xAA55u, 0x55AAu, 0x0A05u, 0xF5FAu, 0xFFFFu, 0x0000u,
};

HALVANE_RULE_INLINE uint32_t arm_rule_cond_passes(uint32_t cond) {
    return ((uint32_t)k_arm_condition_masks[cond & 0xFu] >> (g_cpu.cpsr >> 28)) & 1u;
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

HALVANE_RULE_INLINE uint32_t arm_rule_shift_lsl(uint32_t value, uint32_t n, uint32_t set_c) {
    if (n == 0u)
        return value;
    const uint32_t result = n < 32u ? value << n : 0u;
    if (set_c)
        arm_rule_set_carry(n < 32u ? (value >> (32u - n)) & 1u : n == 32u ? value & 1u : 0u);
    return result;
}

HALVANE_RULE_INLINE uint32_t arm_rule_shift_lsr(uint32_t value, uint32_t n, uint32_t set_c) {
    if (n == 0u)
        return value;
    const uint32_t result = n < 32u ? value >> n : 0u;
    if (set_c)
        arm_rule_set_carry(n < 32u ? (value >> (n - 1u)) & 1u : n == 32u ? value >> 31 : 0u);
    return result;
}

HALVANE_RULE_INLINE uint32_t arm_rule_shift_asr(uint32_t value, uint32_t n, uint32_t set_c) {
    if (n == 0u)
        return value;
    const uint32_t sign_fill = (value & CPSR_N_BIT) ? 0xFFFFFFFFu : 0u;
    const uint32_t result = n < 32u ? (uint32_t)((int32_t)value >> n) : sign_fill;
    if (set_c)
        arm_rule_set_carry(n < 32u ? (value >> (n - 1u)) & 1u : value >> 31);
    return result;
}

HALVANE_RULE_INLINE uint32_t arm_rule_shift_ror(uint32_t value, uint32_t n, uint32_t set_c) {
    if (n == 0u)
        return value;
    const uint32_t k = n & 31u;
    const uint32_t result = k == 0u ? value : (value >> k) | (value << (32u - k));
    if (set_c)
        arm_rule_set_carry(result >> 31);
    return result;
}

#ifdef __cplusplus
}
#endif

#endif
