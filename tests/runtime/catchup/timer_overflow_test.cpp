// Timer overflows through the lazy catch-up against a reference that steps
// timer 0 one cycle at a time: the overflow request rises after the very
// cycle the reference says, whatever the instruction sizes, and counter reads
// between instructions match the reference.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catchup_fixture.hpp"

namespace halvane::test {
namespace {

constexpr std::uint32_t kPrescale[4] = {1, 64, 256, 1024};
constexpr std::uint16_t kTimerEnable = 0x80;
constexpr std::uint16_t kTimerIrq = 0x40;
constexpr std::uint16_t kIrqTimer0 = 0x0008;

// Timer 0 as the hardware counts it, one CPU cycle per step.
struct ReferenceTimer {
    std::uint32_t reload;
    std::uint32_t prescale;
    std::uint32_t counter;
    std::uint32_t acc = 0;
    // One cycle; true when the counter overflowed in it.
    bool step() {
        if (++acc < prescale)
            return false;
        acc = 0;
        if (++counter < 0x10000)
            return false;
        counter = reload;
        return true;
    }
};

struct Case {
    const char* name;
    std::uint16_t reload;
    std::uint32_t prescale_select;
    std::vector<std::uint32_t> insn_cycles; // repeated
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class TimerOverflow : public CatchUpFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(TimerOverflow, RequestRisesAtTheReferenceCycle) {
    const Case& c = GetParam();
    ticks(5, 3); // start off a line boundary, with cycles pending
    bus_write_u16(kIo + 0x100, c.reload);
    bus_write_u16(kIo + 0x102,
                  static_cast<std::uint16_t>(kTimerEnable | kTimerIrq | c.prescale_select));
    const std::uint64_t enabled_at = g_runtime_clk;
    ReferenceTimer ref{c.reload, kPrescale[c.prescale_select], c.reload};
    std::uint64_t ref_clk = enabled_at;

    std::vector<std::uint64_t> want, got;
    std::size_t k = 0;
    while (got.size() < 3 && g_runtime_clk - enabled_at < 4'000'000) {
        runtime_tick(c.insn_cycles[k++ % c.insn_cycles.size()]);
        // The reference runs to the same cycle; its overflows are where
        // the request must first be seen.
        bool ref_overflow = false;
        while (ref_clk < g_runtime_clk) {
            ref_overflow |= ref.step();
            ++ref_clk;
        }
        if (ref_overflow)
            want.push_back(g_runtime_clk);
        if ((if_bits() & kIrqTimer0) != 0) {
            got.push_back(g_runtime_clk);
            bus->io.write16(0x202, kIrqTimer0, false); // acknowledge
        }
        if ((k & 63) == 0) {
            const std::uint16_t counter = bus_read_u16(kIo + 0x100);
            ASSERT_EQ(counter, ref.counter)
                << c.name << ": counter at clk " << g_runtime_clk - enabled_at;
        }
    }
    want.resize(std::min(want.size(), got.size()));
    EXPECT_EQ(got, want) << c.name << ": clocks (from power-on) of the first overflows; timer "
                         << "enabled at " << enabled_at;
    EXPECT_EQ(got.size(), 3u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TimerOverflow,
                         ::testing::Values(Case{"fast_single_cycles", 0xFF00, 0, {1}},
                                           Case{"fast_mixed_sizes", 0xFE00, 0, {1, 3, 2, 7, 4}},
                                           Case{"prescale_64", 0xFFF0, 1, {2, 5, 1}},
                                           Case{"prescale_256_long_insns", 0xFFFC, 2, {9, 12, 3}},
                                           Case{"prescale_1024", 0xFFFE, 3, {4, 4, 6}}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace halvane::test
