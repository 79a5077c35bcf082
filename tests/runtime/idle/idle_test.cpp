// Idle-loop elision on a real bus: the learn-then-skip sequence of a polling
// loop, loops that must never skip, the budget bound, speculative mode, the
// VCOUNT-spin kind and the saturating repeat count.
#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

#include "idle_fixture.hpp"
#include "runtime/break_check/timing.hpp"

namespace halvane::test {
namespace {

constexpr std::uint32_t kPollByte = 0x02000100;
constexpr std::uint32_t kVcount = 0x04000006;

class Idle : public IdleFixture {
protected:
    void SetUp() override {
        IdleFixture::SetUp();
        g_cpu.R[0] = kPollByte;
        g_cpu.R[3] = 0x04000130; // KEYINPUT
    }
    // Runs fx_poll for three visits with `budget` cycles left at the third;
    // returns the timing just before and just after it.
    std::pair<Timing, Timing> third_visit_with_budget(std::int64_t budget) {
        std::pair<Timing, Timing> seen{};
        on_visit([&](bool after) {
            if (g_fx_visits == 1 && after)
                g_runtime_budget = budget + 12; // the next iteration charges 12
            if (g_fx_visits == 2)
                (after ? seen.second : seen.first) = Timing::now();
        });
        run_loop(fx_poll, 3);
        return seen;
    }
    // Direct visits of a head with a hand-made timeline: each adds `period`
    // cycles and `rise` activity; the last sees `budget`.
    std::uint64_t skipped_by_visits(std::uint32_t head, int visits, std::uint64_t rise,
                                    std::int64_t budget) {
        const std::uint64_t before = g_runtime_clk;
        for (int v = 0; v < visits; ++v) {
            if (v > 0) {
                g_runtime_clk += 12;
                g_runtime_io_accesses += rise;
            }
            g_runtime_budget = budget;
            runtime_idle_backedge(head);
        }
        return g_runtime_clk - before - 12 * static_cast<std::uint64_t>(visits - 1);
    }
};

TEST_F(Idle, TwelveCycleEwramPollLearnsThenSkipsWholePeriods) {
    std::vector<IdleLoopSite> sites;
    on_visit([&](bool after) {
        if (after)
            sites.push_back(*runtime_idle_site(FX_POLL));
    });
    run_loop(fx_poll, 2);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0].visited, 1) << "visit 1 snapshots";
    EXPECT_EQ(sites[0].period_valid, 0) << "visit 1";
    EXPECT_EQ(sites[1].period_valid, 1) << "visit 2";
    EXPECT_EQ(sites[1].period, 12u) << "visit 2 learns the period";
    EXPECT_EQ(sites[1].repeats, 0) << "visit 2";
    EXPECT_EQ(skip_ops(), 0u) << "nothing skipped while learning";

    restart();
    const auto [before, after] = third_visit_with_budget(1000);
    EXPECT_EQ(before.budget, 1000) << "the fixture's arithmetic";
    EXPECT_EQ(after.clk - before.clk, 996u) << "83 iterations of 12 cycles";
    EXPECT_EQ(after.pending - before.pending, 996) << "skipped cycles stay pending";
    EXPECT_EQ(after.budget, 4) << "stops short of the event";
    std::uint64_t iterations = 0, cycles = 0, ops = 0;
    runtime_idle_stats(&iterations, &cycles, &ops);
    EXPECT_EQ(iterations, 83u);
    EXPECT_EQ(cycles, 996u);
    EXPECT_EQ(ops, 1u);
    EXPECT_EQ(runtime_idle_site(FX_POLL)->clk, g_runtime_clk) << "snapshot after the skip";
    EXPECT_EQ(g_runtime_vcount_spin_elisions, 0u) << "a plain visit";
}

TEST_F(Idle, SkipsOnlyWhileThePeriodIsBelowTheBudget) {
    struct Case {
        std::int64_t budget;
        std::uint64_t skipped;
    };
    for (const Case& c :
         {Case{11, 0}, Case{12, 0}, Case{13, 12}, Case{24, 12}, Case{25, 24}, Case{1000, 996}}) {
        restart();
        const auto [before, after] = third_visit_with_budget(c.budget);
        EXPECT_EQ(after.clk - before.clk, c.skipped) << "budget " << c.budget;
        EXPECT_EQ(after.budget, c.budget - static_cast<std::int64_t>(c.skipped))
            << "budget " << c.budget;
    }
}

TEST_F(Idle, LoopsThatChangeSomethingNeverSkip) {
    struct Case {
        const char* what;
        void (*loop)();
        bool skips;
    };
    const Case cases[] = {
        {"the plain poll (control)", fx_poll, true},
        {"a counter", fx_counter, false},
        {"a store", fx_store, false},
        {"an IO read other than VCOUNT", fx_io_read, false},
    };
    for (const Case& c : cases) {
        restart();
        run_loop(c.loop, 200);
        EXPECT_EQ(skip_ops() != 0, c.skips) << c.what << ": " << skip_ops() << " skips";
    }
}

