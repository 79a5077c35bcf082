// Thumb decoder: whole records for each format and its edge cases, and a sweep
// over every halfword for the record invariants and the undefined set.
#include "armv4t/disassembler.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "insn_fields.hpp"

#include <gtest/gtest.h>

using namespace armv4t;
using armv4t::test::describe;
using armv4t::test::expected_record;
using armv4t::test::invariant_violations;

namespace {

// Checks the Thumb decoder in two ways: a table compares complete records for chosen halfwords,
// and a sweep runs all 65536 halfwords through properties that need no expected record. Table rows
// are written as short field texts, which expected_record turns into records for comparison with
// the output of decode_thumb. The sweep takes its idea of the undefined encodings from a separate
// predicate, so decoder and test must agree on that set. Another test covers the conditional
// branch entry point when it is called directly.
constexpr std::uint32_t kPc = 0x08000010;

// The text lists only what differs from the base record, so a field left out is expected to be 0.
// Thumb records start with the always condition, which is why an EQ branch has to say cond=0. The
// halfword is held in 32 bits so that rows can also fill the upper half.
struct Row {
    std::uint32_t halfword;
    std::uint32_t pc;
    const char* fields; // as read by expected_record
};

// Targets count from pc + 4, here 0x08000014. 0xD17F adds 0x7F * 2 = 0xFE and gives 0x08000112;
// 0xDD80 is negative, subtracts 0x100 and gives 0x07FFFF14. At pc 0xFFFFFFFC the base wraps to 0,
// so 0xE001 lands on 2. For the BL pair, 0xF7FF gives 0x08000004 - 0x1000 = 0x07FFF004 and 0xFFFE
// adds 0xFFC, which is 0x08000000, the first half's own address. Immediates are stored already
// scaled: 0x4804 holds 4 words, so its offset is 0x10.
const Row kRows[] = {
    // 1: shifts by immediate; LSR and ASR #0 keep amount 0 (meaning 32).
    {0x0000, kPc, "mov s op2.is_register"},
    {0x0848, kPc, "mov s op2.is_register op2.rm=1 op2.shift=1 op2.amount_or_rs=1"},
    {0x1050, kPc, "mov s op2.is_register op2.rm=2 op2.shift=2 op2.amount_or_rs=1"},
    {0x07CA, kPc, "mov s rd=2 op2.is_register op2.rm=1 op2.amount_or_rs=31"},
    {0x0808, kPc, "mov s op2.is_register op2.rm=1 op2.shift=1"},
    // 2: add/subtract, register or 3-bit immediate.
    {0x1C48, kPc, "add s rn=1 op2.imm=1 op2.imm_carry=2"},
    {0x1A8A, kPc, "sub s rd=2 rn=1 op2.is_register op2.rm=2"},
    {0x1FFF, kPc, "sub s rd=7 rn=7 op2.imm=7 op2.imm_carry=2"},
    // 3: 8-bit immediates; Rd is also Rn.
    {0x2005, kPc, "mov s op2.imm=5 op2.imm_carry=2"},
    {0x2905, kPc, "cmp s rd=1 rn=1 op2.imm=5 op2.imm_carry=2"},
    {0x32FF, kPc, "add s rd=2 rn=2 op2.imm=0xFF op2.imm_carry=2"},
    {0x3AFF, kPc, "sub s rd=2 rn=2 op2.imm=0xFF op2.imm_carry=2"},
    // 4: ALU operations: NEG, MUL and the register shifts have their own shapes.
    {0x400A, kPc, "and s rd=2 rn=2 op2.is_register op2.rm=1"},
    {0x428A, kPc, "cmp s rd=2 rn=2 op2.is_register op2.rm=1"},
    {0x43CA, kPc, "mvn s rd=2 rn=2 op2.is_register op2.rm=1"},
    {0x4240, kPc, "rsb s op2.imm_carry=2"},
    {0x424A, kPc, "rsb s rd=2 rn=1 op2.imm_carry=2"},
    {0x4348, kPc, "mul s rs=1"},
    {0x434A, kPc, "mul s rd=2 rn=2 rs=1 rm=2"},
    {0x4088, kPc, "mov s op2.is_register op2.by_register op2.amount_or_rs=1"},
    {0x40CA, kPc,
     "mov s rd=2 rn=2 op2.is_register op2.rm=2 op2.shift=1 op2.by_register op2.amount_or_rs=1"},
    {0x410A, kPc,
     "mov s rd=2 rn=2 op2.is_register op2.rm=2 op2.shift=2 op2.by_register op2.amount_or_rs=1"},
    {0x41CA, kPc,
     "mov s rd=2 rn=2 op2.is_register op2.rm=2 op2.shift=3 op2.by_register op2.amount_or_rs=1"},
    // 5: hi-register operations and BX.
    {0x4770, kPc, "bx rm=14 exchange is_branch indirect is_return"},
    {0x47F0, kPc, "bx rm=14 exchange is_branch indirect is_return"}, // bit 7 ignored
    {0x4778, kPc, "bx rm=15 exchange is_branch indirect"},
    {0x4718, kPc, "bx rm=3 exchange is_branch indirect"},
    {0x46F7, kPc, "mov rd=15 rn=15 op2.is_register op2.rm=14 is_branch indirect writes_pc"},
    {0x4487, kPc, "add rd=15 rn=15 op2.is_register is_branch indirect writes_pc"},
    {0x45F7, kPc, "cmp s rd=15 rn=15 op2.is_register op2.rm=14"},
    {0x4500, kPc, "cmp s op2.is_register"}, // both high bits clear: still CMP
    {0x4440, kPc, "add rd=0 rn=0 op2.is_register op2.rm=8"},
    // 6-11: single transfers, always pre-indexed, offset added, no write-back.
    {0x4804, kPc, "ldr transfer.rn=15 transfer.pre transfer.up transfer.imm=0x10"},
    {0x4FFF, kPc, "ldr rd=7 transfer.rn=15 transfer.pre transfer.up transfer.imm=0x3FC"},
    {0x5088, kPc, "str transfer.rn=1 transfer.pre transfer.up transfer.reg_offset transfer.rm=2"},
    {0x5C08, kPc, "ldrb transfer.rn=1 transfer.pre transfer.up transfer.byte transfer.reg_offset"},
    {0x5208, kPc, "strh transfer.rn=1 transfer.pre transfer.up transfer.reg_offset"},
    {0x5608, kPc, "ldrsb transfer.rn=1 transfer.pre transfer.up transfer.reg_offset"},
    {0x5A08, kPc, "ldrh transfer.rn=1 transfer.pre transfer.up transfer.reg_offset"},
    {0x5E08, kPc, "ldrsh transfer.rn=1 transfer.pre transfer.up transfer.reg_offset"},
    {0x6848, kPc, "ldr transfer.rn=1 transfer.pre transfer.up transfer.imm=4"},
    {0x67FF, kPc, "str rd=7 transfer.rn=7 transfer.pre transfer.up transfer.imm=0x7C"},
    {0x7808, kPc, "ldrb transfer.rn=1 transfer.pre transfer.up"},
    {0x77FF, kPc, "strb rd=7 transfer.rn=7 transfer.pre transfer.up transfer.imm=0x1F"},
    {0x8848, kPc, "ldrh transfer.rn=1 transfer.pre transfer.up transfer.imm=2"},
    {0x87FF, kPc, "strh rd=7 transfer.rn=7 transfer.pre transfer.up transfer.imm=0x3E"},
    {0x9901, kPc, "ldr rd=1 transfer.rn=13 transfer.pre transfer.up transfer.imm=4"},
    {0x97FF, kPc, "str rd=7 transfer.rn=13 transfer.pre transfer.up transfer.imm=0x3FC"},
    // 12, 13: address arithmetic on PC and SP.
    {0xA001, kPc, "add rn=15 op2.imm=4 op2.imm_carry=2"},
    {0xA9FF, kPc, "add rd=1 rn=13 op2.imm=0x3FC op2.imm_carry=2"},
    {0xB0FF, kPc, "sub rd=13 rn=13 op2.imm=0x1FC op2.imm_carry=2"},
    {0xB001, kPc, "add rd=13 rn=13 op2.imm=4 op2.imm_carry=2"},
    // 14: PUSH and POP; only POP with PC leaves the function.
    {0xB500, kPc, "stm block.rn=13 block.pre block.writeback block.reglist=0x4000"},
    {0xB4F0, kPc, "stm block.rn=13 block.pre block.writeback block.reglist=0xF0"},
    {0xBD00, kPc,
     "ldm block.rn=13 block.up block.writeback block.load block.reglist=0x8000 is_branch "
     "is_return indirect writes_pc"},
    {0xBC01, kPc, "ldm block.rn=13 block.up block.writeback block.load block.reglist=1"},
    // 15: multiple load/store, increment after with write-back.
    {0xC103, kPc, "stm block.rn=1 block.up block.writeback block.reglist=3"},
    {0xCF80, kPc, "ldm block.rn=7 block.up block.writeback block.load block.reglist=0x80"},
    // 16-18: branches and SWI; condition 14 is an always-taken branch.
    {0xD0FE, kPc, "b cond=0 target=0x08000010 is_branch"},
    {0xDEFE, kPc, "b cond=14 target=0x08000010 is_branch"},
    {0xD17F, kPc, "b cond=1 target=0x08000112 is_branch"},
    {0xDD80, kPc, "b cond=13 target=0x07FFFF14 is_branch"},
    {0xDF05, kPc, "swi swi_imm=5"},
    {0xDFFF, kPc, "swi swi_imm=0xFF"},
    {0xE7FE, kPc, "b target=0x08000010 is_branch"},
    {0xE400, kPc, "b target=0x07FFF814 is_branch"},
    {0xE3FF, kPc, "b target=0x08000812 is_branch"},
    {0xE001, 0xFFFFFFFC, "b target=0x00000002 is_branch"},
    // 19: the BL pair to itself; the second half holds only its low offset.
    {0xF7FF, 0x08000000, "bl.hi target=0x07FFF004 link is_branch is_call"},
    {0xFFFE, 0x08000002, "bl.lo swi_imm=0xFFC link is_branch is_call"},
    {0xF000, 0x08000000, "bl.hi target=0x08000004 link is_branch is_call"},
    {0xF400, 0x08000000, "bl.hi target=0x07C00004 link is_branch is_call"},
    {0xF800, 0x08000002, "bl.lo link is_branch is_call"},
    // Undefined.
    {0xE800, kPc, "undefined"},
    {0xEFFF, kPc, "undefined"},
    {0xB100, kPc, "undefined"},
    {0xB600, kPc, "undefined"},
    {0xBE00, kPc, "undefined"},
    // Bits 31-16 of the argument are ignored.
    {0x12344770, kPc, "bx rm=14 exchange is_branch indirect is_return"},
    {0xFFFFD0FE, kPc, "b cond=0 target=0x08000010 is_branch"},
};

// The high byte alone decides. Within 0xB0-0xBF this leaves 0xB0 (SP adjustment), 0xB4 and 0xB5
// (PUSH), and 0xBC and 0xBD (POP) as defined. 0xE8-0xEF lies between the unconditional branch and
// the first half of BL. Condition 14 branches (0xDE) are deliberately not in the set, matching the
// table row that decodes one as a branch.
bool undefined_high_byte(std::uint32_t hi) {
    return (hi >= 0xB1 && hi <= 0xB3) || (hi >= 0xB6 && hi <= 0xBB) || hi == 0xBE || hi == 0xBF ||
           (hi >= 0xE8 && hi <= 0xEF);
}

} // namespace

