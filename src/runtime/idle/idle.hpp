// Idle-loop elision: translated code reports each taken backward branch of a
// function here; a loop that re-reads unchanging memory is recognised by an
// identical machine at its head on consecutive visits, its period learnt,
// and the clock then moved over as many whole periods as fit before the next
// hardware event. Guest thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/runtime_abi.h"

// One loop head's last visit.
struct IdleLoopSite {
    std::uint32_t regs[15]; // R0-R14
    std::uint32_t cpsr;
    std::uint32_t prefetch_head;
    std::uint64_t clk; // after any skip
    std::uint64_t activity;
    std::uint64_t period;
    std::int32_t repeats; // visits that confirmed the period; saturates
    std::uint8_t period_valid;
    std::uint8_t visited;
    std::uint64_t quiet; // g_runtime_quiet_catch_ups at the last visit
};

// Skips of loops waiting on VCOUNT; the hang watchdog counts them as progress.
extern std::uint64_t g_runtime_vcount_spin_elisions;

// Any pointer may be null.
void runtime_idle_stats(std::uint64_t* iterations, std::uint64_t* cycles, std::uint64_t* skip_ops);
std::size_t runtime_idle_site_count();
// The site of a loop head (tools and tests), null when none was visited.
IdleLoopSite* runtime_idle_site(std::uint32_t target_pc);
// Forgets every site (another timeline's snapshots must not be compared).
void runtime_idle_clear_sites();

// HALVANE_IDLE_ELISION (read before main) and HALVANE_VCOUNT_SPIN_ELISION
// (read at the first visit): both on unless exactly "0".
bool runtime_idle_elision_on();
bool runtime_parse_on_unless_zero(const char* value);

// At exit (registered before main unless elision is off): the totals.
void runtime_print_idle_stats();
// At exit (registered when HALVANE_PHASE_PROF is on): the scanline timing.
void runtime_print_phase_stats();

namespace halvane {
// Sites, statistics and the spin count back to zero (switches stay as read).
void idle_reset_for_tests();
} // namespace halvane
