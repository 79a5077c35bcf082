// The break check's flags and the present callback's setter.
#include "runtime/break_check/break_state.hpp"

#include <utility>

#include "runtime/abi/fast_gate.h"
#include "runtime/break_check/break_internal.hpp"
#include "runtime/break_check/timing.hpp"
#include "runtime/irq/irq_state.hpp"

extern "C" {
std::uint32_t g_runtime_break_pc = 0;
}

std::uint8_t g_runtime_stop_requested = 0;
std::uint64_t g_runtime_end_vblank = 0;
// Compared for inequality only, so VBlanks that pass between checks share one present: with 5 here
// and 8 started, present_in_place stores 8 and asks the callback once.
std::uint64_t g_runtime_last_presented_vblank = 0;
std::uint64_t g_runtime_present_unwinds = 0;
std::uint32_t g_runtime_force_interp_active = 0;
std::uint32_t g_runtime_in_force_interp_step = 0;

std::uint8_t g_runtime_bridge_mode = 0;
std::uint8_t g_runtime_bridge_yield_pending = 0;
std::uint8_t g_runtime_bridge_stop_armed = 0;
std::uint8_t g_runtime_bridge_stop_hit = 0;
std::uint64_t g_runtime_bridge_stop_cycle = 0;

RuntimePresentCallback g_runtime_present_callback;

void runtime_request_stop() {
    // The stop must be visible before the gate word: runtime_break_gated refreshes that word after
    // its check, so raising it first could let a refresh lower it before the stop is seen.
    __atomic_store_n(&g_runtime_stop_requested, std::uint8_t{1}, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_runtime_fast_gate, RUNTIME_GATE_ALL, __ATOMIC_SEQ_CST);
}

void runtime_set_present_callback(RuntimePresentCallback callback) {
    g_runtime_present_callback = std::move(callback);
    // break_checks answers a set stop before it reaches the present step, so a leftover 1 would
    // keep the new callback from being asked.
    g_runtime_stop_requested = 0;
}

bool runtime_pending_abandon_resume() {
    return g_runtime_abandon_resume_pc != 0;
}

void halvane::break_check_reset_for_tests() {
    g_runtime_break_pc = 0;
    g_runtime_stop_requested = 0;
    g_runtime_end_vblank = 0;
    g_runtime_last_presented_vblank = 0;
    g_runtime_present_unwinds = 0;
    g_runtime_force_interp_active = 0;
    g_runtime_in_force_interp_step = 0;
    g_runtime_bridge_mode = 0;
    g_runtime_bridge_yield_pending = 0;
    g_runtime_bridge_stop_armed = 0;
    g_runtime_bridge_stop_hit = 0;
    g_runtime_bridge_stop_cycle = 0;
    g_runtime_present_callback = nullptr;
    g_runtime_timing_epoch = 0;
    // quiet_state reads several of these fields, so the gate word must be worked out again.
    runtime_fast_gate_dirty();
}