TEST(ThumbDecoder, HalfwordsDecodeToTheirWholeRecord) {
    for (const Row& r : kRows) {
        DecodedInsn got = decode_thumb(r.halfword, r.pc);
        DecodedInsn want = expected_record(r.halfword, r.pc, true, r.fields);
        // Comparing whole records means that a field the decoder sets without the row naming it
        // fails too, not just a wrong value in a named one.
        EXPECT_EQ(got, want) << std::hex << "halfword 0x" << r.halfword << " at 0x" << r.pc;
    }
}

TEST(ThumbDecoder, ConditionalBranchEntryPointTurnsConditionFifteenIntoSwi) {
    // Condition 15 in the branch encoding is SWI. A caller that goes straight to the branch
    // decoder must get the same record as from the SWI decoder, and the next line ties both to the
    // general entry point.
    EXPECT_EQ(decode_thumb_cond_branch(0xDF05, kPc), decode_thumb_swi(0xDF05, kPc));
    EXPECT_EQ(decode_thumb_cond_branch(0xDF05, kPc), decode_thumb(0xDF05, kPc));
}

TEST(ThumbDecoder, EveryHalfwordKeepsTheRecordInvariants) {
    int failures = 0;
    for (std::uint32_t h = 0; h < 0x10000; ++h) {
        // Gives each halfword its own even address, up to 0x0801FFFE for 0xFFFF, so PC-relative
        // results are checked at many addresses and a pc stuck at one value shows up.
        std::uint32_t pc = 0x08000000 + h * 2;
        DecodedInsn d = decode_thumb(h, pc);
        // Problems are collected in one string, so a halfword that breaks several rules reports
        // them together in a single failure.
        std::string bad = invariant_violations(d);
        if (d.undefined != undefined_high_byte(h >> 8))
            bad += "undefined set differs; ";
        // A difference here would mean that decoding depends on something kept from an earlier
        // call.
        if (!(d == decode_thumb(h, pc)))
            bad += "second decode differs; ";
        // Callers may pass a wider value than a halfword; the upper half must not reach the
        // record, not even through raw.
        if (!(d == decode_thumb(h | 0xABCD0000u, pc)))
            bad += "high bits of the argument change the record; ";
        if (!d.thumb || d.raw != h || d.pc != pc)
            bad += "common fields wrong; ";
        std::string text = disassemble(d);
        if (text.find("*/") != std::string::npos)
            bad += "text contains */; ";
        if (!bad.empty()) {
            ADD_FAILURE() << std::hex << "halfword 0x" << h << ": " << bad << describe(d) << " | "
                          << text;
            // The sweep gives up at the 21st bad halfword, so that one broken format does not
            // flood the log with thousands of lines.
            if (++failures > 20)
                return;
        }
    }
}
