// See irq_log_stand_in.hpp.
#include "runtime/catchup/irq_log_stand_in.hpp"

#include "runtime/catchup/catch_up.hpp"

namespace {

constexpr std::uint32_t kHeld = 256;
IrqLogRecord g_ring[kHeld];
// Counts every record since the reset, not just those held; modulo 256 it gives the next slot.
std::uint32_t g_fill = 0;

} // namespace

extern "C" {

std::uint32_t runtime_irq_log_record(std::uint32_t src, std::uint32_t ret, std::uint32_t cpsr) {
    g_ring[g_fill % kHeld] = {g_runtime_clk, src, ret, cpsr, g_runtime_irq_from_halt};
    return ++g_fill;
}

std::uint32_t runtime_irq_log_count(void) {
    return g_fill;
}

// The newest min(n, held) records, oldest first.
std::uint32_t runtime_irq_log_copy(IrqLogRecord* out, std::uint32_t n) {
    // With g_fill 300 and n 10, records 290 to 299 are read from slots 34 to 43.
    const std::uint32_t held = g_fill < kHeld ? g_fill : kHeld;
    if (n > held)
        n = held;
    for (std::uint32_t i = 0; i < n; ++i)
        out[i] = g_ring[(g_fill - n + i) % kHeld];
    return n;
}

} // extern "C"

void irq_log_stand_in_reset() {
    // Old records stay in the ring, but held becomes 0, so none is copied.
    g_fill = 0;
}
