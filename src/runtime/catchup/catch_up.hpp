// Lazily stepped hardware. `runtime_tick` charges each instruction's cycles to
// a budget that runs until the nearest device event that can act (with
// HALVANE_SPARSE_BUDGET=0: the nearest device event); charged cycles pile up
// as pending and the catch-up steps the devices through them in slices that
// end at device events (scanlines, frames, timer overflows, sound blocks,
// serial events). Here too: the speculative mode that charges nothing, the
// shell's VBlank, line and pump hooks, the scanline render timing and the
// cycle probe. Guest thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/abi/fast_gate.h" // g_runtime_budget, g_runtime_pending
#include "runtime/runtime_abi.h"

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace halvane::catchup {
// Nonzero while a charge must do more than count (a pump hook is set, or the
// cycle probe's window is unread or open): what a charge made outside
// runtime_tick checks before it only counts.
extern std::uint8_t g_tick_extras;
} // namespace halvane::catchup

extern "C" std::uint32_t g_runtime_speculative; // C too: abi/ram_view.h
extern std::int64_t g_runtime_speculative_cycles;
// VBlank starts since start-up, and whether the interrupt being delivered
// woke a halted CPU (1) or not (0).
extern std::uint64_t g_runtime_vblank_starts;
extern std::uint32_t g_runtime_irq_from_halt;

// g_runtime_budget: cycles left until the nearest device event (with the
// sparse budget: the nearest one that can act); at least 1 after every
// recomputation.
// 1 while a catch-up runs (hooks run inside it).
extern std::uint8_t g_runtime_in_catch_up;
// What runs the guest, for probe lines: "gen", "bridge" or "finterp".
extern const char* g_runtime_phase;

// Catch-ups that changed nothing outside the IO registers but raised
// requests: no DMA moved anything and no VBlank or frame wrap ran the
// shell's hooks. Each also counted as activity; a loop that made no IO
// access of its own reads the same memory after one as before.
extern std::uint64_t g_runtime_quiet_catch_ups;

// Steps the hardware through `cycles`; counts one activity. Does nothing
// without a bus and a picture chip.
void runtime_catch_up(gba::GbaBus* bus, gba::GbaPpu* ppu, std::uint32_t cycles);
// After an IO store or another change of event timing: DMA stall and a new budget.
void runtime_resync();

// HALVANE_SPARSE_BUDGET (read before main; 0 turns it off, on otherwise):
// whether the budget runs to the next event that can act or to the next event.
bool runtime_sparse_budget_on();
// For tests comparing both: the switch, then a new budget.
void runtime_set_sparse_budget(bool on);

// Cycles from the clock to the picture chip's next event (what DISPSTAT and
// VCOUNT read changes there); 0 or less when it is due, 0 without one.
std::int64_t runtime_cycles_to_picture_event();

// For tools (and the IO accesses): the pending cycles stepped and zeroed,
// unless speculative or bridge mode is on or nothing is attached.
void runtime_flush_pending();
// runtime_resync unless speculative or bridge mode is on.
void runtime_resync_live();
// A catch-up of `cycles` that leaves the clock, budget and pending cycles alone.
void runtime_advance_hardware(std::uint32_t cycles);

// The shell's hooks; an empty callable clears one. The VBlank hook runs at
// every VBlank start, the line hook once a frame at the wrap from line 227 to
// 0, the pump hook from runtime_tick every 16,384th charge once 8 ms passed.
void runtime_set_vblank_hook(std::function<void()> hook);
void runtime_set_line_hook(std::function<void()> hook);
void runtime_set_pump_hook(std::function<void()> hook);

// HALVANE_PHASE_PROF (read before main): scanline render count and nanoseconds.
struct RuntimePhaseStats {
    bool enabled;
    std::uint64_t render_calls;
    std::uint64_t render_ns;
};
RuntimePhaseStats runtime_phase_stats();

// Clock, budget, pending cycles, hooks, pump and probe state back to start-up
// (the phase switch stays as read).
void catch_up_reset_for_tests();
