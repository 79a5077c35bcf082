// Code assembled by the cross assembler at build time, read back from the
// built binary: each line decodes to the record listed beside it.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/thumb_decoder.hpp"
#include "insn_fields.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <string>

using namespace armv4t;
using armv4t::test::expected_record;

namespace {

// Every pc and branch target in the expected records is absolute and counted from this address, so
// moving it means rewriting targets such as 0x08000064 for thumb_start.
constexpr std::uint32_t kBase = 0x08000000; // link address of the fixture

// Rows hold neither address nor encoding. Both come from the image, so a row's position and the
// sizes of the rows before it decide which bytes it is compared with.
struct Row {
    // Shown only in failure messages; nothing checks the assembled bytes against this text.
    const char* source; // the line of decode_fixture.s
    // Picks the decoder and the size, 2 bytes for Thumb and 4 for ARM, and so moves the address of
    // the rows that follow.
    bool thumb;
    // The condition of an ARM row is taken from the top four bits of its word, which is why addseq
    // does not list one. A Thumb record starts out as "always", so beq has to say cond=0.
    const char* fields; // as read by expected_record
};

// In the order of decode_fixture.s.
const Row kRows[] = {
    {"bx lr", false, "bx rm=14 exchange is_branch indirect is_return"},
    {"b arm_start", false, "b target=0x08000000 is_branch"},
    {"bl arm_start", false, "bl target=0x08000000 link is_call is_branch"},
    {"swi 0x123456", false, "swi swi_imm=0x123456"},
    {"ldmia sp!, {r4, pc}", false,
     "ldm block.rn=13 block.up block.writeback block.load block.reglist=0x8010 is_branch "
     "is_return indirect writes_pc"},
    {"stmdb sp!, {r0, lr}", false,
     "stm block.rn=13 block.pre block.writeback block.reglist=0x4001"},
    {"ldr r0, [r1, #4]!", false,
     "ldr transfer.rn=1 transfer.pre transfer.up transfer.writeback transfer.imm=4"},
    {"strb r2, [r3], -r4, lsl #3", false,
     "strb rd=2 transfer.rn=3 transfer.writeback transfer.byte transfer.reg_offset "
     "transfer.rm=4 transfer.amount=3"},
    {"mul r1, r2, r3", false, "mul rd=1 rs=3 rm=2"},
    {"mlas r1, r2, r3, r4", false, "mla s rd=1 rn=4 rs=3 rm=2"},
    {"umull r0, r1, r2, r3", false, "umull rd=1 rs=3 rm=2"},
    {"smlal r4, r5, r6, r7", false, "smlal rd=5 rn=4 rs=7 rm=6"},
    {"swp r0, r1, [r2]", false, "swp rn=2 rm=1"},
    {"swpb r0, r1, [r2]", false, "swpb rn=2 rm=1"},
    {"ldrh r0, [r1, #0x34]", false,
     "ldrh transfer.rn=1 transfer.pre transfer.up transfer.imm=0x34"},
    {"strh r0, [r1], -r2", false,
     "strh transfer.rn=1 transfer.writeback transfer.reg_offset transfer.rm=2"},
    {"ldrsb r0, [r1, #-1]", false, "ldrsb transfer.rn=1 transfer.pre transfer.imm=1"},
    {"ldrsh r0, [r1, r2]!", false,
     "ldrsh transfer.rn=1 transfer.pre transfer.up transfer.writeback transfer.reg_offset "
     "transfer.rm=2"},
    {"mrs r0, spsr", false, "mrs use_spsr"},
    {"msr cpsr_fc, r0", false, "msr msr_mask=9 op2.is_register"},
    {"msr cpsr_f, #0xf0000000", false, "msr msr_mask=8 op2.imm=0xF0000000 op2.imm_carry=1"},
    {"addseq r0, r1, #1", false, "add s rn=1 op2.imm=1 op2.imm_carry=2"},
    {"mov r0, r1, ror #3", false, "mov op2.is_register op2.rm=1 op2.shift=3 op2.amount_or_rs=3"},
    {"orr r0, r1, r2, asr r3", false,
     "orr rn=1 op2.is_register op2.rm=2 op2.shift=2 op2.by_register op2.amount_or_rs=3"},
    {".word 0xe7f000f0", false, "undefined"},
    {"lsls r0, r1, #3", true, "mov s op2.is_register op2.rm=1 op2.amount_or_rs=3"},
    {"adds r0, r1, r2", true, "add s rn=1 op2.is_register op2.rm=2"},
    {"subs r0, r1, #7", true, "sub s rn=1 op2.imm=7 op2.imm_carry=2"},
    {"movs r0, #0xff", true, "mov s op2.imm=0xFF op2.imm_carry=2"},
    {"muls r0, r1", true, "mul s rs=1"},
    {"add r8, r9", true, "add rd=8 rn=8 op2.is_register op2.rm=9"},
    {"bx lr", true, "bx rm=14 exchange is_branch indirect is_return"},
    {"ldr r0, [pc, #8]", true, "ldr transfer.rn=15 transfer.pre transfer.up transfer.imm=8"},
    {"ldrb r0, [r1, r2]", true,
     "ldrb transfer.rn=1 transfer.pre transfer.up transfer.byte transfer.reg_offset "
     "transfer.rm=2"},
    {"ldrsh r0, [r1, r2]", true,
     "ldrsh transfer.rn=1 transfer.pre transfer.up transfer.reg_offset transfer.rm=2"},
    {"str r0, [r1, #4]", true, "str transfer.rn=1 transfer.pre transfer.up transfer.imm=4"},
    {"strh r0, [r1, #2]", true, "strh transfer.rn=1 transfer.pre transfer.up transfer.imm=2"},
    {"ldr r0, [sp, #8]", true, "ldr transfer.rn=13 transfer.pre transfer.up transfer.imm=8"},
    {"add r0, sp, #16", true, "add rn=13 op2.imm=16 op2.imm_carry=2"},
    {"sub sp, #8", true, "sub rd=13 rn=13 op2.imm=8 op2.imm_carry=2"},
    {"pop {r4, pc}", true,
     "ldm block.rn=13 block.up block.writeback block.load block.reglist=0x8010 is_branch "
     "is_return indirect writes_pc"},
    {"stmia r0!, {r1, r2}", true, "stm block.up block.writeback block.reglist=6"},
    {"beq thumb_start", true, "b cond=0 target=0x08000064 is_branch"},
    {"swi 7", true, "swi swi_imm=7"},
    {"b thumb_start", true, "b target=0x08000064 is_branch"},
    {"bl thumb_start (first half)", true, "bl.hi target=0x07FFF090 link is_branch is_call"},
    {"bl thumb_start (second half)", true, "bl.lo swi_imm=0xFD4 link is_branch is_call"},
    {".hword 0xe800", true, "undefined"},
};

} // namespace

