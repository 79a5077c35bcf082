// Guest streams are outside input: broken ones must end promptly, and nothing may
// land outside what the memory maps.
#include "runtime/bios_hle/bios_hle.hpp"

#include "bios_call.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using halvane::bios_hle::Registers;
using halvane::test::BiosTestMemory;

constexpr std::uint32_t kSrc = 0x02000000;
constexpr std::uint32_t kDst = 0x02001000;

// Mapped bytes in [from, to) may change; nothing else.
void expect_only_changed(const BiosTestMemory& before, BiosTestMemory& after, std::uint32_t from,
                         std::uint32_t to, const char* what) {
    BiosTestMemory expected = before;
    for (std::uint32_t a = from; a != to; ++a) {
        std::uint8_t* e = expected.byte(a);
        if (e != nullptr)
            *e = *after.byte(a);
    }
    const std::string diff = halvane::test::memory_differences(expected, after);
    EXPECT_TRUE(diff.empty()) << what << ": bytes changed outside the output\n" << diff;
}

TEST(BiosHleMalformed, HuffmanTreeWithoutLeavesStopsAtTheTableEnd) {
    struct Case {
        const char* what;
        std::uint8_t tree_size;
        std::uint32_t r0_out; // the word after the one in which the descent left the table
    };
    // Every node offset 0 and no leaf flag: each bit moves two bytes further down.
    const Case cases[] = {
        {"small tree", 1, kSrc + 8 + 4},
        {"largest tree", 0xFF, kSrc + 516 + 32},
    };
    for (const Case& c : cases) {
        BiosTestMemory memory;
        memory.load(kSrc, {0x28, 0x00, 0x01, 0x00, c.tree_size}); // size 0x10000
        memory.load(kDst, std::vector<std::uint8_t>(16, 0xEE));
        const BiosTestMemory before = memory;
        const auto r = halvane::test::call_bios(0x13, memory, kSrc, kDst);
        EXPECT_EQ(r.cycles, 45u) << c.what;
        EXPECT_EQ(r.regs.r[0], c.r0_out) << c.what;
        EXPECT_EQ(r.regs.r[1], kDst) << c.what;
        EXPECT_EQ(halvane::test::memory_differences(before, memory), "") << c.what;
        EXPECT_EQ(memory.unmapped_reads + memory.unmapped_writes, 0u) << c.what;
    }
}

TEST(BiosHleMalformed, HuffmanLeafOutsideTheTableStops) {
    // Root flags both children as leaves, but the table is only the root.
    BiosTestMemory memory;
    memory.load(kSrc, {0x28, 0x04, 0x00, 0x00, 0x00, 0xC0, 'x', 'y'});
    const BiosTestMemory before = memory;
    const auto r = halvane::test::call_bios(0x13, memory, kSrc, kDst);
    EXPECT_EQ(r.regs.r[0], kSrc + 6 + 4);
    EXPECT_EQ(r.regs.r[1], kDst);
    EXPECT_EQ(halvane::test::memory_differences(before, memory), "");
}

