// Idle loops waiting out hardware events: a learnt loop stays learnt across
// catch-ups that change nothing such a loop can read (no DMA moved memory,
// no VBlank or frame wrap ran the shell's hooks), so it skips again at the
// first visit after each event. Anything else starts learning again.
#include <cstdint>

#include <gtest/gtest.h>

#include "gba/io/registers.hpp"
#include "idle_fixture.hpp"

namespace halvane::test {
namespace {

constexpr std::uint32_t kPollByte = 0x02000100;
constexpr std::uint32_t kLineCycles = 1232;

class IdleEvents : public IdleFixture {
protected:
    void SetUp() override {
        IdleFixture::SetUp();
        g_cpu.R[0] = kPollByte;
    }
    // One visit of FX_POLL 12 cycles after the last, with `activity` counted
    // and `quiet` quiet catch-ups among them; the cycles it skipped.
    std::uint64_t visit(std::uint64_t activity, std::uint64_t quiet) {
        g_runtime_clk += 12;
        g_runtime_io_accesses += activity;
        g_runtime_quiet_catch_ups += quiet;
        g_runtime_budget = 1000;
        const std::uint64_t before = g_runtime_clk;
        runtime_idle_backedge(FX_POLL);
        return g_runtime_clk - before;
    }
    // Steps the real hardware through `cycles`; whether that counted as quiet.
    bool catch_up_was_quiet(std::uint32_t cycles) {
        const std::uint64_t quiet = g_runtime_quiet_catch_ups;
        const std::uint64_t activity = g_runtime_io_accesses;
        runtime_catch_up(bus.get(), ppu.get(), cycles);
        EXPECT_EQ(g_runtime_io_accesses, activity + 1) << "every catch-up counts as activity";
        return g_runtime_quiet_catch_ups == quiet + 1;
    }
};

TEST_F(IdleEvents, QuietCatchUpsKeepTheLoopLearnt) {
    struct Case {
        const char* what;
        std::uint64_t activity, quiet;
        bool skips;
    };
    const Case cases[] = {
        {"nothing happened", 0, 0, true},
        {"one quiet catch-up", 1, 1, true},
        {"three quiet catch-ups", 3, 3, true},
        {"a catch-up that was not quiet", 1, 0, false},
        {"a quiet catch-up and an access of the loop's own", 2, 1, false},
    };
    for (const Case& c : cases) {
        restart();
        visit(0, 0);
        visit(0, 0); // learns the period
        EXPECT_EQ(visit(c.activity, c.quiet), c.skips ? 996u : 0u) << c.what;
        // A reset learns again: the next visit measures, the one after skips.
        EXPECT_EQ(visit(0, 0), c.skips ? 996u : 0u) << c.what;
        EXPECT_EQ(visit(0, 0), 996u) << c.what;
    }
}

TEST_F(IdleEvents, CatchUpsThatMoveMemoryOrEndAFrameAreNotQuiet) {
    EXPECT_TRUE(catch_up_was_quiet(100)) << "within a line";
    EXPECT_TRUE(catch_up_was_quiet(3 * kLineCycles)) << "through lines' HBlanks";
    bus->io.write16(gba::kRegDispstat, gba::kDispstatHblankIrq, false);
    EXPECT_TRUE(catch_up_was_quiet(kLineCycles)) << "a request raised changes no memory";
    bus->io.write16(gba::kRegDispstat, 0, false);

    // DMA 3 at HBlank, one halfword from EWRAM to EWRAM, repeating.
    bus->io.write32(0x0D4, 0x02000000);
    bus->io.write32(0x0D8, 0x02000010);
    bus->io.write16(0x0DC, 1, false);
    bus->io.write16(0x0DE, 0x8000 | 0x2000 | 0x0200, false);
    EXPECT_FALSE(catch_up_was_quiet(kLineCycles)) << "an HBlank DMA moved memory";
    bus->io.write16(0x0DE, 0, false);
    EXPECT_TRUE(catch_up_was_quiet(kLineCycles)) << "the DMA stopped";

    EXPECT_FALSE(catch_up_was_quiet(228 * kLineCycles)) << "VBlank runs the frame's hooks";
}

// On the real bus a polling loop waits out line after line: after the first
// skip every visit with room for a period before the next event skips,
// instead of learning again for two visits after each event.
TEST_F(IdleEvents, PollingLoopSkipsAtEveryVisitAcrossLines) {
    std::uint64_t first_skip_visit = 0, ops_before = 0, skips_after = 0, missed = 0;
    on_visit([&](bool after) {
        if (!after) {
            ops_before = skip_ops();
            return;
        }
        const bool skipped = skip_ops() != ops_before;
        if (first_skip_visit == 0) {
            if (skipped)
                first_skip_visit = g_fx_visits;
        } else if (skipped) {
            ++skips_after;
        } else if (g_runtime_budget > 12) {
            ++missed;
        }
    });
    run_loop(fx_poll, 60);
    ASSERT_NE(first_skip_visit, 0u);
    EXPECT_LE(first_skip_visit, 3u) << "learnt at the third visit";
    EXPECT_GT(skips_after, 40u);
    EXPECT_EQ(missed, 0u) << "visits that could have skipped";
    EXPECT_GT(ppu->line, 10u) << "the visits waited out many lines";
    EXPECT_LT(ppu->line, 160u) << "no VBlank in between";
}

} // namespace
} // namespace halvane::test
