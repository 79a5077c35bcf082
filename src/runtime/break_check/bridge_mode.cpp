// Bridge-mode controls for a lock-step driver and the slicing check that
// replaces the break check while the mode is on; nothing switches it on in
// this build.
#include "armv4t/bridge/insn_probe.hpp"
#include "gba/bus/bus.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/irq/context.hpp"

void runtime_set_bridge_mode(std::uint8_t on) {
    g_runtime_bridge_yield_pending = 0;
    g_runtime_bridge_stop_armed = 0;
    g_runtime_bridge_mode = on;
    runtime_fast_gate_dirty();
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

namespace {

// A pending enabled interrupt is taken now (a halted CPU is not woken here);
// true when its handler started an unwind.
bool deliver_pending_irq(gba::GbaBus& bus) {
    if (bus.io.irq_pending() && (g_cpu.cpsr & 0x80u) == 0)
        runtime_irq(g_cpu.R[15]);
    return runtime_unwinding();
}

void mark_yield(bool hit) {
    g_runtime_bridge_yield_pending = 1;
    if (hit)
        g_runtime_bridge_stop_hit = 1;
}

} // namespace

std::uint32_t runtime_bridge_slice_check() {
    if (runtime_unwinding())
        return 1;
    gba::GbaBus* const bus = g_runtime_bus;
    if (bus == nullptr) {
        if (g_runtime_bridge_yield_pending != 0)
            return runtime_request_unwind();
        mark_yield(true);
        return 0;
    }
    if (g_runtime_bridge_stop_armed != 0) {
        if (runtime_insn_yield_safe(*bus, g_cpu)) {
            if (g_runtime_bridge_yield_pending != 0 &&
                (g_runtime_bridge_stop_hit != 0 || g_runtime_clk >= g_runtime_bridge_stop_cycle))
                return runtime_request_unwind();
            if (deliver_pending_irq(*bus))
                return 1;
            mark_yield(false);
        } else {
            // An armed stop never unwinds here: the next safe instruction takes it.
            if (deliver_pending_irq(*bus))
                return 1;
            mark_yield(true);
        }
    } else {
        if (g_runtime_bridge_yield_pending != 0)
            return runtime_request_unwind();
        if (deliver_pending_irq(*bus))
            return 1;
        mark_yield(true);
    }
    if (g_cpu.R[15] <= 0x3FFF)
        bus->latch_bios_prefetch(g_cpu.R[15], (g_cpu.cpsr & CPSR_T_BIT) != 0);
    return 0;
}