TEST_F(Idle, SpeculativeModeChangesNothing) {
    g_runtime_speculative = 1;
    EXPECT_EQ(skipped_by_visits(FX_POLL, 4, 0, 1000), 0u);
    EXPECT_EQ(runtime_idle_site_count(), 0u) << "no site recorded";
    EXPECT_EQ(skip_ops(), 0u);
    g_runtime_speculative = 0;
    EXPECT_EQ(skipped_by_visits(FX_POLL, 3, 0, 1000), 996u) << "the same visits, live";
}

TEST_F(Idle, VcountSpinVisitAcceptsARiseOfAtMostTwo) {
    struct Case {
        std::uint64_t rise;
        bool skips;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}}) {
        restart();
        g_runtime_last_io = {FX_VCOUNT, 2, kVcount};
        const std::uint64_t skipped = skipped_by_visits(FX_VCOUNT, 3, c.rise, 1000);
        EXPECT_EQ(skipped, c.skips ? 996u : 0u) << "rise " << c.rise;
        EXPECT_EQ(g_runtime_vcount_spin_elisions, c.skips ? 1u : 0u) << "rise " << c.rise;
    }
}

TEST_F(Idle, OnlyALoadAtTheHeadCoveringVcountMakesASpinVisit) {
    struct Case {
        RuntimeLastIo io;
        bool spin;
    };
    const Case cases[] = {
        {{FX_VCOUNT, 2, 0x04000006}, true},  {{FX_VCOUNT, 4, 0x04000004}, true},
        {{FX_VCOUNT, 1, 0x04000006}, true},  {{FX_VCOUNT, 1, 0x04000007}, false},
        {{FX_VCOUNT, 2, 0x04000004}, false}, {{FX_VCOUNT, 0, 0x04000006}, false},
        {{FX_POLL, 2, 0x04000006}, false},
    };
    for (const Case& c : cases) {
        restart();
        g_runtime_last_io = c.io;
        skipped_by_visits(FX_VCOUNT, 3, 1, 1000);
        EXPECT_EQ(g_runtime_vcount_spin_elisions, c.spin ? 1u : 0u)
            << "load at " << hex(c.io.pc) << " of " << c.io.size << " at " << hex(c.io.addr);
    }
}

TEST_F(Idle, VcountWaitOnTheBusSkipsAndLeavesAtItsLine) {
    g_cpu.R[0] = kVcount;
    g_cpu.R[2] = 100;
    run_loop(fx_vcount, 0);
    EXPECT_EQ(g_cpu.R[1], 100u) << "the loop ends at its line";
    EXPECT_EQ(ppu->line, 100u);
    EXPECT_GT(g_runtime_vcount_spin_elisions, 0u);
    EXPECT_EQ(g_runtime_vcount_spin_elisions, skip_ops()) << "every skip was of the spin kind";
    std::uint64_t cycles = 0;
    runtime_idle_stats(nullptr, &cycles, nullptr);
    EXPECT_GT(cycles, g_runtime_clk / 2) << "most of the wait elided; clock " << g_runtime_clk;
}

TEST_F(Idle, RepeatsSaturateAndTheLoopKeepsSkipping) {
    skipped_by_visits(FX_POLL, 2, 0, 1000);
    IdleLoopSite* site = runtime_idle_site(FX_POLL);
    ASSERT_NE(site, nullptr);
    site->repeats = INT32_MAX - 1;
    for (int v = 0; v < 3; ++v) {
        const std::uint64_t clk = g_runtime_clk;
        g_runtime_clk += 12;
        g_runtime_budget = 100;
        runtime_idle_backedge(FX_POLL);
        EXPECT_EQ(g_runtime_clk - clk, 12u + 96u) << "visit " << v;
        EXPECT_EQ(site->repeats, INT32_MAX) << "visit " << v;
    }
}

TEST_F(Idle, RestoringTimingForgetsEverySite) {
    g_runtime_last_io = {FX_VCOUNT, 2, kVcount};
    skipped_by_visits(FX_VCOUNT, 3, 0, 1000);
    ASSERT_EQ(runtime_idle_site_count(), 1u);
    ASSERT_EQ(g_runtime_vcount_spin_elisions, 1u);
    RuntimeTimingSnapshot t{};
    runtime_save_timing(&t);
    runtime_restore_timing(&t);
    EXPECT_EQ(runtime_idle_site_count(), 0u);
    EXPECT_EQ(g_runtime_vcount_spin_elisions, 0u);
    EXPECT_EQ(skipped_by_visits(FX_VCOUNT, 2, 0, 1000), 0u) << "learning starts again";
}

} // namespace
} // namespace halvane::test
