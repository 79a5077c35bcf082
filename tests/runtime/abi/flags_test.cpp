// Conditions, flag setters and register shifts against tables written from
// the architecture's rules, not from the code under test.
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/condition_reference.hpp"

#include "runtime/abi/cpu_state.hpp"

namespace {

// The four flags fill the CPSR's top four bits in the order N, Z, C, V, so a 4-bit number shifted
// left by 28 gives one flag combination.
constexpr std::uint32_t kN = 1u << 31, kZ = 1u << 30, kC = 1u << 29, kV = 1u << 28;
// Bits the flag functions must never touch: I, F, T and a mode.
constexpr std::uint32_t kOtherBits = 0xFFu & ~0x0Cu; // 0xF3: I, F, T, mode 0x13

// The text is 10 characters and a terminator, so it fits the 16-byte buffer.
std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Reads only the top four bits, so a full CPSR and a bare flag mask compare equal when their flags
// agree. kZ | kC gives "-ZC-", with or without the other bits.
std::string flags(std::uint32_t cpsr) {
    std::string s;
    s += (cpsr & kN) ? 'N' : '-';
    s += (cpsr & kZ) ? 'Z' : '-';
    s += (cpsr & kC) ? 'C' : '-';
    s += (cpsr & kV) ? 'V' : '-';
    return s;
}

// The flags live in the global g_cpu, so the runtime is reset on both sides of each test and no
// flag state passes from one to the next.
class Flags : public ::testing::Test {
protected:
    void SetUp() override { halvane::runtime_reset_for_tests(); }
    void TearDown() override { halvane::runtime_reset_for_tests(); }
};

// Conditions run to 31, not 15, while the reference gets only the low four bits. This pins down
// that arm_cond_passes ignores bit 4: condition 17 must answer as condition 1 does.
TEST_F(Flags, EveryConditionForEveryFlagSet) {
    for (std::uint32_t cond = 0; cond < 32; ++cond) {
        for (std::uint32_t f = 0; f < 16; ++f) {
            // Bit 3 of f lands on N and bit 0 on V, which is the order the reference takes them
            // in. For f = 6 the CPSR is 0x600000F3, with Z and C set.
            g_cpu.cpsr = (f << 28) | kOtherBits;
            const bool expected =
                halvane::test::reference_condition(cond & 0xF, f & 8, f & 4, f & 2, f & 1);
            const std::uint32_t got = arm_cond_passes(cond);
            // The answer must be exactly 1 or 0; another non-zero value for "passes" would fail
            // here.
            EXPECT_EQ(got, expected ? 1u : 0u)
                << "cond " << cond << " with flags " << flags(g_cpu.cpsr);
            // Evaluating a condition must be a pure read, so the whole CPSR is compared, not just
            // its flags.
            EXPECT_EQ(g_cpu.cpsr, (f << 28) | kOtherBits) << "the test changed the CPSR";
        }
    }
}

// One call of a flag setter. The lambdas capture nothing, so they convert to plain function
// pointers and the table needs no allocation.
struct SetterCase {
    const char* what;
    void (*apply)();
    std::uint32_t before; // flags before (other bits are added)
    std::uint32_t after;  // flags expected
};

// The last argument of the arithmetic setters is the result, worked out by the caller. After a
// subtraction C means "no borrow": 5-5 sets it and 0-1 clears it. The third argument of sbc is
// that carry, so 0 takes one more away: 0-0-1 gives 0xFFFFFFFF. For logic any non-zero carry
// counts as set, hence the 2, and V keeps its old value. Flags that must change start out
// opposite, so a setter that writes nothing fails.
const SetterCase kSetterCases[] = {
    {"add 0xFFFFFFFF+1", [] { arm_set_nzcv_add(0xFFFFFFFF, 1, 0); }, kN | kV, kZ | kC},
    {"add 0x7FFFFFFF+1", [] { arm_set_nzcv_add(0x7FFFFFFF, 1, 0x80000000); }, kZ | kC, kN | kV},
    {"add 1+2", [] { arm_set_nzcv_add(1, 2, 3); }, kN | kZ | kC | kV, 0},
    {"sub 5-5", [] { arm_set_nzcv_sub(5, 5, 0); }, kN | kV, kZ | kC},
    {"sub 0-1", [] { arm_set_nzcv_sub(0, 1, 0xFFFFFFFF); }, kZ | kC | kV, kN},
    {"sub 0x80000000-1", [] { arm_set_nzcv_sub(0x80000000, 1, 0x7FFFFFFF); }, kN | kZ, kC | kV},
    {"adc 0xFFFFFFFF+0+1", [] { arm_set_nzcv_adc(0xFFFFFFFF, 0, 1, 0); }, kN | kV, kZ | kC},
    {"adc 0x7FFFFFFF+0+1", [] { arm_set_nzcv_adc(0x7FFFFFFF, 0, 1, 0x80000000); }, kC, kN | kV},
    {"adc 0xFFFFFFFF+0xFFFFFFFF+1", [] { arm_set_nzcv_adc(0xFFFFFFFF, 0xFFFFFFFF, 1, 0xFFFFFFFF); },
     kZ, kN | kC},
    {"sbc 0-0-1", [] { arm_set_nzcv_sbc(0, 0, 0, 0xFFFFFFFF); }, kZ | kC, kN},
    {"sbc 5-5-0", [] { arm_set_nzcv_sbc(5, 5, 1, 0); }, kN, kZ | kC},
    {"sbc 0x80000000-0-1", [] { arm_set_nzcv_sbc(0x80000000, 0, 0, 0x7FFFFFFF); }, kN, kC | kV},
    {"logic 0 carry 2", [] { arm_set_nzc_logic(0, 2); }, kN | kV, kZ | kC | kV},
    {"logic 0x80000000 carry 0", [] { arm_set_nzc_logic(0x80000000, 0); }, kZ | kC, kN},
    {"nz 0 keeps C and V", [] { arm_set_nz(0); }, kN | kC | kV, kZ | kC | kV},
    {"nz negative", [] { arm_set_nz(0x80000000); }, kZ, kN},
};

TEST_F(Flags, SettersWriteOnlyTheirFlags) {
    for (const SetterCase& c : kSetterCases) {
        g_cpu.cpsr = c.before | kOtherBits;
        c.apply();
        EXPECT_EQ(flags(g_cpu.cpsr), flags(c.after)) << c.what;
        // The mask drops the four flags. What is left must equal kOtherBits exactly, so bits 8 to
        // 27 must stay zero too.
        EXPECT_EQ(g_cpu.cpsr & 0x0FFFFFFFu, kOtherBits)
            << c.what << ": other CPSR bits changed, " << hex(g_cpu.cpsr);
    }
}

// Lies outside 0 and 1, so "carry unchanged" can't be mistaken for a carry value.
constexpr int kKeep = -1;

// One register-specified shift. The carry is the expected shifter carry; whether it reaches the
// CPSR depends on set_carry, which the test varies itself.
struct ShiftCase {
    const char* name;
    std::uint32_t (*fn)(std::uint32_t, std::uint32_t, std::uint32_t);
    std::uint32_t value;
    std::uint32_t amount;
    std::uint32_t result;
    int carry; // 0, 1, or kKeep
};

// The amounts sit around the edges of a 32-bit shift. By 0, value and carry stay. By 32, lsl gives
// 0 and carries out bit 0, lsr gives 0 and carries out bit 31; beyond 32 both carry 0. From 32 on,
// asr fills value and carry with the sign bit. ror depends on the amount modulo 32: 255 = 7 * 32 +
// 31 acts as 31, while 32 and 64 leave the value and copy bit 31 to the carry.
const ShiftCase kShiftCases[] = {
    {"lsl", arm_shift_lsl, 0x80000001u, 0, 0x80000001u, kKeep},
    {"lsl", arm_shift_lsl, 0x80000001u, 1, 0x00000002u, 1},
    {"lsl", arm_shift_lsl, 0x80000001u, 31, 0x80000000u, 0},
    {"lsl", arm_shift_lsl, 0x80000001u, 32, 0x00000000u, 1},
    {"lsl", arm_shift_lsl, 0x80000001u, 33, 0x00000000u, 0},
    {"lsl", arm_shift_lsl, 0x80000001u, 64, 0x00000000u, 0},
    {"lsl", arm_shift_lsl, 0x80000001u, 255, 0x00000000u, 0},
    {"lsl", arm_shift_lsl, 0x40000002u, 0, 0x40000002u, kKeep},
    {"lsl", arm_shift_lsl, 0x40000002u, 1, 0x80000004u, 0},
    {"lsl", arm_shift_lsl, 0x40000002u, 31, 0x00000000u, 1},
    {"lsl", arm_shift_lsl, 0x40000002u, 32, 0x00000000u, 0},
    {"lsl", arm_shift_lsl, 0x40000002u, 33, 0x00000000u, 0},
    {"lsl", arm_shift_lsl, 0x40000002u, 64, 0x00000000u, 0},
    {"lsl", arm_shift_lsl, 0x40000002u, 255, 0x00000000u, 0},
    {"lsr", arm_shift_lsr, 0x80000001u, 0, 0x80000001u, kKeep},
    {"lsr", arm_shift_lsr, 0x80000001u, 1, 0x40000000u, 1},
    {"lsr", arm_shift_lsr, 0x80000001u, 31, 0x00000001u, 0},
    {"lsr", arm_shift_lsr, 0x80000001u, 32, 0x00000000u, 1},
    {"lsr", arm_shift_lsr, 0x80000001u, 33, 0x00000000u, 0},
    {"lsr", arm_shift_lsr, 0x80000001u, 64, 0x00000000u, 0},
    {"lsr", arm_shift_lsr, 0x80000001u, 255, 0x00000000u, 0},
    {"lsr", arm_shift_lsr, 0x40000002u, 0, 0x40000002u, kKeep},
    {"lsr", arm_shift_lsr, 0x40000002u, 1, 0x20000001u, 0},
    {"lsr", arm_shift_lsr, 0x40000002u, 31, 0x00000000u, 1},
    {"lsr", arm_shift_lsr, 0x40000002u, 32, 0x00000000u, 0},
    {"lsr", arm_shift_lsr, 0x40000002u, 33, 0x00000000u, 0},
    {"lsr", arm_shift_lsr, 0x40000002u, 64, 0x00000000u, 0},
    {"lsr", arm_shift_lsr, 0x40000002u, 255, 0x00000000u, 0},
    {"asr", arm_shift_asr, 0x80000001u, 0, 0x80000001u, kKeep},
    {"asr", arm_shift_asr, 0x80000001u, 1, 0xC0000000u, 1},
    {"asr", arm_shift_asr, 0x80000001u, 31, 0xFFFFFFFFu, 0},
    {"asr", arm_shift_asr, 0x80000001u, 32, 0xFFFFFFFFu, 1},
    {"asr", arm_shift_asr, 0x80000001u, 33, 0xFFFFFFFFu, 1},
    {"asr", arm_shift_asr, 0x80000001u, 64, 0xFFFFFFFFu, 1},
    {"asr", arm_shift_asr, 0x80000001u, 255, 0xFFFFFFFFu, 1},
    {"asr", arm_shift_asr, 0x40000002u, 0, 0x40000002u, kKeep},
    {"asr", arm_shift_asr, 0x40000002u, 1, 0x20000001u, 0},
    {"asr", arm_shift_asr, 0x40000002u, 31, 0x00000000u, 1},
    {"asr", arm_shift_asr, 0x40000002u, 32, 0x00000000u, 0},
    {"asr", arm_shift_asr, 0x40000002u, 33, 0x00000000u, 0},
    {"asr", arm_shift_asr, 0x40000002u, 64, 0x00000000u, 0},
    {"asr", arm_shift_asr, 0x40000002u, 255, 0x00000000u, 0},
    {"ror", arm_shift_ror, 0x80000001u, 0, 0x80000001u, kKeep},
    {"ror", arm_shift_ror, 0x80000001u, 1, 0xC0000000u, 1},
    {"ror", arm_shift_ror, 0x80000001u, 31, 0x00000003u, 0},
    {"ror", arm_shift_ror, 0x80000001u, 32, 0x80000001u, 1},
    {"ror", arm_shift_ror, 0x80000001u, 33, 0xC0000000u, 1},
    {"ror", arm_shift_ror, 0x80000001u, 64, 0x80000001u, 1},
    {"ror", arm_shift_ror, 0x80000001u, 255, 0x00000003u, 0},
    {"ror", arm_shift_ror, 0x40000002u, 0, 0x40000002u, kKeep},
    {"ror", arm_shift_ror, 0x40000002u, 1, 0x20000001u, 0},
    {"ror", arm_shift_ror, 0x40000002u, 31, 0x80000004u, 1},
    {"ror", arm_shift_ror, 0x40000002u, 32, 0x40000002u, 0},
    {"ror", arm_shift_ror, 0x40000002u, 33, 0x20000001u, 0},
    {"ror", arm_shift_ror, 0x40000002u, 64, 0x40000002u, 0},
    {"ror", arm_shift_ror, 0x40000002u, 255, 0x80000004u, 1},
    {"lsl", arm_shift_lsl, 0x00000001u, 32, 0x00000000u, 1},
    {"lsl", arm_shift_lsl, 0x00000001u, 33, 0x00000000u, 0},
    {"lsr", arm_shift_lsr, 0x80000000u, 32, 0x00000000u, 1},
    {"asr", arm_shift_asr, 0x80000000u, 40, 0xFFFFFFFFu, 1},
};

TEST_F(Flags, RegisterShiftsAndTheirCarry) {
    for (const ShiftCase& c : kShiftCases) {
        // Both starting values of C are needed: with only one, a carry wrongly kept and a carry
        // rightly written could look the same.
        for (std::uint32_t c_before : {0u, kC}) {
            for (std::uint32_t set_carry : {0u, 1u}) {
                // N and V start set because a shift helper may write C alone; clearing either one
                // shows up in the full CPSR comparison below.
                g_cpu.cpsr = c_before | kN | kV | kOtherBits;
                const std::uint32_t got = c.fn(c.value, c.amount, set_carry);
                const std::string where =
                    std::string(c.name) + "(" + hex(c.value) + ", " + std::to_string(c.amount) +
                    ", " + std::to_string(set_carry) + ") with C " + (c_before ? "set" : "clear");
                EXPECT_EQ(hex(got), hex(c.result)) << where;
                // C changes only when the caller asks for it and the amount is not 0. For lsl of
                // 0x80000001 by 1 with set_carry 1, C ends set; with set_carry 0 it stays as it
                // was.
                const std::uint32_t want_c =
                    (set_carry == 0 || c.carry == kKeep) ? c_before : (c.carry ? kC : 0u);
                EXPECT_EQ(g_cpu.cpsr, want_c | kN | kV | kOtherBits)
                    << where << ": CPSR " << hex(g_cpu.cpsr);
            }
        }
    }
}

// The answer is the number 1, not the mask bit 29, since it is used as an addend.
TEST_F(Flags, CarryInputReadsTheCFlag) {
    g_cpu.cpsr = kC | kOtherBits;
    EXPECT_EQ(cpsr_c(), 1u);
    // All flags but C are set, so reading a neighbouring bit would give 1 and fail.
    g_cpu.cpsr = kN | kZ | kV | kOtherBits;
    EXPECT_EQ(cpsr_c(), 0u);
}

// FIQ, IRQ, Supervisor, Abort and Undefined have banks 1 to 5. User (0x10) and System (0x1F) share
// bank 0, and mode values the architecture does not define must fall there as well, so the index
// stays within 0 to 5 for all 32 values.
TEST(CpuBanks, BankIndexOfEveryMode) {
    for (std::uint32_t mode = 0; mode < 0x20; ++mode) {
        std::uint32_t expected = 0;
        switch (mode) {
        case 0x11:
            expected = 1;
            break;
        case 0x12:
            expected = 2;
            break;
        case 0x13:
            expected = 3;
            break;
        case 0x17:
            expected = 4;
            break;
        case 0x1B:
            expected = 5;
            break;
        default:
            break;
        }
        EXPECT_EQ(halvane::cpu_bank_index(mode), expected) << "mode " << hex(mode);
    }
}

} // namespace