TEST(BiosHleMalformed, SizesPastTheEndOfMemoryStayInBounds) {
    // The largest header size with the output starting 16 bytes before the end of
    // its region; the stream is zeros (literals, runs of one byte, leaves of 0).
    struct Case {
        const char* what;
        std::uint32_t swi;
        std::vector<std::uint8_t> stream;
        std::uint32_t dst;
        std::uint32_t region_end;
    };
    const Case cases[] = {
        {"lz77 wram", 0x11, {0x10, 0xFF, 0xFF, 0xFF}, 0x0203FFF0, 0x02040000},
        {"lz77 vram", 0x12, {0x10, 0xFF, 0xFF, 0xFF}, 0x06017FF0, 0x06018000},
        {"rl wram", 0x14, {0x30, 0xFF, 0xFF, 0xFF}, 0x03007FF0, 0x03008000},
        {"rl vram", 0x15, {0x30, 0xFF, 0xFF, 0xFF}, 0x06017FF0, 0x06018000},
        {"huffman", 0x13, {0x28, 0xFF, 0xFF, 0xFF, 0x01, 0xC0, 0x00, 0x00}, 0x0203FFF0, 0x02040000},
        {"diff8 wram", 0x16, {0x81, 0xFF, 0xFF, 0xFF}, 0x0203FFF0, 0x02040000},
        {"diff8 vram", 0x17, {0x81, 0xFF, 0xFF, 0xFF}, 0x06017FF0, 0x06018000},
        {"diff16", 0x18, {0x82, 0xFF, 0xFF, 0xFF}, 0x06017FF0, 0x06018000},
    };
    for (const Case& c : cases) {
        BiosTestMemory memory;
        memory.load(kSrc, c.stream);
        memory.load(c.dst, std::vector<std::uint8_t>(16, 0xEE));
        const BiosTestMemory before = memory;
        const auto r = halvane::test::call_bios(c.swi, memory, kSrc, c.dst);
        EXPECT_EQ(r.cycles >= 20, true) << c.what;
        // At least the whole size was produced, and the tail of the region was written.
        EXPECT_GE(r.regs.r[1] - c.dst, 0xFFFFFCu) << c.what;
        EXPECT_EQ(*memory.byte(c.region_end - 1), 0) << c.what;
        EXPECT_GT(memory.unmapped_writes, 0u) << c.what;
        expect_only_changed(before, memory, c.dst, c.region_end, c.what);
    }
}

TEST(BiosHleMalformed, Lz77CostOfTheLargestSizeIsExact) {
    BiosTestMemory memory;
    memory.load(kSrc, {0x10, 0xFF, 0xFF, 0xFF});
    const auto r = halvane::test::call_bios(0x11, memory, kSrc, 0x0203FFF0);
    const std::uint64_t size = 0xFFFFFF;
    EXPECT_EQ(r.cycles, 20 + 14 * ((size + 7) / 8) + 32 * size);
    EXPECT_EQ(r.regs.r[0], kSrc + 4 + (size + 7) / 8 + size);
    EXPECT_EQ(r.regs.r[1], 0x0203FFF0 + size);
    // The output runs on through the unmapped rest of region 2 and then across IWRAM.
    EXPECT_EQ(memory.unmapped_writes, size - 16 - 0x8000);
}

TEST(BiosHleMalformed, BackReferenceBeforeTheDestinationReadsThroughMemory) {
    struct Case {
        const char* what;
        std::uint32_t swi;
        std::uint32_t dst;
        std::vector<std::uint8_t> reference; // length 18
    };
    const Case cases[] = {
        // Distance 4096 from 0x02000800 reaches below EWRAM.
        {"wram, below the region", 0x11, 0x02000800, {0xFF, 0xFF}},
        // Distance 16 from the start of VRAM reaches the unmapped palette.
        {"vram, below the region", 0x12, 0x06000000, {0xF0, 0x0F}},
        // Distance 0x800 lands inside mapped memory before the output: allowed.
        {"wram, before the output", 0x11, 0x02002000, {0xF7, 0xFF}},
    };
    for (const Case& c : cases) {
        BiosTestMemory memory;
        memory.load(kSrc, {0x10, 0x12, 0x00, 0x00, 0x80, c.reference[0], c.reference[1]});
        memory.load(c.dst, std::vector<std::uint8_t>(20, 0xEE));
        const BiosTestMemory before = memory;
        const auto r = halvane::test::call_bios(c.swi, memory, kSrc, c.dst);
        EXPECT_EQ(r.regs.r[0], kSrc + 7) << c.what;
        EXPECT_EQ(r.regs.r[1], c.dst + 18) << c.what;
        EXPECT_EQ(memory.unmapped_writes, 0u) << c.what;
        expect_only_changed(before, memory, c.dst, c.dst + 18, c.what);
        EXPECT_EQ(*memory.byte(c.dst + 18), 0xEE) << c.what;
    }
}

} // namespace
