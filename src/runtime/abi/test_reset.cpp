// One reset of every runtime global for tests; owners of new state add it here.
#include <cstring>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/abi/pc_hooks.h"
#include "runtime/bios_hle/runtime_hooks.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/dispatch/ram_code.hpp"
#include "runtime/idle/idle.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/irq/irq_state.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "runtime/trace/trace.hpp"
#include "runtime/watchdog/watchdog.hpp"

// Plain globals are assigned here directly, while state held inside a module goes through that
// module's own reset function. A new global needs a line of one kind or the other, or its value
// carries over from one test to the next.
void halvane::runtime_reset_for_tests() {
    // Clears every byte of the object, so a test that needs a non-zero register or status value
    // must set it after this call.
    std::memset(&g_cpu, 0, sizeof g_cpu);
    catch_up_reset_for_tests();
    // Bus and PPU are passed as null, so a test that needs either one must attach its own after
    // the reset.
    runtime_attach_bus(nullptr);
    runtime_attach_ppu(nullptr);
    g_runtime_io_accesses = 0;
    g_runtime_last_io = {};
    g_runtime_read_hook = nullptr;
    g_runtime_fn_entry_hook = nullptr;
    g_runtime_resume_pc = 0;
    g_runtime_abandon_resume_pc = 0;
    g_runtime_abandon_resume_thumb = 0;
    g_runtime_insn_trace = 0;
    g_runtime_trace_enabled = 0;
    g_runtime_clk = 0;
    g_runtime_pending = 0;
    g_runtime_speculative = 0;
    g_runtime_speculative_cycles = 0;
    break_check_reset_for_tests();
    g_runtime_vblank_starts = 0;
    g_runtime_irq_from_halt = 0;
    pc_hooks_reset_for_tests();
    trace_reset_for_tests();
    g_runtime_force_interp = nullptr;
    g_runtime_ram_dispatch = nullptr;
    context_reset_for_tests();
    irq_entry_reset_for_tests();
    dispatch_cache_reset_for_tests();
    ram_code_reset();
    call_stack_reset_for_tests();
    psr_reset_for_tests();
    coverage_reset();
    dispatch_miss_reset_for_tests();
    // Mode 0 equals kBackendTranslated, so a test of the software BIOS has to select it after the
    // reset.
    bios_hle_set_mode(0);
    idle_reset_for_tests();
    watchdog_reset_for_tests();
    // Kept as the last step, after the hooks, counters and module state above have their reset
    // values.
    runtime_fast_gate_dirty();
}
