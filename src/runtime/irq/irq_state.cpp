// The interrupt entry's globals and their reset, apart from the entry
// itself so that a reset links without dispatch.
#include "runtime/irq/irq_state.hpp"
#include "runtime/irq/continuation.hpp"
#include "runtime/irq/irq_entry.hpp"

std::uint32_t g_runtime_irq_depth = 0;
std::uint8_t g_runtime_unwind_requested = 0;
std::uint32_t g_runtime_unwind_pc = 0;
std::uint8_t g_runtime_yield_allowed = 0;
std::uint64_t g_runtime_irq_entries = 0;
std::uint64_t g_runtime_irq_max_depth = 0;
RuntimeSwiHook g_runtime_swi_hook = nullptr;
constinit IrqContinuationStack g_runtime_irq_continuations = {};
std::uint32_t g_runtime_native_depth = 0;

void irq_entry_reset_for_tests() {
    g_runtime_irq_entries = 0;
    g_runtime_irq_max_depth = 0;
    g_runtime_irq_depth = 0;
    g_runtime_irq_continuations.count = 0;
    g_runtime_irq_continuations.native = 0;
    g_runtime_native_depth = 0;
    g_runtime_swi_hook = nullptr;
}
