// The flags a fast run of translated code keeps in locals: taken from the
// CPSR, every condition over them, and written back, against the
// architecture's table and the CPSR they came from.
#include <cstdint>

#include <gtest/gtest.h>

#include "support/condition_reference.hpp"

#include "armv4t/op_kind.hpp"
#include "runtime/abi/flag_rules.h"

namespace {

// I, F, T and a mode: bits a write-back must keep.
constexpr std::uint32_t kOtherBits = 0x000000F3u;

struct Locals {
    std::uint32_t n, z, c, v;
};

Locals locals_of(std::uint32_t cpsr) {
    return {arm_rule_local_n(cpsr), arm_rule_local_z(cpsr), arm_rule_local_c(cpsr),
            arm_rule_local_v(cpsr)};
}

TEST(LocalFlags, EveryConditionForEveryFlagSetFromTheCpsr) {
    for (std::uint32_t f = 0; f < 16; ++f) {
        const Locals l = locals_of((f << 28) | kOtherBits);
        for (std::uint32_t cond = 0; cond < 16; ++cond) {
            const bool expected =
                halvane::test::reference_condition(cond, f & 8, f & 4, f & 2, f & 1);
            EXPECT_EQ(arm_rule_local_cond(cond, l.n, l.z, l.c, l.v), expected ? 1u : 0u)
                << "cond " << cond << " flags " << f;
        }
    }
}

TEST(LocalFlags, WriteBackTakesOnlyTheMaskedFlags) {
    for (std::uint32_t f = 0; f < 16; ++f) {
        const Locals l = locals_of((f << 28) | kOtherBits);
        for (std::uint32_t mask = 0; mask < 16; ++mask) {
            // Over the opposite flags: the masked ones come from the locals.
            const std::uint32_t before = (((~f) & 0xFu) << 28) | kOtherBits;
            const std::uint32_t expected =
                (before & ~(mask << 28)) | (((f << 28) | kOtherBits) & (mask << 28));
            EXPECT_EQ(arm_rule_local_pack(before, mask << 28, l.n, l.z, l.c, l.v), expected)
                << "flags " << f << " mask " << mask;
        }
    }
}

// Setters leave the forms the rules read: N in bit 31 of a result, Z while
// the result is 0, V in bit 31 of the overflow word.
TEST(LocalFlags, ResultWordsReadAsTheirFlags) {
    struct Case {
        std::uint32_t n, z, c, v;
        std::uint32_t nzcv;
    };
    const Case cases[] = {
        {0u, 0u, 1u, 0u, 0x6u},                            // a result of 0 with carry: Z C
        {0x80000000u, 0x80000000u, 0u, 0x80000000u, 0x9u}, // N V
        {1u, 1u, 0u, 0x7FFFFFFFu, 0x0u},                   // none
    };
    for (const Case& k : cases) {
        EXPECT_EQ(arm_rule_local_pack(kOtherBits, 0xF0000000u, k.n, k.z, k.c, k.v),
                  (k.nzcv << 28) | kOtherBits);
        for (std::uint32_t cond = 0; cond < 16; ++cond)
            EXPECT_EQ(arm_rule_local_cond(cond, k.n, k.z, k.c, k.v),
                      arm_condition_holds(cond, k.nzcv));
    }
}

} // namespace

namespace {

// The multiplier's inline count against the one the interpreter charges.
TEST(LocalFlags, MultiplierCyclesAsTheInterpreterCounts) {
    const std::uint32_t values[] = {0u,          0xFFu,       0x100u,      0xFFFFu,
                                    0x10000u,    0xFFFFFFu,   0x1000000u,  0x7FFFFFFFu,
                                    0x80000000u, 0xFF000000u, 0xFFFF0000u, 0xFFFFFF00u,
                                    0xFFFFFFFFu, 0xFFFFFF7Fu, 0xFFFF7FFFu, 0x00800000u};
    for (std::uint32_t rs : values)
        for (std::uint32_t is_signed = 0; is_signed < 2; ++is_signed)
            for (std::uint32_t base = 0; base < 3; ++base)
                EXPECT_EQ(arm_rule_mul_cycles(rs, is_signed, base),
                          armv4t::multiply_cycles(rs, is_signed != 0, base))
                    << std::hex << rs << " signed " << is_signed;
}

} // namespace
