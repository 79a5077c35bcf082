// Timing snapshots: the five numbers back, the epoch moved, the last IO
// record cleared.
#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/break_check/timing.hpp"
#include "runtime/catchup/catch_up.hpp"

namespace {

// Sets the five timing globals, saves them, overwrites them all and checks that the restore brings
// each one back. The IO access count and the epoch are not rewound with them: a restore moves both
// forward by one.
TEST(Timing, SaveThenRestoreRewindsTheTimelineAndMovesTheEpoch) {
    halvane::runtime_reset_for_tests();
    g_runtime_clk = 1000;
    g_runtime_vblank_starts = 5;
    g_runtime_last_presented_vblank = 4;
    g_runtime_pending = -3;
    g_runtime_budget = 77;
    RuntimeTimingSnapshot snap{};
    runtime_save_timing(&snap);
    EXPECT_EQ(snap.clock, 1000u);
    EXPECT_EQ(snap.vblank_starts, 5u);
    EXPECT_EQ(snap.last_presented_vblank, 4u);
    EXPECT_EQ(snap.pending, -3);
    EXPECT_EQ(snap.budget, 77);

    g_runtime_clk = 9000;
    g_runtime_vblank_starts = 9;
    g_runtime_last_presented_vblank = 9;
    g_runtime_pending = 12;
    g_runtime_budget = 1;
    // A non-zero record, so the zero PC after the restore shows it was cleared.
    g_runtime_last_io = {0x08000100, 2, 0x04000006};
    // Read just before the restore, so the increments belong to it alone.
    const std::uint64_t io = g_runtime_io_accesses;
    const std::uint64_t epoch = g_runtime_timing_epoch;
    runtime_restore_timing(&snap);
    EXPECT_EQ(g_runtime_clk, 1000u);
    EXPECT_EQ(g_runtime_vblank_starts, 5u);
    EXPECT_EQ(g_runtime_last_presented_vblank, 4u);
    EXPECT_EQ(g_runtime_pending, -3);
    EXPECT_EQ(g_runtime_budget, 77);
    EXPECT_EQ(g_runtime_io_accesses, io + 1);
    EXPECT_EQ(g_runtime_timing_epoch, epoch + 1);
    EXPECT_EQ(g_runtime_last_io.pc, 0u);
    // There is no fixture, so the test itself resets the globals for the next one.
    halvane::runtime_reset_for_tests();
}

} // namespace
