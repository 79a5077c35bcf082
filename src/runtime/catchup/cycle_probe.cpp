// "[cycprobe]" lines: every tick, DMA stall, halt wake-up and resync whose
// clock lies inside the window HALVANE_CYC_LO..HALVANE_CYC_HI (read once, at
// the first probe point; no window while HALVANE_CYC_HI is unset or 0).
#include <cstdio>
#include <cstdlib>

#include "runtime/abi/fast_gate.h"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/catchup/internal.hpp"

namespace halvane::catchup {

namespace {

std::int64_t g_lo = -1;
std::int64_t g_hi = -1;
bool g_read = false;

std::int64_t read_bound(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoll(text) : 0;
}

} // namespace

void probe(const char* event, std::uint32_t cycles) {
    if (!g_read) {
        g_read = true;
        g_lo = read_bound("HALVANE_CYC_LO");
        g_hi = read_bound("HALVANE_CYC_HI");
        if (g_hi == 0 || g_hi < 0 || g_hi < g_lo) { // no clock can lie in it
            g_tick_extras &= static_cast<std::uint8_t>(~kExtraProbe);
            return;
        }
    }
    const auto clk = static_cast<std::int64_t>(g_runtime_clk);
    if (clk < g_lo || clk > g_hi)
        return;
    std::fprintf(stderr, "[cycprobe] %-12s [%s] +%u  clk=%llu->%llu  pc=%08x cpsr=%08x\n", event,
                 g_runtime_phase, cycles, static_cast<unsigned long long>(g_runtime_clk),
                 static_cast<unsigned long long>(g_runtime_clk + cycles), g_cpu.R[15], g_cpu.cpsr);
}

void probe_reset() {
    g_lo = -1;
    g_hi = -1;
    g_read = false;
    g_tick_extras |= kExtraProbe;
    runtime_fast_gate_dirty();
}

} // namespace halvane::catchup
