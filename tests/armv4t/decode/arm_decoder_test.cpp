// ARM decoder: whole records for the encodings where format choice or field
// extraction is easy to get wrong, and the record invariants over a sample
// that covers every value of bits 27-20 with every value of bits 7-4.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/disassembler.hpp"
#include "insn_fields.hpp"

#include <gtest/gtest.h>

using namespace armv4t;
using armv4t::test::describe;
using armv4t::test::expected_record;
using armv4t::test::invariant_violations;

namespace {

constexpr std::uint32_t kPc = 0x08000000;

struct Row {
    std::uint32_t word;
    std::uint32_t pc;
    const char* fields; // as read by expected_record
};

const Row kRows[] = {
    // BX and what lies just beside it.
    {0xE12FFF1E, kPc, "bx rm=14 exchange is_branch indirect is_return"},
    {0xE12FFF1F, kPc, "bx rm=15 exchange is_branch indirect"},
    {0x012FFF13, kPc, "bx rm=3 exchange is_branch indirect"},
    {0xE12FFF31, kPc, "msr msr_mask=15 op2.is_register op2.rm=1"}, // later BLX: not BX
    {0xE12FFF0E, kPc, "msr msr_mask=15 op2.is_register op2.rm=14"},
    // Branches, targets wrap modulo 2^32.
    {0xEA000000, kPc, "b target=0x08000008 is_branch"},
    {0xEBFFFFFE, 0x08000100, "bl target=0x08000100 link is_call is_branch"},
    {0xEA000001, 0xFFFFFFF8, "b target=0x00000004 is_branch"},
    {0x0AFFFFFD, 0x00000000, "b target=0xFFFFFFFC is_branch"},
    {0xFA000000, kPc, "b target=0x08000008 is_branch"}, // condition 15 decodes like any other
    // SWI.
    {0xEF000005, kPc, "swi swi_imm=5"},
    {0xFF000005, kPc, "swi swi_imm=5"},
    {0xEFFFFFFF, kPc, "swi swi_imm=0xFFFFFF"},
    // Block transfers: a load of R15 or of an empty list leaves the function.
    {0xE8BD8000, kPc,
     "ldm block.rn=13 block.up block.writeback block.load block.reglist=0x8000 "
     "is_branch is_return indirect writes_pc"},
    {0xE8BD0000, kPc,
     "ldm block.rn=13 block.up block.writeback block.load is_branch is_return indirect "
     "writes_pc"},
    {0xE9D08001, kPc,
     "ldm block.rn=0 block.pre block.up block.psr_user block.load block.reglist=0x8001 "
     "is_branch is_return indirect writes_pc"},
    {0xE8BD4010, kPc, "ldm block.rn=13 block.up block.writeback block.load block.reglist=0x4010"},
    {0xE92D8000, kPc, "stm block.rn=13 block.pre block.writeback block.reglist=0x8000"},
    {0xE8800000, kPc, "stm block.rn=0 block.up"},
    // Data processing writing R15; MOV PC, LR is not a return.
    {0xE1A0F00E, kPc, "mov rd=15 op2.is_register op2.rm=14 is_branch indirect writes_pc"},
    {0xE1B0F00E, kPc, "mov s rd=15 op2.is_register op2.rm=14 is_branch indirect writes_pc"},
    {0xE28FF004, kPc, "add rn=15 rd=15 op2.imm=4 op2.imm_carry=2 is_branch indirect writes_pc"},
    {0xE150F00E, kPc, "cmp s rd=15 op2.is_register op2.rm=14"},
    {0xE13FF000, kPc, "teq s rn=15 rd=15 op2.is_register"},
    // Single transfers: loads into R15 (word or byte) get the PC flags.
    {0xE59FF000, kPc,
     "ldr rd=15 transfer.rn=15 transfer.pre transfer.up is_branch indirect writes_pc"},
    {0xE5D1F000, kPc,
     "ldrb rd=15 transfer.rn=1 transfer.pre transfer.up transfer.byte is_branch indirect "
     "writes_pc"},
    {0xE58DF004, kPc, "str rd=15 transfer.rn=13 transfer.pre transfer.up transfer.imm=4"},
    {0xE7910102, kPc,
     "ldr transfer.rn=1 transfer.pre transfer.up transfer.reg_offset transfer.rm=2 "
     "transfer.amount=2"},
    {0xE7910062, kPc,
     "ldr transfer.rn=1 transfer.pre transfer.up transfer.reg_offset transfer.rm=2 "
     "transfer.shift=4"},
    {0xE7110022, kPc,
     "ldr transfer.rn=1 transfer.pre transfer.reg_offset transfer.rm=2 transfer.shift=1"},
    {0xE4810004, kPc, "str transfer.rn=1 transfer.up transfer.writeback transfer.imm=4"},
    {0xE5B10004, kPc,
     "ldr transfer.rn=1 transfer.pre transfer.up transfer.writeback transfer.imm=4"},
    {0xE6C12003, kPc,
     "strb rd=2 transfer.rn=1 transfer.up transfer.writeback transfer.byte transfer.reg_offset "
     "transfer.rm=3"},
    {0xE7F000F0, kPc, "undefined"}, // bit 25 with bit 4: the architecture's undefined space
    // Halfword transfers never get PC flags.
    {0xE1DFF0B0, kPc, "ldrh rd=15 transfer.rn=15 transfer.pre transfer.up"},
    {0xE19100B2, kPc,
     "ldrh transfer.rn=1 transfer.pre transfer.up transfer.reg_offset transfer.rm=2"},
    {0xE1D123B4, kPc, "ldrh rd=2 transfer.rn=1 transfer.pre transfer.up transfer.imm=0x34"},
    {0xE0D100D2, kPc, "ldrsb transfer.rn=1 transfer.up transfer.writeback transfer.imm=2"},
    {0xE1F100F2, kPc,
     "ldrsh transfer.rn=1 transfer.pre transfer.up transfer.writeback transfer.imm=2"},
    {0xE14100B2, kPc, "strh transfer.rn=1 transfer.pre transfer.imm=2"},
    {0xE10000D0, kPc, "undefined"}, // store with SH 10
    {0xE10000F0, kPc, "undefined"}, // store with SH 11
    // Swaps against the SH = 00 forms of the same space.
    {0xE1020091, kPc, "swp rn=2 rm=1"},
    {0xE1423091, kPc, "swpb rd=3 rn=2 rm=1"},
    {0xE1200090, kPc, "undefined"},
    {0xE1800090, kPc, "undefined"},
    {0xE1900090, kPc, "undefined"},
    // Multiplies.
    {0xE0010392, kPc, "mul rd=1 rs=3 rm=2"},
    {0xE0210392, kPc, "mla rd=1 rs=3 rm=2"},
    {0xE0314392, kPc, "mla s rd=1 rn=4 rs=3 rm=2"},
    {0xE0810392, kPc, "umull rd=1 rs=3 rm=2"},
    {0xE0B10392, kPc, "umlal s rd=1 rs=3 rm=2"},
    {0xE0C10392, kPc, "smull rd=1 rs=3 rm=2"},
    {0xE0E54392, kPc, "smlal rd=5 rn=4 rs=3 rm=2"},
    // PSR transfers; the MSR immediate carries like any operand-2 immediate.
    {0xE10F0000, kPc, "mrs"},
    {0xE14F3000, kPc, "mrs rd=3 use_spsr"},
    {0xE129F000, kPc, "msr msr_mask=9 op2.is_register"},
    {0xE169F001, kPc, "msr msr_mask=9 use_spsr op2.is_register op2.rm=1"},
    {0xE328F20F, kPc, "msr msr_mask=8 op2.imm=0xF0000000 op2.imm_carry=1"},
    {0xE328F10F, kPc, "msr msr_mask=8 op2.imm=0xC0000003 op2.imm_carry=1"},
    {0xE328F4FF, kPc, "msr msr_mask=8 op2.imm=0xFF000000 op2.imm_carry=1"},
    {0xE328F00F, kPc, "msr msr_mask=8 op2.imm=0xF op2.imm_carry=2"},
    // Operand 2: immediates and their carry, RRX against LSR #0, register shifts.
    {0xE3A00102, kPc, "mov op2.imm=0x80000000 op2.imm_carry=1"},
    {0xE3A000FF, kPc, "mov op2.imm=0xFF op2.imm_carry=2"},
    {0xE3A00C01, kPc, "mov op2.imm=0x100"},
    {0xE1A00060, kPc, "mov op2.is_register op2.shift=4"},
    {0xE1A00020, kPc, "mov op2.is_register op2.shift=1"},
    {0xE1A00040, kPc, "mov op2.is_register op2.shift=2"},
    {0xE1A000E0, kPc, "mov op2.is_register op2.shift=3 op2.amount_or_rs=1"},
    {0xE1A00F81, kPc, "mov op2.is_register op2.rm=1 op2.amount_or_rs=31"},
    {0xE1A00312, kPc, "mov op2.is_register op2.rm=2 op2.by_register op2.amount_or_rs=3"},
    {0xE1A00070, kPc, "mov op2.is_register op2.shift=3 op2.by_register"}, // ROR by R0, not RRX
    {0xE1520433, kPc,
     "cmp s rn=2 op2.is_register op2.rm=3 op2.shift=1 op2.by_register op2.amount_or_rs=4"},
    {0x02910001, kPc, "add s rn=1 op2.imm=1 op2.imm_carry=2"},
    {0xE0E12003, kPc, "rsc rn=1 rd=2 op2.is_register op2.rm=3"},
    {0xE3E00000, kPc, "mvn op2.imm_carry=2"},
    // Coprocessor space.
    {0xEE000000, kPc, "undefined"},
    {0xEC000000, kPc, "undefined"},
    {0x0E000010, kPc, "undefined"},
};

} // namespace

