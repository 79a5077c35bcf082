// The text builders: literal and name forms, R15 folding, fetch wait terms by
// region, width and order, the folded cycle expression, and the prefetch line
// that only game-pak code gets.
#include "armv4t/arm_decoder.hpp"
#include "armv4t/emit/builders.hpp"
#include "armv4t/thumb_decoder.hpp"

#include <gtest/gtest.h>

namespace armv4t {
namespace {

// Compares the emitter's small text builders with exact strings, since their output is pasted into
// generated C. The builders lean on one another: a cycle expression is a base count plus a fetch
// wait term, and the refill and prefetch lines add to the cycle variable named after the
// instruction's address. Values known while emitting become literals, while game-pak and other
// configurable waits stay as reads of g_runtime_waits.
TEST(EmitBuilders, NamesAndRegisterReads) {
    EXPECT_EQ(hex_literal(0x0800ABCD), "0x0800ABCDu");
    EXPECT_EQ(hex_literal(0), "0x00000000u");
    EXPECT_EQ(temp_stem(0x0800ABCD), "_0800ABCD");
    EXPECT_EQ(cycle_temp_name(0x0800ABCD), "_cyc_0800ABCD");
    // R15 reads as the instruction's address plus 8 in ARM state and plus 4 in Thumb state. Both
    // are known while emitting, so a literal replaces the register read.
    EXPECT_EQ(reg_expr(15, 0x08000100, false), "0x08000108u");
    EXPECT_EQ(reg_expr(15, 0x08000102, true), "0x08000106u");
    EXPECT_EQ(reg_expr(3, 0x08000100, false), "g_cpu.R[3]");
    EXPECT_EQ(reg_expr(14, 0x08000100, true), "g_cpu.R[14]");
    // The pipeline value wraps like the guest's.
    EXPECT_EQ(reg_expr(15, 0xFFFFFFFC, false), "0x00000004u");
}

TEST(EmitBuilders, FetchWaitTerms) {
    struct Row {
        std::uint32_t address;
        bool halfword;
        bool sequential;
        const char* want;
    };
    // The table index is the address's top byte, n or s is the access order and 16 or 32 the
    // width. Regions 5 and 6 cost one extra cycle for a word and none for a halfword. Addresses
    // from 0x10000000 up must give a constant 0 and not an index above 15.
    const Row rows[] = {
        {0x08000100, true, true, "(uint32_t)g_runtime_waits.s16[8]"},
        {0x02000000, false, false, "(uint32_t)g_runtime_waits.n32[2]"},
        {0x0E000000, true, false, "(uint32_t)g_runtime_waits.n16[14]"},
        {0x0D000000, false, true, "(uint32_t)g_runtime_waits.s32[13]"},
        {0x06000000, false, true, "1u"},
        {0x05000000, false, false, "1u"},
        {0x06000000, true, true, "0u"},
        {0x03007F00, false, true, "0u"},
        {0x00000000, false, true, "0u"},
        {0x07000000, false, true, "0u"},
        {0x0F000000, false, true, "0u"},
        {0x10000000, false, true, "0u"},
        {0x10000000, true, false, "0u"},
        {0xFFFFFFFF, false, false, "0u"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(fetch_wait_term(r.address, r.halfword, r.sequential), r.want)
            << "address 0x" << std::hex << r.address << " halfword " << r.halfword << " sequential "
            << r.sequential;
}

TEST(EmitBuilders, CycleExpressionsFoldConstantTerms) {
    EXPECT_EQ(cycle_expr(1, 0x03000000, false, true), "1u");
    // The word fetch adds a constant 1 to the base of 1, so a single literal comes out; the
    // halfword fetch on the next line adds 0 and leaves 3.
    EXPECT_EQ(cycle_expr(1, 0x06000000, false, true), "2u");
    EXPECT_EQ(cycle_expr(3, 0x06000000, true, true), "3u");
    EXPECT_EQ(cycle_expr(3, 0x08000100, true, false), "3u + (uint32_t)g_runtime_waits.n16[8]");
    EXPECT_EQ(cycle_expr(1, 0x08000100, false, true), "1u + (uint32_t)g_runtime_waits.s32[8]");
    EXPECT_EQ(cycle_expr(12, 0x05000000, false, false), "13u");
}

TEST(EmitBuilders, RefillAndPrefetchLines) {
    EXPECT_EQ(refill_line(0x08000200, "_v_08000200 & ~1u", "1u", "    "),
              "    _cyc_08000200 += runtime_refill_cycles(_v_08000200 & ~1u, 1u);\n");
    const DecodedInsn thumb = decode_thumb(0x6808, 0x08000100); // ldr r0, [r1]
    EXPECT_EQ(prefetch_line(thumb, "_mc_08000100", "_ea_08000100", "    "),
              "    _cyc_08000100 += runtime_prefetch_adjust(_mc_08000100, _ea_08000100, "
              "0x08000100u, 1u);\n");
    // 0x0DFFFFF0 lies near the end of the last region that gets the line, and the final argument
    // is 0u because the record is ARM. The loop below tries both neighbours, 0x0E000000 and
    // 0x07FFFFFC, which must give an empty string.
    const DecodedInsn arm = decode_arm(0xE5910000, 0x0DFFFFF0);
    EXPECT_EQ(prefetch_line(arm, "c", "a", "        "),
              "        _cyc_0DFFFFF0 += runtime_prefetch_adjust(c, a, 0x0DFFFFF0u, 0u);\n");
    // Outside the game-pak code regions (cartridge RAM included) there is none.
    for (std::uint32_t pc : {0x03000000u, 0x0E000000u, 0x07FFFFFCu, 0x02000000u, 0x00000100u})
        EXPECT_EQ(prefetch_line(decode_arm(0xE5910000, pc), "c", "a", "    "), "")
            << "pc 0x" << std::hex << pc;
}

} // namespace
} // namespace armv4t
