// The PC sampler's report from a prepared map: header with and without a
// picture chip, lines by count (at most 30), symbols, and nothing without
// samples; and the live-period parser.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/symbols/symbols.hpp"
#include "runtime/watchdog/sampler.hpp"

namespace {

// Hands prepared maps from pc to sample count to the report function and compares the text it
// returns, so no sampler has to run. The text is split into lines with no empty entry after the
// last newline. The header values are supplied by the fixture, and a case changes them before the
// call when it wants the picture-chip fields.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class SampleReport : public ::testing::Test {
protected:
    void SetUp() override { halvane::runtime_reset_for_tests(); }
    void TearDown() override { halvane::runtime_reset_for_tests(); }
    // The false leaves ppu_frame and vcount out of the first line, whatever the two zeros say.
    PcSampleHeader header{0x08000104, 0x1F, 5000, false, 0, 0};
};

TEST_F(SampleReport, ThreePcsGiveThreeLinesByCount) {
    static const RuntimeSymbol kCode[] = {{0x08000100u, 0u, "gf_afunc_08000100"}};
    runtime_set_code_symbols(kCode, 1);
    // Listed out of count order so the sorting shows. The counts add up to 10, so 6 gives 60.00%.
    const PcSampleMap samples = {{0x03000010, 1}, {0x08000104, 6}, {0x02000000, 3}};
    const std::string text = runtime_pc_sample_report_text("exit", samples, header);
    const std::vector<std::string> want = {
        "[sample] exit samples=10 current_pc=0x08000104 cpsr=0x0000001F cycles=5000",
        "  0x08000104 <gf_afunc_08000100+0x4>  60.00%  (6)",
        "  0x02000000  30.00%  (3)",
        "  0x03000010  10.00%  (1)",
    };
    EXPECT_EQ(lines_of(text), want) << text;
}

TEST_F(SampleReport, AHundredPcsGiveTheThirtyLargest) {
    PcSampleMap samples;
    // The counts 1 to 100 add up to 5050. The largest sits at 0x08000000 + 400 = 0x08000190 with
    // 100 / 5050 = 1.98%.
    for (std::uint32_t i = 1; i <= 100; ++i)
        samples[0x08000000 + 4 * i] = i;
    header.has_ppu = true;
    header.ppu_frame = 12;
    header.vcount = 160;
    const std::vector<std::string> lines =
        lines_of(runtime_pc_sample_report_text("live", samples, header));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "[sample] live samples=5050 current_pc=0x08000104 cpsr=0x0000001F "
                        "cycles=5000 ppu_frame=12 vcount=160");
    EXPECT_EQ(lines[1], "  0x08000190   1.98%  (100)");
    // The thirtieth largest count is 71, at 0x08000000 + 284 = 0x0800011C.
    EXPECT_EQ(lines[30], "  0x0800011C   1.41%  (71)");
}

TEST_F(SampleReport, NothingWithoutSamples) {
    // The header is filled in, yet not even its line is printed.
    EXPECT_EQ(runtime_pc_sample_report_text("exit", {}, header), "");
}

TEST(SampleSwitches, LivePeriodParser) {
    struct Case {
        const char* value;
        std::uint64_t want;
    };
    // Text that gives no positive number yields 0; there is no default period as there is for the
    // hang seconds.
    for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"0", 0}, Case{"-1", 0},
                          Case{"abc", 0}, Case{"1", 1}, Case{"30", 30}})
        EXPECT_EQ(runtime_parse_sample_live_seconds(c.value), c.want)
            << "HALVANE_SAMPLE_LIVE_SECONDS \"" << (c.value != nullptr ? c.value : "(unset)")
            << "\"";
}

} // namespace
