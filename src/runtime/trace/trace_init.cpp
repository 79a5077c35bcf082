// The two trace switches, set before main and again by the shell's start-up,
// and the resets of the histories.
#include <cstdlib>

#include "runtime/abi/fast_gate.h"
#include "runtime/psr/psr.hpp"
#include "runtime/symbols/symbols.hpp"
#include "runtime/trace/trace_internal.hpp"

extern "C" {
std::uint32_t g_runtime_insn_trace = 0;
std::uint32_t g_runtime_trace_enabled = 0;
}

namespace halvane::trace_detail {

bool g_alloc_fails_for_tests = false;

} // namespace halvane::trace_detail

namespace {

// Set, non-empty and not starting with "0".
bool env_on(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

std::uint32_t trace_switch() {
    static const char* const kArming[] = {
        "HALVANE_TRACE_ON_DISPATCH_MISS",  "HALVANE_ABORT_ON_BIOS_WRITE",
        "HALVANE_ABORT_ON_MEM_WRITE_ADDR", "HALVANE_ABORT_ON_MEM_READ_HIGH",
        "HALVANE_ABORT_AFTER_BRANCHES",    "HALVANE_ABORT_ON_BRANCH_PC",
    };
    if (env_on("HALVANE_RUNTIME_TRACE"))
        return 1;
    // These count by presence alone, even with the value 0, because the abort triggers are checked
    // when an event is recorded, which needs the trace on.
    for (const char* name : kArming)
        if (std::getenv(name) != nullptr)
            return 1;
    return 0;
}

struct TraceStaticInit {
    TraceStaticInit() { runtime_trace_static_init(); }
};

// Constructed during static initialisation, so events raised before the shell calls
// runtime_trace_init already see the switch. The two globals above have constant initialisers, so
// nothing sets them back to 0 afterwards.
TraceStaticInit g_trace_static_init;

} // namespace

extern "C" {

void runtime_trace_static_init(void) {
    runtime_set_event_trace(trace_switch());
}

// Reads the environment again, so a variable changed since static initialisation takes effect
// here. The clock returns to 0 together with the trace's sequence counter; the IRQ and SWI logs
// are left as they are.
void runtime_trace_init(void) {
    halvane::trace_detail::trace_ring_clear();
    g_runtime_clk = 0;
    runtime_set_event_trace(trace_switch());
    runtime_set_insn_trace(env_on("HALVANE_INSN_TRACE") ? 1u : 0u);
    halvane::trace_detail::insn_ring_clear();
    runtime_swi_ledger_clear();
}

// The trace ring, the IRQ and SWI logs and the clock keep their contents.
void runtime_reset_history(void) {
    halvane::trace_detail::insn_ring_clear();
    runtime_swi_ledger_clear();
}

std::uint32_t runtime_current_pc(void) {
    return g_cpu.R[15];
}

} // extern "C"

namespace halvane {

void trace_reset_for_tests() {
    trace_detail::trace_ring_clear();
    trace_detail::insn_ring_clear();
    // This also returns the SWI log's switch to unread, so the next SWI looks at the environment
    // again.
    trace_detail::logs_clear_for_tests();
    trace_detail::g_alloc_fails_for_tests = false;
    symbols_reset_for_tests();
}

void trace_set_alloc_failure_for_tests(bool fail) {
    trace_detail::g_alloc_fails_for_tests = fail;
}

} // namespace halvane
