// Bridge-mode controls for a lock-step driver; nothing calls them in this
// build, so bridge mode stays off.
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/break_check/break_state.hpp"

void runtime_set_bridge_mode(std::uint8_t on) {
    g_runtime_bridge_yield_pending = 0;
    g_runtime_bridge_stop_armed = 0;
    g_runtime_bridge_mode = on;
}

void runtime_clear_bridge_stop() {
    g_runtime_bridge_yield_pending = 0;
    g_runtime_bridge_stop_armed = 0;
}

void runtime_arm_bridge_stop(std::uint64_t cycle) {
    g_runtime_bridge_yield_pending = 0;
    g_runtime_bridge_stop_armed = 1;
    g_runtime_bridge_stop_hit = 0;
    g_runtime_bridge_stop_cycle = cycle;
}

void runtime_bridge_yield_point(std::uint32_t pc) {
    if (g_runtime_bridge_mode == 0)
        return;
    if (g_runtime_bridge_yield_pending != 0) {
        g_cpu.R[15] = pc;
        throw halvane::RuntimeDispatchYield{};
    }
    g_runtime_bridge_stop_armed = 0;
}
