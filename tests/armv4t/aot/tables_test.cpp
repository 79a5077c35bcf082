// The generated tables' order and coverage, from the discovery of a
// many-function image.
#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "armv4t/aot/translate.hpp"
#include "support/synthetic_rom.hpp"

namespace {

using namespace armv4t::aot;

TEST(DispatchRows, SortByPcThenArmFirstThenEntryRowFirst) {
    std::vector<DispatchRow> rows = {
        {0x100, 1, 1, 0}, {0x100, 1, 0, 2}, {0x100, 0, 1, 1}, {0x0FE, 1, 1, 3}, {0x100, 1, 1, 1},
    };
    sort_dispatch_rows(rows);
    const std::vector<std::tuple<unsigned, unsigned, unsigned, unsigned>> want = {
        {0x0FE, 1, 1, 3}, {0x100, 0, 1, 1}, {0x100, 1, 0, 2}, {0x100, 1, 1, 0}, {0x100, 1, 1, 1},
    };
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(std::make_tuple(unsigned{rows[i].pc}, unsigned{rows[i].thumb},
                                  unsigned{rows[i].resume}, unsigned{rows[i].function}),
                  want[i])
            << "row " << i;
}

TEST(DispatchRows, OneEntryPerFunctionAndAResumeRowPerLaterInstruction) {
    const halvane::test::SyntheticRom rom = halvane::test::make_synthetic_rom(300);
    Discovery d;
    std::string error;
    ASSERT_TRUE(discover(rom.bytes.data(), rom.bytes.size(), ImageKind::kRom, {}, d, &error))
        << error;
    ASSERT_GE(d.functions.size(), rom.functions.size());
    std::set<std::tuple<std::uint32_t, unsigned, unsigned, std::uint32_t>> rows;
    for (const DispatchRow& r : d.rows)
        rows.insert({r.pc, r.thumb, r.resume, r.function});
    EXPECT_EQ(rows.size(), d.rows.size()) << "a row appears twice";
    std::uint64_t want_rows = 0;
    for (std::uint32_t i = 0; i < d.functions.size(); ++i) {
        const armv4t::FoundFunction& f = d.functions[i].found;
        const unsigned w = f.mode == 1 ? 2 : 4;
        EXPECT_EQ(rows.count({f.start, f.mode, 0, i}), 1u) << d.functions[i].c_name;
        for (std::uint32_t pc = f.start + w; pc < f.end; pc += w) {
            EXPECT_EQ(rows.count({pc, f.mode, 1, i}), 1u)
                << d.functions[i].c_name << " has no resume row at " << pc;
        }
        want_rows += (f.end - f.start) / w;
        if (i > 0) {
            EXPECT_LT(
                std::make_tuple(d.functions[i - 1].found.start, d.functions[i - 1].found.mode),
                std::make_tuple(f.start, f.mode));
        }
    }
    EXPECT_EQ(d.rows.size(), want_rows);
    EXPECT_EQ(d.instructions, want_rows);
    for (std::uint32_t f : rom.functions) {
        const auto entries = std::count_if(d.rows.begin(), d.rows.end(), [&](const DispatchRow& r) {
            return r.pc == f && r.thumb == 1 && r.resume == 0;
        });
        EXPECT_EQ(entries, 1) << "entry rows for the Thumb function at " << f;
    }
}

} // namespace
