// Condition codes and the N, Z, C, V rules: the one definition translated
// code, overlays and the interpreter's lowering all go through. Each setter
// reads and writes the CPSR once and touches only the flags it names.
#include <cstdint>

#include "runtime/runtime_abi.h"

namespace {

constexpr std::uint32_t kN = CPSR_N_BIT, kZ = CPSR_Z_BIT, kC = CPSR_C_BIT, kV = CPSR_V_BIT;

// Even codes test a predicate, the odd code after each its negation (so 15,
// after "always", never holds).
constexpr bool condition_holds(std::uint32_t cond, bool n, bool z, bool c, bool v) {
    const bool predicate[8] = {z, c, n, v, c && !z, n == v, !z && n == v, true};
    return predicate[cond >> 1] != ((cond & 1) != 0);
}

// For each condition, bit f is set when it holds for flags f = NZCV (CPSR
// bits 31-28).
constexpr std::uint16_t condition_mask(std::uint32_t cond) {
    std::uint16_t mask = 0;
    for (std::uint32_t f = 0; f < 16; ++f)
        if (condition_holds(cond, f & 8, f & 4, f & 2, f & 1))
            mask = static_cast<std::uint16_t>(mask | (1u << f));
    return mask;
}

constexpr std::uint16_t kConditions[16] = {
    condition_mask(0),  condition_mask(1),  condition_mask(2),  condition_mask(3),
    condition_mask(4),  condition_mask(5),  condition_mask(6),  condition_mask(7),
    condition_mask(8),  condition_mask(9),  condition_mask(10), condition_mask(11),
    condition_mask(12), condition_mask(13), condition_mask(14), condition_mask(15),
};

inline std::uint32_t nz_of(std::uint32_t r) {
    return (r & kN) | (r == 0 ? kZ : 0u);
}

inline void set_nzcv(std::uint32_t r, std::uint32_t carry, std::uint32_t overflow) {
    g_cpu.cpsr =
        (g_cpu.cpsr & ~(kN | kZ | kC | kV)) | nz_of(r) | (carry ? kC : 0u) | (overflow ? kV : 0u);
}

inline void set_carry(std::uint32_t bit) {
    g_cpu.cpsr = (g_cpu.cpsr & ~kC) | (bit ? kC : 0u);
}

} // namespace

extern "C" {

std::uint32_t arm_cond_passes(std::uint32_t cond) {
    return (kConditions[cond & 0xF] >> (g_cpu.cpsr >> 28)) & 1u;
}

void arm_set_nz(std::uint32_t r) {
    g_cpu.cpsr = (g_cpu.cpsr & ~(kN | kZ)) | nz_of(r);
}

void arm_set_nzc_logic(std::uint32_t r, std::uint32_t carry) {
    g_cpu.cpsr = (g_cpu.cpsr & ~(kN | kZ | kC)) | nz_of(r) | (carry != 0 ? kC : 0u);
}

void arm_set_nzcv_add(std::uint32_t a, std::uint32_t b, std::uint32_t r) {
    set_nzcv(r, r < a, (~(a ^ b) & (a ^ r)) >> 31);
}

void arm_set_nzcv_adc(std::uint32_t a, std::uint32_t b, std::uint32_t carry_in, std::uint32_t r) {
    const std::uint64_t sum = std::uint64_t{a} + b + carry_in;
    set_nzcv(r, static_cast<std::uint32_t>(sum >> 32) & 1u, (~(a ^ b) & (a ^ r)) >> 31);
}

void arm_set_nzcv_sub(std::uint32_t a, std::uint32_t b, std::uint32_t r) {
    set_nzcv(r, a >= b, ((a ^ b) & (a ^ r)) >> 31);
}

void arm_set_nzcv_sbc(std::uint32_t a, std::uint32_t b, std::uint32_t carry_in, std::uint32_t r) {
    const std::uint64_t sum = std::uint64_t{a} + static_cast<std::uint32_t>(~b) + carry_in;
    set_nzcv(r, static_cast<std::uint32_t>(sum >> 32) & 1u, ((a ^ b) & (a ^ r)) >> 31);
}

std::uint32_t arm_shift_lsl(std::uint32_t value, std::uint32_t n, std::uint32_t set_c) {
    if (n == 0)
        return value;
    const std::uint32_t result = n < 32 ? value << n : 0u;
    if (set_c)
        set_carry(n < 32 ? (value >> (32 - n)) & 1u : n == 32 ? value & 1u : 0u);
    return result;
}

std::uint32_t arm_shift_lsr(std::uint32_t value, std::uint32_t n, std::uint32_t set_c) {
    if (n == 0)
        return value;
    const std::uint32_t result = n < 32 ? value >> n : 0u;
    if (set_c)
        set_carry(n < 32 ? (value >> (n - 1)) & 1u : n == 32 ? value >> 31 : 0u);
    return result;
}

std::uint32_t arm_shift_asr(std::uint32_t value, std::uint32_t n, std::uint32_t set_c) {
    if (n == 0)
        return value;
    const std::uint32_t sign_fill = (value & kN) ? 0xFFFFFFFFu : 0u;
    const std::uint32_t result =
        n < 32 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> n) : sign_fill;
    if (set_c)
        set_carry(n < 32 ? (value >> (n - 1)) & 1u : value >> 31);
    return result;
}

std::uint32_t arm_shift_ror(std::uint32_t value, std::uint32_t n, std::uint32_t set_c) {
    if (n == 0)
        return value;
    const std::uint32_t k = n & 31;
    const std::uint32_t result = k == 0 ? value : (value >> k) | (value << (32 - k));
    if (set_c)
        set_carry(result >> 31);
    return result;
}

} // extern "C"
