// The shared golden BIOS vectors run through the native calls.
#include "bios_golden_param.hpp"
#include "bios_test_memory.hpp"
#include "runtime/bios_hle/bios_hle.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using halvane::test::BiosGoldenCase;
using halvane::test::BiosTestMemory;

// Each golden case is loaded into two memories. The call runs on the first; the second also takes
// the recorded output blocks and becomes the image the first must equal, so bytes the call should
// have left alone are compared too.
class BiosGolden : public testing::TestWithParam<BiosGoldenCase> {};

TEST_P(BiosGolden, MatchesRegistersMemoryAndCycles) {
    const BiosGoldenCase& c = GetParam();
    BiosTestMemory memory;
    BiosTestMemory expected;
    for (const auto& block : c.memory_in) {
        ASSERT_TRUE(memory.load(block.address, block.bytes)) << "input outside test memory";
        ASSERT_TRUE(expected.load(block.address, block.bytes));
    }
    // Loaded after the inputs, so where an output block overlaps an input block the recorded
    // result wins.
    for (const auto& block : c.memory_out)
        ASSERT_TRUE(expected.load(block.address, block.bytes)) << "output outside test memory";

    halvane::bios_hle::Registers regs;
    for (int i = 0; i < 4; ++i)
        regs.r[i] = c.regs_in[i];
    std::uint64_t cycles = 0;
    // Fatal on a declined call, because the comparisons below would then only describe the
    // untouched inputs.
    ASSERT_TRUE(halvane::bios_hle::run_call(c.swi, regs, memory, cycles))
        << "SWI 0x" << std::hex << c.swi << " declined";

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(regs.r[i], c.regs_out[i]) << c.name << ": R" << i << std::hex << " expected 0x"
                                            << c.regs_out[i] << ", got 0x" << regs.r[i];
    EXPECT_EQ(cycles, c.cycles) << c.name << ": cycles";
    const std::string diff = halvane::test::memory_differences(expected, memory);
    EXPECT_TRUE(diff.empty()) << c.name << ": memory differs\n" << diff;
    // A stray read leaves no trace in the memory image, so accesses outside the mapped regions are
    // checked through their own counters.
    EXPECT_EQ(memory.unmapped_reads, 0u) << c.name << ": reads outside the test memory";
    EXPECT_EQ(memory.unmapped_writes, 0u) << c.name << ": writes outside the test memory";
}

INSTANTIATE_TEST_SUITE_P(Table, BiosGolden, testing::ValuesIn(halvane::test::bios_golden_cases()),
                         halvane::test::bios_golden_case_name);

} // namespace
