// The wait-state tables: power-on values, WAITCNT and memory control decode,
// access and fetch costs, the prefetch model, and the C view of the layout.
#include <cstddef>
#include <cstdio>

#include <gtest/gtest.h>

#include "gba/bus/runtime_waits.h"

extern "C" {
// Checks the wait table from both languages and then the arithmetic behind it. The C functions
// declared here report the layout and the global's contents as C sees them, and the C++ side
// compares these with its own view. The remaining tests work on local tables from power_on, feed
// them register values and compare whole regions through expect_region, or ask them for cycle
// costs.
std::size_t c_wait_table_size(void);
std::size_t c_prefetch_enabled_offset(void);
std::size_t c_prefetch_head_offset(void);
unsigned c_global_n32(unsigned region);
unsigned c_global_s16(unsigned region);
}

namespace {

// Works on a local copy, so tests can rewrite registers without disturbing g_runtime_waits, which
// another test expects to find as initialised.
RuntimeWaitTable power_on() {
    RuntimeWaitTable t{};
    t.reset_defaults();
    return t;
}

// The region is the top byte of the address, so 0x08000000 is region 8. The four numbers are wait
// states, one less than the cycles an access takes.
struct Entry {
    unsigned region;
    unsigned n16, s16, n32, s32;
};

void expect_region(const RuntimeWaitTable& t, const Entry& e, const char* context) {
    const unsigned r = e.region;
    EXPECT_EQ(t.n16[r], e.n16) << context << ": n16[" << r << "]";
    EXPECT_EQ(t.s16[r], e.s16) << context << ": s16[" << r << "]";
    EXPECT_EQ(t.n32[r], e.n32) << context << ": n32[" << r << "]";
    EXPECT_EQ(t.s32[r], e.s32) << context << ": s32[" << r << "]";
}

TEST(WaitTable, CAgreesOnTheLayout) {
    // C code reads the same global through its own declaration of the struct. A field added or
    // moved on one side only would make it read wrong entries without any build error.
    EXPECT_EQ(c_wait_table_size(), sizeof(RuntimeWaitTable));
    EXPECT_EQ(c_prefetch_enabled_offset(), offsetof(RuntimeWaitTable, prefetch_enabled));
    EXPECT_EQ(c_prefetch_head_offset(), offsetof(RuntimeWaitTable, prefetch_head));
}

TEST(WaitTable, GlobalHoldsPowerOnTablesFromTheStart) {
    // No bus exists in this test program, so the global is as initialised.
    const RuntimeWaitTable expected = power_on();
    for (unsigned r = 0; r < 16; ++r) {
        EXPECT_EQ(c_global_n32(r), expected.n32[r]) << "region " << r << " seen from C";
        EXPECT_EQ(c_global_s16(r), expected.s16[r]) << "region " << r << " seen from C";
    }
    EXPECT_EQ(g_runtime_waits.prefetch_enabled, 0u);
    EXPECT_EQ(g_runtime_waits.prefetch_head, 0u);
}

TEST(WaitTable, PowerOnEntries) {
    const RuntimeWaitTable t = power_on();
    // Where a word takes two halfword accesses, n32 is n16 + s16 + 1 and s32 is 2 * s16 + 1.
    // Region 8 gives 4 + 2 + 1 = 7 and 2 * 2 + 1 = 5; region 12 gives 4 + 8 + 1 = 13 and 17.
    // Regions 0, 3, 4 and 7 take a word in one access, so all four of their entries stay 0.
    const Entry table[] = {
        {0, 0, 0, 0, 0},    {1, 0, 0, 0, 0},    {2, 2, 2, 5, 5},  {3, 0, 0, 0, 0},
        {4, 0, 0, 0, 0},    {5, 0, 0, 1, 1},    {6, 0, 0, 1, 1},  {7, 0, 0, 0, 0},
        {8, 4, 2, 7, 5},    {9, 4, 2, 7, 5},    {10, 4, 4, 9, 9}, {11, 4, 4, 9, 9},
        {12, 4, 8, 13, 17}, {13, 4, 8, 13, 17}, {14, 4, 4, 9, 9}, {15, 4, 4, 9, 9},
    };
    for (const Entry& e : table)
        expect_region(t, e, "power-on");
    EXPECT_EQ(t.prefetch_enabled, 0u);
    EXPECT_EQ(t.prefetch_head, 0u);
}

TEST(WaitTable, PowerOnIsWhatTheRegistersDecodeTo) {
    // Starting from zero rather than from power_on means that an entry the decoders fail to write
    // shows up as 0 instead of passing by accident.
    RuntimeWaitTable t{}; // all zero
    t.apply_waitcnt(0);
    EXPECT_TRUE(t.apply_memory_control(0x0D000020));
    // Regions without a register (palette, VRAM) are not rebuilt by either.
    t.n32[5] = t.s32[5] = t.n32[6] = t.s32[6] = 1;
    const RuntimeWaitTable p = power_on();
    for (unsigned r = 0; r < 16; ++r)
        expect_region(t, {r, p.n16[r], p.s16[r], p.n32[r], p.s32[r]}, "decoded");
}

TEST(WaitTable, WaitcntDecode) {
    RuntimeWaitTable t = power_on();
    // A non-zero head is planted first, so a decoder that cleared it would be caught below.
    t.prefetch_head = 0x08000124;
    // Bits 0-1 are 3, so SRAM waits 8. Bits 2-3 are 1 and bit 4 is set, so region 8 gets 3 and 1.
    // Bits 5-7 are clear, which leaves region 10 at 4 and 4. Bits 8-9 are 3 with bit 10 clear, so
    // region 12 gets 8 and 8. Bit 14 turns prefetch on.
    t.apply_waitcnt(0x4317);
    expect_region(t, {8, 3, 1, 5, 3}, "0x4317");
    expect_region(t, {9, 3, 1, 5, 3}, "0x4317");
    expect_region(t, {10, 4, 4, 9, 9}, "0x4317");
    expect_region(t, {12, 8, 8, 17, 17}, "0x4317");
    expect_region(t, {13, 8, 8, 17, 17}, "0x4317");
    expect_region(t, {14, 8, 8, 17, 17}, "0x4317");
    expect_region(t, {15, 8, 8, 17, 17}, "0x4317");
    expect_region(t, {2, 2, 2, 5, 5}, "0x4317 leaves EWRAM");
    EXPECT_EQ(t.prefetch_enabled, 1u);
    EXPECT_EQ(t.prefetch_head, 0x08000124u) << "the head is not a WAITCNT field";

    // Every first-access field value and the second-access bits.
    t.apply_waitcnt(0x0000 | (1 << 2) | (2 << 5) | (3 << 8) | (1 << 4) | (1 << 7) | (1 << 10) | 2);
    // The first-access codes 0, 1, 2 and 3 stand for 4, 3, 2 and 8 waits, so they don't rise in
    // order. Code 2 in bits 5-6 gives region 10 its 2, and its word cost is 2 + 1 + 1 = 4.
    expect_region(t, {8, 3, 1, 5, 3}, "N0=3 S0=1");
    expect_region(t, {10, 2, 1, 4, 3}, "N1=2 S1=1");
    expect_region(t, {12, 8, 1, 10, 3}, "N2=8 S2=1");
    expect_region(t, {14, 2, 2, 5, 5}, "SRAM=2");
    EXPECT_EQ(t.prefetch_enabled, 0u);

    // Clearing the register after two other values shows that the entries depend on the last write
    // alone.
    t.apply_waitcnt(0);
    const RuntimeWaitTable p = power_on();
    for (unsigned r = 8; r < 16; ++r)
        expect_region(t, {r, p.n16[r], p.s16[r], p.n32[r], p.s32[r]}, "back to 0");
}

TEST(WaitTable, MemoryControl) {
    RuntimeWaitTable t = power_on();
    // The EWRAM wait is 15 minus bits 24-27, so 0x0E gives 1 and 0x00 gives 15. Field 15 would
    // mean no wait at all; it returns false and the old entries stay.
    EXPECT_FALSE(t.apply_memory_control(0x0F000020)) << "field 15 is refused";
    expect_region(t, {2, 2, 2, 5, 5}, "after the refusal");
    EXPECT_TRUE(t.apply_memory_control(0x0E000020));
    expect_region(t, {2, 1, 1, 3, 3}, "0x0E");
    EXPECT_TRUE(t.apply_memory_control(0x00000000));
    expect_region(t, {2, 15, 15, 31, 31}, "0x00");
}

TEST(WaitTable, AccessAndFetchCosts) {
    const RuntimeWaitTable t = power_on();
    struct Case {
        std::uint32_t address;
        std::uint8_t width;
        bool sequential;
        std::uint32_t cycles;
    };
    // The cost is the table entry plus one cycle, with widths 1 and 2 sharing the 16-bit columns:
    // a sequential word at 0x0D000000 costs 17 + 1 = 18. SRAM is the exception, as a word there
    // costs 4 + 1 = 5 and not 9 + 1. From 0x10000000 up, every access costs 1.
    const Case cases[] = {
        {0x08000000, 4, false, 8}, {0x08000000, 2, true, 3},  {0x02000000, 4, false, 6},
        {0x06000000, 4, false, 2}, {0x0E000000, 4, true, 5},  {0x0E000000, 1, false, 5},
        {0x0F000000, 2, true, 5},  {0x10000000, 1, false, 1}, {0xFFFFFFFF, 4, true, 1},
        {0x03000000, 4, true, 1},  {0x0D000000, 4, true, 18}, {0x0A000000, 1, false, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.access_cycles(c.address, c.width, c.sequential), c.cycles)
            << std::hex << "access_cycles(0x" << c.address << ", " << int(c.width) << ", "
            << c.sequential << ")";

    struct Fetch {
        std::uint32_t address;
        bool is16, sequential;
        std::uint32_t waits;
    };
    // Fetch costs leave out the extra cycle, and a 32-bit fetch from SRAM does use the word entry,
    // 9.
    const Fetch fetches[] = {
        {0x08000000, true, true, 2},   {0x08000000, false, true, 5}, {0x08000000, true, false, 4},
        {0x08000000, false, false, 7}, {0x0E000000, false, true, 9}, {0x10000000, true, false, 0},
    };
    for (const Fetch& f : fetches)
        EXPECT_EQ(t.wait_states(f.address, f.is16, f.sequential), f.waits)
            << std::hex << "wait_states(0x" << f.address << ", is16 " << f.is16 << ", seq "
            << f.sequential << ")";
}

TEST(WaitTable, PrefetchModel) {
    struct Case {
        const char* what;
        std::uint32_t prefetch_enabled;
        std::uint32_t head_before;
        std::uint32_t c, pc;
        bool thumb;
        std::uint32_t result, head_after;
    };
    // The fetch position is pc + 4 in Thumb and pc + 8 in ARM. From 0x08000104 the head stops at
    // 0x08000112, seven halfwords on, even with 100 cycles to spend. Results are signed values
    // held in unsigned words, so 0xFFFFFFFE is -2, a credit. In the last three rows the cycles
    // come back as given, and the odd head 0x1234 shows that it was not touched.
    const Case cases[] = {
        {"empty buffer, Thumb", 1, 0, 4, 0x08000100, true, 0xFFFFFFFE, 0x08000106},
        {"seven halfwords buffered", 1, 0x08000112, 4, 0x08000100, true, 0xFFFFFFFF, 0x08000112},
        {"long work fills the buffer", 1, 0, 100, 0x08000100, true, 100 - 17 - 2, 0x08000112},
        {"ARM fetch position", 1, 0, 1, 0x08000100, false, 0xFFFFFFFE, 0x08000108},
        {"code in IWRAM", 1, 0x1234, 4, 0x03000100, true, 4, 0x1234},
        {"prefetch off", 0, 0x1234, 4, 0x08000100, true, 4, 0x1234},
        {"code above the cartridge", 1, 0x1234, 4, 0x0E000000, true, 4, 0x1234},
    };
    for (const Case& c : cases) {
        // The call also moves the head, so each row needs a table of its own.
        RuntimeWaitTable t = power_on();
        t.prefetch_enabled = c.prefetch_enabled;
        t.prefetch_head = c.head_before;
        const std::uint32_t got = t.prefetch_adjust(c.c, c.pc, c.thumb);
        EXPECT_EQ(got, c.result) << c.what << std::hex << ": expected 0x" << c.result << ", got 0x"
                                 << got;
        EXPECT_EQ(t.prefetch_head, c.head_after)
            << c.what << std::hex << ": head 0x" << t.prefetch_head;
    }
}

} // namespace
