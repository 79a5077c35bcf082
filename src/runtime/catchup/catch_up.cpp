// The cycle clock and the counters of the cycle accounting.
// (Every charged, stalled or elided cycle reaches g_runtime_clk.)
#include "runtime/catchup/catch_up.hpp"

extern "C" {
std::uint64_t g_runtime_clk = 0;
std::int64_t g_runtime_pending = 0;
std::int64_t g_runtime_budget = 0;
}

std::uint32_t g_runtime_speculative = 0;
std::int64_t g_runtime_speculative_cycles = 0;
std::uint64_t g_runtime_vblank_starts = 0;
std::uint32_t g_runtime_irq_from_halt = 0;

std::uint8_t g_runtime_in_catch_up = 0;
const char* g_runtime_phase = "gen";
