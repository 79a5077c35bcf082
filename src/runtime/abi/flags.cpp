// Condition codes and the N, Z, C, V rules as ABI functions, for overlays and
// the interpreter's lowering; translated code compiles the same rules
// (flag_rules.h) inline.
#include <cstdint>

#include "runtime/abi/flag_rules.h"

namespace {

// Even codes test a predicate, the odd code after each its negation (so 15,
// after "always", never holds).
constexpr bool condition_holds(std::uint32_t cond, bool n, bool z, bool c, bool v) {
    const bool predicate[8] = {z, c, n, v, c && !z, n == v, !z && n == v, true};
    return predicate[cond >> 1] != ((cond & 1) != 0);
}

// For each condition, bit f is set when it holds for flags f = NZCV.
constexpr std::uint16_t condition_mask(std::uint32_t cond) {
    std::uint16_t mask = 0;
    for (std::uint32_t f = 0; f < 16; ++f)
        if (condition_holds(cond, f & 8, f & 4, f & 2, f & 1))
            mask = static_cast<std::uint16_t>(mask | (1u << f));
    return mask;
}

constexpr bool masks_match_rules() {
    for (std::uint32_t cond = 0; cond < 16; ++cond)
        if (k_arm_condition_masks[cond] != condition_mask(cond))
            return false;
    return true;
}
static_assert(masks_match_rules(), "the condition table of flag_rules.h");

} // namespace

extern "C" {

std::uint32_t arm_cond_passes(std::uint32_t cond) {
    return arm_rule_cond_passes(cond);
}

void arm_set_nz(std::uint32_t r) {
    arm_rule_set_nz(r);
}

void arm_set_nzc_logic(std::uint32_t r, std::uint32_t carry) {
    arm_rule_set_nzc_logic(r, carry);
}

void arm_set_nzcv_add(std::uint32_t a, std::uint32_t b, std::uint32_t r) {
    arm_rule_set_nzcv_add(a, b, r);
}

void arm_set_nzcv_adc(std::uint32_t a, std::uint32_t b, std::uint32_t carry_in, std::uint32_t r) {
    arm_rule_set_nzcv_adc(a, b, carry_in, r);
}

void arm_set_nzcv_sub(std::uint32_t a, std::uint32_t b, std::uint32_t r) {
    arm_rule_set_nzcv_sub(a, b, r);
}

void arm_set_nzcv_sbc(std::uint32_t a, std::uint32_t b, std::uint32_t carry_in, std::uint32_t r) {
    arm_rule_set_nzcv_sbc(a, b, carry_in, r);
}

std::uint32_t arm_shift_lsl(std::uint32_t value, std::uint32_t n, std::uint32_t set_c) {
    return arm_rule_shift_lsl(value, n, set_c);
}

std::uint32_t arm_shift_lsr(std::uint32_t value, std::uint32_t n, std::uint32_t set_c) {
    return arm_rule_shift_lsr(value, n, set_c);
}

std::uint32_t arm_shift_asr(std::uint32_t value, std::uint32_t n, std::uint32_t set_c) {
    return arm_rule_shift_asr(value, n, set_c);
}

std::uint32_t arm_shift_ror(std::uint32_t value, std::uint32_t n, std::uint32_t set_c) {
    return arm_rule_shift_ror(value, n, set_c);
}

} // extern "C"
