// Timing snapshots for tools and a lock-step driver; nothing calls them in
// this build.
#include "runtime/break_check/timing.hpp"

#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/idle/idle.hpp"

std::uint64_t g_runtime_timing_epoch = 0;

void runtime_save_timing(RuntimeTimingSnapshot* out) {
    out->clock = g_runtime_clk;
    out->vblank_starts = g_runtime_vblank_starts;
    out->last_presented_vblank = g_runtime_last_presented_vblank;
    out->pending = g_runtime_pending;
    out->budget = g_runtime_budget;
}

void runtime_restore_timing(const RuntimeTimingSnapshot* in) {
    g_runtime_clk = in->clock;
    g_runtime_vblank_starts = in->vblank_starts;
    // Restored along with the VBlank count so that an owed present stays owed: 8 started against 7
    // presented still presents once, 8 against 8 does not.
    g_runtime_last_presented_vblank = in->last_presented_vblank;
    g_runtime_pending = in->pending;
    g_runtime_budget = in->budget;
    runtime_idle_clear_sites();
    ++g_runtime_io_accesses;
    // Raised rather than restored, so restoring one snapshot twice still gives two different
    // epochs.
    ++g_runtime_timing_epoch;
    g_runtime_vcount_spin_elisions = 0;
    g_runtime_last_io = {};
    // The gate word depends on whether the two VBlank counts differ, and both were just replaced.
    runtime_fast_gate_dirty();
}
