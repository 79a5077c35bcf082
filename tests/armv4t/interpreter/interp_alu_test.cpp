// Conditions, the barrel shifter, data-processing results and flags, and the
// value R15 reads as in each operand position.
#include "interp_fixture.hpp"

#include <gtest/gtest.h>

#include "support/condition_reference.hpp"

namespace interp_test {
namespace {

using armv4t::kFlagC;
using armv4t::kFlagN;
using armv4t::kFlagV;
using armv4t::kFlagZ;
using armv4t::StepResult;

// The tables below combine these by OR. They are constexpr because N | V is promoted to int, and a
// braced initialiser accepts that for a std::uint8_t field only when it is a constant that fits.
constexpr std::uint8_t N = kFlagN, Z = kFlagZ, C = kFlagC, V = kFlagV;

// Crosses the 16 condition codes with the 16 NZCV settings, 256 pairs in all, and compares each
// with the reference function. The flags sit in the low four bits, so f counts straight through
// their combinations.
TEST(Conditions, EachCodeAgainstFlagCombinations) {
    auto expect = [](std::uint8_t cond, std::uint8_t f) {
        return halvane::test::reference_condition(cond, f & N, f & Z, f & C, f & V);
    };
    for (std::uint8_t cond = 0; cond < 16; ++cond)
        for (std::uint8_t f = 0; f < 16; ++f) {
            // Bits above NZCV (I, F, T, bit 7) never matter.
            std::uint8_t flags = static_cast<std::uint8_t>(f | 0xF0);
            EXPECT_EQ(armv4t::condition_passes(cond, &flags), expect(cond, f))
                << "cond " << int(cond) << " flags " << flags_text(f);
        }
    // Spot checks that do not rely on the formula above.
    std::uint8_t zc = Z | C, nv = N | V, n_only = N;
    // C alone would satisfy HI, so setting Z as well shows that both halves of the rule are
    // tested. LS is the exact opposite and passes on the same flags.
    EXPECT_FALSE(armv4t::condition_passes(8, &zc));     // HI needs C and not Z
    EXPECT_TRUE(armv4t::condition_passes(9, &zc));      // LS
    EXPECT_TRUE(armv4t::condition_passes(12, &nv));     // GT: N == V, Z clear
    EXPECT_TRUE(armv4t::condition_passes(11, &n_only)); // LT
    // 16 does not fit the four-bit condition field, so the loop above never reaches it; such a
    // code has to fail.
    EXPECT_FALSE(armv4t::condition_passes(16, &zc));
}

// The program counter is not reset between the three steps, so the expected offsets add up: 4,
// then 8, then 10 after the two-byte Thumb instruction. With all flags clear, Z is clear and EQ
// fails each time.
TEST_F(InterpTest, FailedConditionAdvancesWithoutEffect) {
    cpu.r[1] = 5;
    cpu.flags = 0;
    EXPECT_EQ(arm(0x03A01007), StepResult::Next); // moveq r1, #7
    EXPECT_EQ(cpu.r[1], 5u);
    EXPECT_EQ(cpu.r[15], kPc + 4);
    EXPECT_EQ(arm(0x0F000000), StepResult::Next); // swieq: skipped
    EXPECT_EQ(cpu.r[15], kPc + 8);
    // A taken branch to itself would leave R15 at kPc + 8, so reaching kPc + 10 proves it was not
    // taken.
    EXPECT_EQ(thumb(0xD0FE), StepResult::Next); // beq .
    EXPECT_EQ(cpu.r[15], kPc + 10);
}

// One MOVS through the shifter. MOVS copies the shifter's carry into C, which makes that carry
// visible from outside. Rows with an immediate shift or operand don't use the amount, and the two
// "imm" rows don't use x either.
struct ShiftCase {
    const char* name;
    std::uint32_t word; // movs r0, r1, <shift> (r2 holds a register amount)
    std::uint32_t amount;
    std::uint32_t x;
    bool carry_in;
    std::uint32_t value;
    bool carry_out;
};

TEST_F(InterpTest, ShifterValueAndCarry) {
    // Both end bits are set, so a shift by one place in either direction pushes out a 1, and ASR
    // has a sign bit to spread.
    constexpr std::uint32_t X = 0x80000001;
    // Register amounts cluster around 32, where value and carry change rules: LSL by 32 gives 0
    // with bit 0 as carry, by 33 gives 0 with carry clear. Just the low byte of r2 counts, so
    // 0x120 acts as 32. An amount of zero keeps C. In the immediate forms a zero field means
    // something else for LSR and ASR (32 places) and for ROR (RRX): X with C set becomes
    // 0x80000000 | 0x40000000 = 0xC0000000. The rows for 1 and 31 places start with C opposite to
    // the expected carry, so a stale C fails.
    const ShiftCase cases[] = {
        {"lsl r 0", 0xE1B00211, 0, X, false, X, false},
        {"lsl r 0 keeps C", 0xE1B00211, 0, X, true, X, true},
        {"lsl r 1", 0xE1B00211, 1, X, false, 0x00000002, true},
        {"lsl r 31", 0xE1B00211, 31, X, true, 0x80000000, false},
        {"lsl r 32", 0xE1B00211, 32, X, false, 0, true},
        {"lsl r 33", 0xE1B00211, 33, X, true, 0, false},
        {"lsl r 0x120", 0xE1B00211, 0x120, X, false, 0, true},
        {"lsr r 0", 0xE1B00231, 0, X, true, X, true},
        {"lsr r 1", 0xE1B00231, 1, X, false, 0x40000000, true},
        {"lsr r 31", 0xE1B00231, 31, X, true, 1, false},
        {"lsr r 32", 0xE1B00231, 32, X, false, 0, true},
        {"lsr r 33", 0xE1B00231, 33, X, true, 0, false},
        {"lsr r 0x120", 0xE1B00231, 0x120, X, false, 0, true},
        {"asr r 0", 0xE1B00251, 0, X, false, X, false},
        {"asr r 1", 0xE1B00251, 1, X, false, 0xC0000000, true},
        {"asr r 31", 0xE1B00251, 31, X, true, 0xFFFFFFFF, false},
        {"asr r 32", 0xE1B00251, 32, X, false, 0xFFFFFFFF, true},
        {"asr r 33", 0xE1B00251, 33, X, false, 0xFFFFFFFF, true},
        {"asr r 33 positive", 0xE1B00251, 33, 0x7FFFFFFF, true, 0, false},
        {"asr r 0x120", 0xE1B00251, 0x120, X, false, 0xFFFFFFFF, true},
        {"ror r 0", 0xE1B00271, 0, X, false, X, false},
        {"ror r 1", 0xE1B00271, 1, X, false, 0xC0000000, true},
        {"ror r 31", 0xE1B00271, 31, X, true, 0x00000003, false},
        {"ror r 32", 0xE1B00271, 32, X, false, X, true},
        {"ror r 33", 0xE1B00271, 33, X, false, 0xC0000000, true},
        {"ror r 0x120", 0xE1B00271, 0x120, X, false, X, true},
        {"lsl #0", 0xE1B00001, 0, X, true, X, true},
        {"lsl #1", 0xE1B00081, 0, X, false, 2, true},
        {"lsr #1", 0xE1B000A1, 0, X, false, 0x40000000, true},
        {"lsr #32", 0xE1B00021, 0, X, false, 0, true},
        {"asr #32", 0xE1B00041, 0, X, false, 0xFFFFFFFF, true},
        {"asr #32 positive", 0xE1B00041, 0, 0x40000000, true, 0, false},
        {"rrx C set", 0xE1B00061, 0, X, true, 0xC0000000, true},
        {"rrx C clear", 0xE1B00061, 0, 2, false, 1, false},
        {"imm rotated", 0xE3B00102, 0, 0, false, 0x80000000, true},
        {"imm unrotated keeps C", 0xE3B000FF, 0, 0, true, 0xFF, true},
    };
    for (const ShiftCase& c : cases) {
        cpu.r[15] = kPc;
        cpu.r[1] = c.x;
        cpu.r[2] = c.amount;
        // Assigning the whole byte also clears what the previous row left in N, Z and V.
        cpu.flags = c.carry_in ? C : 0;
        arm(c.word);
        EXPECT_EQ(cpu.r[0], c.value) << c.name;
        EXPECT_EQ(cpu.carry(), c.carry_out) << c.name;
    }
}

// One register-form instruction with its inputs and the full NZCV state expected afterwards,
// including flags that must survive.
struct AluCase {
    const char* name;
    std::uint32_t word; // <op> r0, r1, r2
    std::uint32_t r1, r2;
    std::uint8_t flags_in;
    std::uint32_t r0; // expected; kKeep = unwritten
    std::uint8_t flags_out;
};
// Loaded into r0 before each row, so TST, TEQ, CMP and CMN pass only if they leave r0 alone. A row
// that writes r0 must not expect this value, or a missing write would go unnoticed.
constexpr std::uint32_t kKeep = 0xDEADBEEF;

TEST_F(InterpTest, DataProcessingResultsAndFlags) {
    // C after a subtraction means "no borrow": 0 - 1 clears it, 5 - 5 sets it. SBC and RSC take
    // one more away when C is clear, so 5 - 3 gives 1 without carry and 2 with it. Logical
    // operations leave V alone and, with an unshifted operand, C too. The rows without S start
    // from flags that the result would contradict: 0xFFFFFFFF + 1 would set Z and C, yet N and V
    // must remain.
    const AluCase cases[] = {
        {"adds overflow", 0xE0910002, 0x7FFFFFFF, 1, 0, 0x80000000, N | V},
        {"adds carry to zero", 0xE0910002, 0xFFFFFFFF, 1, 0, 0, Z | C},
        {"subs borrow", 0xE0510002, 0, 1, 0, 0xFFFFFFFF, N},
        {"subs equal", 0xE0510002, 5, 5, 0, 0, Z | C},
        {"subs overflow", 0xE0510002, 0x80000000, 1, 0, 0x7FFFFFFF, C | V},
        {"rsbs", 0xE0710002, 1, 0, 0, 0xFFFFFFFF, N},
        {"adcs carry in", 0xE0B10002, 1, 1, C, 3, 0},
        {"adcs carry out", 0xE0B10002, 0xFFFFFFFF, 0, C, 0, Z | C},
        {"sbcs no carry", 0xE0D10002, 5, 3, 0, 1, C},
        {"sbcs carry", 0xE0D10002, 5, 3, C, 2, C},
        {"sbcs to borrow", 0xE0D10002, 0, 0, 0, 0xFFFFFFFF, N},
        {"rscs", 0xE0F10002, 3, 5, 0, 1, C},
        {"ands keeps C and V", 0xE0110002, 0xF0, 0x0F, C | V, 0, Z | C | V},
        {"eors", 0xE0310002, 0xFFFF0000, 0x0000FFFF, 0, 0xFFFFFFFF, N},
        {"orrs", 0xE1910002, 0, 0, N, 0, Z},
        {"bics", 0xE1D10002, 0xFF, 0x0F, 0, 0xF0, 0},
        {"mvns", 0xE1F00002, 0, 0, 0, 0xFFFFFFFF, N},
        {"movs", 0xE1B00002, 0, 0x80000000, Z, 0x80000000, N},
        {"tst", 0xE1110002, 1, 2, 0, kKeep, Z},
        {"teq", 0xE1310002, 5, 5, N, kKeep, Z},
        {"cmp", 0xE1510002, 1, 2, 0, kKeep, N},
        {"cmn", 0xE1710002, 0xFFFFFFFF, 1, 0, kKeep, Z | C},
        {"add without s", 0xE0810002, 0xFFFFFFFF, 1, N | V, 0, N | V},
        {"sub without s", 0xE0410002, 0, 1, Z, 0xFFFFFFFF, Z},
        {"rsc without s", 0xE0E10002, 3, 5, 0, 1, 0},
    };
    for (const AluCase& c : cases) {
        cpu.r[15] = kPc;
        cpu.r[0] = kKeep;
        cpu.r[1] = c.r1;
        cpu.r[2] = c.r2;
        cpu.flags = c.flags_in;
        EXPECT_EQ(arm(c.word), StepResult::Next) << c.name;
        EXPECT_EQ(cpu.r[0], c.r0) << c.name;
        EXPECT_EQ(flags_text(cpu.flags), flags_text(c.flags_out)) << c.name;
    }
}

// Runs the Thumb encodings through the same kind of check and also requires R15 to advance by two.
TEST_F(InterpTest, ThumbAluForms) {
    struct Case {
        const char* name;
        std::uint32_t half;
        std::uint32_t r0, r1;
        std::uint8_t flags_in;
        std::uint32_t expect_r0;
        std::uint8_t flags_out;
    };
    // ROR by 36 turns by 36 mod 32 = 4 places: 0x10 becomes 1, and the last bit moved out is 0.
    // NEG is 0 - r1, so negating zero borrows nothing and sets C. The high-register rows produce 0
    // from flags that would differ if they were updated.
    const Case cases[] = {
        {"lsl r0, r1 by 32", 0x4088, 1, 32, 0, 0, Z | C},
        {"lsr r0, r1 by 0 keeps C", 0x40C8, 0x80000000, 0, C, 0x80000000, N | C},
        {"ror r0, r1 by 36", 0x41C8, 0x10, 36, 0, 0x1, 0},
        {"neg r0, r1", 0x4248, 0, 7, 0, 0xFFFFFFF9, N},
        {"neg zero", 0x4248, 7, 0, 0, 0, Z | C},
        {"mul r0, r1", 0x4348, 3, 5, C | V, 15, C | V},
        {"mvn r0, r1", 0x43C8, 0, 0, 0, 0xFFFFFFFF, N},
        {"adc r0, r1", 0x4148, 1, 1, C, 3, 0},
        {"sbc r0, r1", 0x4188, 1, 1, 0, 0xFFFFFFFF, N},
        {"cmn r0, r1", 0x42C8, 1, 0xFFFFFFFF, 0, 1, Z | C},
        {"lsl r0, r1, #1 (format 1)", 0x0048, 0, 0x80000001, 0, 2, C},
        {"asr r0, r1, #32 (format 1)", 0x1008, 0, 0x80000000, 0, 0xFFFFFFFF, N | C},
        {"sub r0, r1, #1 (format 2)", 0x1E48, 0, 0, 0, 0xFFFFFFFF, N},
        {"add r0, #255 (format 3)", 0x30FF, 1, 0, 0, 0x100, 0},
        {"hi add r0, r1 keeps flags", 0x4408, 0xFFFFFFFF, 1, Z, 0, Z},
        {"hi mov r0, r1 keeps flags", 0x4608, 0, 0, N, 0, N},
    };
    for (const Case& c : cases) {
        cpu.r[15] = kPc;
        cpu.r[0] = c.r0;
        cpu.r[1] = c.r1;
        cpu.flags = c.flags_in;
        EXPECT_EQ(thumb(c.half), StepResult::Next) << c.name;
        EXPECT_EQ(cpu.r[0], c.expect_r0) << c.name;
        EXPECT_EQ(flags_text(cpu.flags), flags_text(c.flags_out)) << c.name;
        EXPECT_EQ(cpu.r[15], kPc + 2) << c.name;
    }
}

// R15 reads ahead of the instruction: by 8 in ARM state, by 12 when the shift amount comes from a
// register, by 4 in Thumb state.
TEST_F(InterpTest, ProgramCounterAsOperand) {
    struct Case {
        const char* name;
        bool thumb;
        std::uint32_t pc;
        std::uint32_t code;
        std::uint32_t expect_r0;
    };
    constexpr std::uint32_t A = kPc;     // word aligned
    constexpr std::uint32_t H = kPc + 2; // Thumb, not word aligned
    // From H, the high-register forms keep bit 1 and give kPc + 6, while the address form first
    // rounds down to kPc + 4 and then adds its 4. The "arm rs" row shifts 1 by the low byte of
    // R15, so kPc must keep that byte below 32 for the expected value to be defined in C++.
    const Case cases[] = {
        {"arm rn", false, A, 0xE28F0000, A + 8},                   // add r0, pc, #0
        {"arm rn, register shift", false, A, 0xE08F0211, A + 12},  // add r0, pc, r1, lsl r2
        {"arm rm", false, A, 0xE1A0000F, A + 8},                   // mov r0, pc
        {"arm rm, register shift", false, A, 0xE1A0021F, A + 12},  // mov r0, pc, lsl r2
        {"arm rs", false, A, 0xE1A00F13, 1u << ((A + 12) & 0xFF)}, // mov r0, r3, lsl pc
        {"thumb hi add", true, H, 0x4478, H + 4},                  // add r0, pc
        {"thumb hi mov", true, H, 0x4678, H + 4},                  // mov r0, pc
        {"thumb adr", true, H, 0xA001, ((H + 4) & ~3u) + 4},       // add r0, pc, #4
    };
    for (const Case& c : cases) {
        cpu.r[15] = c.pc;
        // The other operand and the shift amount are zero, so r0 receives R15 unchanged; r3 = 1
        // turns the "arm rs" row into a single bit at the shift position.
        cpu.r[0] = 0;
        cpu.r[1] = 0;
        cpu.r[2] = 0;
        cpu.r[3] = 1;
        if (c.thumb)
            thumb(c.code);
        else
            arm(c.code);
        EXPECT_EQ(cpu.r[0], c.expect_r0) << c.name;
    }
}

TEST_F(InterpTest, ProgramCounterAsBaseStoredValueAndBxTarget) {
    // Thumb LDR r0, [pc, #0] from a halfword address reads the aligned word.
    cpu.r[15] = kPc + 2;
    // The two literals lie beyond the instructions at kPc and kPc + 2. The Thumb load uses (kPc +
    // 6) & ~3 = kPc + 4, the ARM load kPc + 8, and the different values tell the two apart.
    bus.write32(kPc + 4, 0x11111111);
    bus.write32(kPc + 8, 0x22222222);
    thumb(0x4800);
    EXPECT_EQ(cpu.r[0], 0x11111111u);
    // ARM LDR r0, [pc]: base + 8.
    cpu.r[15] = kPc;
    arm(0xE59F0000);
    EXPECT_EQ(cpu.r[0], 0x22222222u);
    // STR pc, [r1] and STMIA r1, {pc} store + 12.
    cpu.r[15] = kPc;
    // r1 serves all three stores: STR and this STMIA have no writeback, so it is still 0x2000 when
    // the Thumb STMIA starts.
    cpu.r[1] = 0x2000;
    arm(0xE581F000);
    EXPECT_EQ(bus.read32(0x2000), kPc + 12);
    cpu.r[15] = kPc;
    arm(0xE8818000);
    EXPECT_EQ(bus.read32(0x2000), kPc + 12);
    // Thumb STMIA r1!, {} (empty list: R15 stored) from a halfword address.
    cpu.r[15] = kPc + 2;
    thumb(0xC100);
    // This works out as kPc + 8, since kPc + 6 loses bit 1 before 4 is added. The base moves by
    // 0x40, as if all 16 registers had been stored.
    EXPECT_EQ(bus.read32(0x2000), ((kPc + 2 + 4) & ~2u) + 4);
    EXPECT_EQ(cpu.r[1], 0x2040u);
    // BX PC: ARM + 8, Thumb + 4, both into ARM state.
    cpu.r[15] = kPc;
    EXPECT_EQ(arm(0xE12FFF1F), StepResult::Branch);
    // The target is R15 as read, and kPc is word aligned, so bit 0 is clear and selects ARM state.
    EXPECT_EQ(cpu.r[15], kPc + 8);
    cpu.r[15] = kPc;
    EXPECT_EQ(thumb(0x4778), StepResult::Branch);
    EXPECT_EQ(cpu.r[15], kPc + 4);
    EXPECT_EQ(cpu.thumb, 0);
}

TEST_F(InterpTest, BranchesAndLinks) {
    // bl: R14 = next instruction.
    EXPECT_EQ(arm(0xEB000001), StepResult::Branch); // bl +12
    // The offset field is 1 word, counted from kPc + 8: 8 + 4 = 12.
    EXPECT_EQ(cpu.r[15], kPc + 12);
    EXPECT_EQ(cpu.r[14], kPc + 4);
    // bx to Thumb sets T and clears bit 0.
    cpu.r[15] = kPc;
    cpu.r[3] = 0x08000123;
    EXPECT_EQ(arm(0xE12FFF13), StepResult::Branch);
    EXPECT_EQ(cpu.r[15], 0x08000122u);
    EXPECT_EQ(cpu.thumb, 1);
    // The state is held both in cpu.thumb and in the T bit of the flags, and BX has to change the
    // two together.
    EXPECT_NE(cpu.flags & armv4t::kFlagT, 0);
    // Thumb BL pair: the first half leaves the partial target in R14.
    cpu.r[15] = 0x08000000;
    EXPECT_EQ(thumb(0xF7FF), StepResult::Next);
    // The upper offset is -1 in units of 0x1000: 0x08000004 - 0x1000 = 0x07FFF004.
    EXPECT_EQ(cpu.r[14], 0x07FFF004u);
    EXPECT_EQ(cpu.r[15], 0x08000002u);
    // Must follow the first half directly, because it takes R14 as its base: 0x07FFF004 + 0xFFC =
    // 0x08000000. R14 then becomes the address after the pair, 0x08000004, with bit 0 set so that
    // a BX return comes back in Thumb state.
    EXPECT_EQ(thumb(0xFFFE), StepResult::Branch);
    EXPECT_EQ(cpu.r[15], 0x08000000u);
    EXPECT_EQ(cpu.r[14], 0x08000005u);
    // Thumb MOV PC, Rx clears bit 0 and stays in Thumb.
    cpu.r[15] = kPc;
    cpu.r[1] = 0x08000123;
    EXPECT_EQ(thumb(0x468F), StepResult::Branch); // mov pc, r1
    EXPECT_EQ(cpu.r[15], 0x08000122u);
    // Unlike BX, a move to R15 does not take the state from bit 0.
    EXPECT_EQ(cpu.thumb, 1);
    // ARM MOV PC, Rx without S aligns to a word.
    cpu.r[15] = kPc;
    cpu.r[1] = 0x08000123;
    EXPECT_EQ(arm(0xE1A0F001), StepResult::Branch);
    // The same 0x08000123 loses both low bits here, where the Thumb move dropped just bit 0 and
    // kept 0x122.
    EXPECT_EQ(cpu.r[15], 0x08000120u);
}

} // namespace
} // namespace interp_test