// Walks the image and the table in step, with one running offset giving both the bytes to read and
// the address to decode them at.
TEST(DecodeFixture, AssembledFormatsDecodeToTheirRecords) {
    const std::string path = HALVANE_DECODE_FIXTURE;
    // The path is a macro set by the build. An empty one means there is no fixture to read, which
    // skips the test instead of failing it.
    if (path.empty())
        GTEST_SKIP() << "arm-none-eabi-as was not found at configure time";
    // With a path configured, an image without bytes is a failure, not a skip.
    std::vector<std::uint8_t> image = halvane::test::read_file(path);
    ASSERT_FALSE(image.empty()) << "missing fixture " << path;

    // Offset into the image, and also the distance from kBase. The 25 ARM rows take 25 * 4 = 0x64
    // bytes, which puts the first Thumb row at 0x08000064.
    std::size_t at = 0;
    for (const Row& r : kRows) {
        std::size_t size = r.thumb ? 2 : 4;
        // Must come before the byte loop, which indexes the image without a check of its own. It
        // is fatal because later rows would lie past the end too.
        ASSERT_LE(at + size, image.size()) << "fixture ends before '" << r.source << "'";
        std::uint32_t code = 0;
        // Puts the code together low byte first, whatever the host's byte order: 1E FF 2F E1
        // becomes 0xE12FFF1E, the "bx lr" of the first row.
        for (std::size_t i = 0; i < size; ++i)
            code |= std::uint32_t(image[at + i]) << (8 * i);
        auto pc = static_cast<std::uint32_t>(kBase + at);
        DecodedInsn got = r.thumb ? decode_thumb(code, pc) : decode_arm(code, pc);
        // The expected record is built from the same code and pc, so raw and pc agree by
        // construction if the decoder stores them unchanged; the listed fields are the real test.
        EXPECT_EQ(got, expected_record(code, pc, r.thumb, r.fields))
            << (r.thumb ? "Thumb '" : "ARM '") << r.source << std::hex << "' = 0x" << code
            << " at 0x" << pc;
        // A wrong thumb flag or a missing row would throw off the offset here and make the rows
        // after it fail as well.
        at += size;
    }
}

// Checks the two halves of a Thumb BL together: each decodes by itself, and only their sum is the
// address of the label.
TEST(DecodeFixture, ThumbBlPairReachesItsLabel) {
    const std::string path = HALVANE_DECODE_FIXTURE;
    if (path.empty())
        GTEST_SKIP() << "arm-none-eabi-as was not found at configure time";
    std::vector<std::uint8_t> image = halvane::test::read_file(path);
    // 0x64 bytes of ARM code and 20 Thumb halfwords, 0x28 bytes, come before the pair, giving
    // 0x8C. A line added to the fixture ahead of it changes this offset.
    const std::uint32_t hi_at = 0x8C, thumb_start = 0x08000064; // from the layout above
    ASSERT_GE(image.size(), hi_at + 4u) << path;
    auto half = [&](std::uint32_t at) { return std::uint32_t(image[at] | image[at + 1] << 8); };
    // The first half holds pc + 4 plus the high part of the offset: 0x08000090 - 0x1000 =
    // 0x07FFF090.
    DecodedInsn hi = decode_thumb(half(hi_at), kBase + hi_at);
    DecodedInsn lo = decode_thumb(half(hi_at + 2), kBase + hi_at + 2);
    // 0x07FFF090 + 0xFD4 = 0x08000064. The low part is added as a positive number, even though the
    // branch goes backwards.
    EXPECT_EQ(hi.target + lo.swi_imm, thumb_start)
        << std::hex << "hi.target 0x" << hi.target << " lo.swi_imm 0x" << lo.swi_imm;
}
