// Until the cycle budget exists: a charge in bridge or speculative mode is
// counted as those modes count it, and otherwise nothing is stepped.
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"

extern "C" void runtime_tick(std::uint32_t cycles) {
    if (g_runtime_bridge_mode != 0) {
        g_runtime_clk += cycles;
        return;
    }
    if (g_runtime_speculative != 0)
        g_runtime_speculative_cycles += cycles;
}
