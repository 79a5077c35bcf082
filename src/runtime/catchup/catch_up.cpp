// Until the scheduler exists: the clock and pending count stay where they
// are and catching up steps nothing.
#include "runtime/catchup/catch_up.hpp"

extern "C" {
std::uint64_t g_runtime_clk = 0;
}

std::int64_t g_runtime_pending = 0;
std::uint32_t g_runtime_speculative = 0;
std::int64_t g_runtime_speculative_cycles = 0;
std::uint64_t g_runtime_vblank_starts = 0;
std::uint32_t g_runtime_irq_from_halt = 0;

void runtime_catch_up(gba::GbaBus*, gba::GbaPpu*, std::uint32_t) {}

void runtime_resync() {}
