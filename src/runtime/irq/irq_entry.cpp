// Delivery of an interrupt, as far as it goes for now: the entry is counted
// and logged, and the interrupted code continues (no mode switch, no
// handler yet).
#include "runtime/irq/irq_entry.hpp"

#include <algorithm>

#include "gba/bus/bus.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/trace/trace.hpp"

std::uint64_t g_runtime_irq_entries = 0;
std::uint64_t g_runtime_irq_max_depth = 0;

extern "C" std::uint32_t runtime_irq(std::uint32_t return_pc) {
    // Nothing nests while no handler runs: every entry is at depth 1.
    ++g_runtime_irq_entries;
    g_runtime_irq_max_depth = std::max<std::uint64_t>(g_runtime_irq_max_depth, 1);
    // Read from the IO block itself: no catch-up, no activity.
    const gba::GbaBus* bus = runtime_current_bus();
    const std::uint32_t src = bus != nullptr ? bus->io.irq_enable() & bus->io.irq_flags() : 0;
    runtime_irq_log_record(src, return_pc, g_cpu.cpsr);
    return 0;
}

void irq_entry_reset_for_tests() {
    g_runtime_irq_entries = 0;
    g_runtime_irq_max_depth = 0;
}