TEST(ArmDecoder, EncodingsDecodeToTheirWholeRecord) {
    for (const Row& r : kRows) {
        DecodedInsn got = decode_arm(r.word, r.pc);
        DecodedInsn want = expected_record(r.word, r.pc, false, r.fields);
        EXPECT_EQ(got, want) << std::hex << "word 0x" << r.word << " at 0x" << r.pc;
    }
}

TEST(ArmDecoder, Operand2AloneMatchesTheDataProcessingRecord) {
    const std::uint32_t words[] = {0xE3A00102, 0xE3A000FF, 0xE1A00060, 0xE1A00020,
                                   0xE1A00312, 0xE1A00070, 0xE28FF004, 0xE1A00F81};
    for (std::uint32_t w : words)
        EXPECT_EQ(decode_operand2(w), decode_arm(w, kPc).op2) << std::hex << "word 0x" << w;
}

// Bits 27-20 pick the format and bits 7-4 split the 00 group; the other bits
// are filled with a few patterns so that register fields and conditions vary.
TEST(ArmDecoder, SampleOfEveryFormatKeepsTheRecordInvariants) {
    const std::uint32_t fills[] = {0x00000000, 0xFFFFFFFF, 0xE00F0F0F, 0x1FF0F00E,
                                   0x5A5A5A5A, 0xA5A5A5A5, 0xF0000000, 0x3C3C3C3C};
    int failures = 0;
    for (std::uint32_t high = 0; high < 256; ++high) {
        for (std::uint32_t low = 0; low < 16; ++low) {
            for (std::uint32_t fill : fills) {
                std::uint32_t word = (fill & 0xF00FFF0Fu) | high << 20 | low << 4;
                std::uint32_t pc = fill & ~3u;
                DecodedInsn d = decode_arm(word, pc);
                std::string bad = invariant_violations(d);
                std::string text = disassemble(d);
                bool same = d == decode_arm(word, pc);
                if (!bad.empty() || !same || d.thumb || d.raw != word || d.pc != pc ||
                    text.find("*/") != std::string::npos) {
                    ADD_FAILURE() << std::hex << "word 0x" << word << ": " << bad
                                  << (same ? "" : "second decode differs; ") << describe(d) << " | "
                                  << text;
                    if (++failures > 20)
                        return;
                }
            }
        }
    }
}
