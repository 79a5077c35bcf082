// Delivery of an interrupt, as far as it goes for now: the entry is counted
// and logged, and the interrupted code continues (no mode switch, no
// handler yet).
#include "runtime/irq/irq_entry.hpp"

#include <algorithm>

#include "gba/bus/bus.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/dispatch/dispatch_state.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/trace/trace.hpp"

std::uint64_t g_runtime_irq_entries = 0;
std::uint64_t g_runtime_irq_max_depth = 0;

extern "C" std::uint32_t runtime_irq(std::uint32_t return_pc) {
    // The entry ends at once, so the depth is back where it was on return.
    const std::uint32_t depth = g_runtime_irq_depth + 1;
    ++g_runtime_irq_entries;
    g_runtime_irq_max_depth = std::max<std::uint64_t>(g_runtime_irq_max_depth, depth);
    // Read from the IO block itself: no catch-up, no activity.
    const gba::GbaBus* bus = runtime_current_bus();
    const std::uint32_t src = bus != nullptr ? bus->io.irq_enable() & bus->io.irq_flags() : 0;
    runtime_irq_log_record(src, return_pc, g_cpu.cpsr);
    return g_runtime_iret_depth;
}

void irq_entry_reset_for_tests() {
    g_runtime_irq_entries = 0;
    g_runtime_irq_max_depth = 0;
}
