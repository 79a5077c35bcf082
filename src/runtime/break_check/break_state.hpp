// State of the per-instruction break check: the sticky stop, the present
// callback and the VBlank count it last saw, the forced-interpreter flags,
// the bridge-mode flags and the two switches read once from the
// environment. Guest thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/runtime_abi.h"

// Set when the present callback asked to stop, or the run reached its end
// VBlank; cleared only by runtime_set_present_callback.
extern std::uint8_t g_runtime_stop_requested;
// The stop asked from another thread or a signal handler: the sticky stop,
// then the summary word, so that translated code leaves at its next block
// head or loop iteration and every engine returns to the host loop.
void runtime_request_stop();
// The VBlank count (g_runtime_vblank_starts) at which a run with a frame
// limit stops whatever the guest is doing: a guest that never comes back to
// User or System mode outside a handler is not asked for its present. 0: none.
extern std::uint64_t g_runtime_end_vblank;
// Called by the catch-up when g_runtime_vblank_starts reaches the end VBlank:
// names the mode and sets the stop, so every native frame returns.
void runtime_end_at_vblank();
// g_runtime_vblank_starts at the last present-in-place decision.
extern std::uint64_t g_runtime_last_presented_vblank;
// Depth-limit unwinds since start-up.
extern std::uint64_t g_runtime_present_unwinds;

// The forced-interpreter backend is selected (the shell sets it), and an
// interpreter step is running now (the check then never sends the PC back to
// the interpreter).
extern std::uint32_t g_runtime_force_interp_active;
extern std::uint32_t g_runtime_in_force_interp_step;

// Bridge mode: nothing switches it on in this build.
extern std::uint8_t g_runtime_bridge_mode;
extern std::uint8_t g_runtime_bridge_yield_pending;
extern std::uint8_t g_runtime_bridge_stop_armed;
extern std::uint8_t g_runtime_bridge_stop_hit;
extern std::uint64_t g_runtime_bridge_stop_cycle;

// Renders and shows one frame; true asks to stop.
using RuntimePresentCallback = std::function<bool()>;
// Moves the callable in (an empty one removes it) and clears the sticky stop.
void runtime_set_present_callback(RuntimePresentCallback callback);

// The call-depth limit of present in place (reads the variable on first use).
std::uint32_t runtime_present_depth_limit();
// An abandoned IRQ handler's resume PC waits for the next dispatch.
bool runtime_pending_abandon_resume();

// The switches as read from a value (null: unset).
// HALVANE_YIELD_ON_VBLANK: off only for exactly "0".
bool runtime_parse_yield_on_vblank(const char* value);
// HALVANE_PRESENT_IN_PLACE_CALL_DEPTH: 1-1023 in C notation, else 512.
std::uint32_t runtime_parse_present_depth(const char* value);

void runtime_set_bridge_mode(std::uint8_t on);
void runtime_clear_bridge_stop();
void runtime_arm_bridge_stop(std::uint64_t cycle);
void runtime_bridge_yield_point(std::uint32_t pc);
// runtime_break while bridge mode is on: unwinds only at a safe instruction
// once an armed stop is due, and takes pending interrupts meanwhile.
std::uint32_t runtime_bridge_slice_check();

// One interpreter instruction at R15 (forced-interpreter mode); callers
// ignore the answer.
std::uint8_t runtime_force_interp_step();

// How far one run of runtime_force_interp_slice may go.
struct ForceInterpSlice {
    // Steps at most; 1 is exactly one runtime_force_interp_step.
    std::uint64_t max_steps = 1;
    // Asked before every instruction but the first, with g_cpu.R[15] and the
    // CPSR's T bit current (the other registers may lag); true ends the
    // slice there, as a caller looking between steps would have stopped.
    bool (*stop_before)(void* context) = nullptr;
    void* context = nullptr;
};

// Consecutive runtime_force_interp_steps with the register file kept live:
// the same instructions, hooks, checks and cycle charges as that many single
// steps, ending early wherever the host could see the difference (a check
// or charge with work to do, an access beyond plain memory, a PC in the
// BIOS, `stop_before`). Answers the steps it stands for (at least 1).
std::uint64_t runtime_force_interp_slice(const ForceInterpSlice& slice);

namespace halvane {
// Stop, last presented count, unwind count, callback and flags back to
// start-up; the switches stay as read.
void break_check_reset_for_tests();
} // namespace halvane
