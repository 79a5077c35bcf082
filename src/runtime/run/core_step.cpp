#include "runtime/run/core_step.hpp"

#include <algorithm>
#include <tuple>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "platform/clock.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/irq/continuation.hpp"
#include "runtime/selfheal/run_seams.hpp"

namespace halvane {
namespace {

// One frame of the console's clock (280,896 cycles at 2^24 Hz) in host time.
constexpr std::uint64_t kStoppedFrameNs = 16742706;

struct LiveMachine {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    gba::GbaBus& bus;

    // The budget is the distance from the clock to the next event that can
    // end a halt (with the dense budget: to the next event of any device).
    // The devices themselves may stand behind the clock by the cycles still
    // pending, so their own distances would wake the CPU late.
    std::tuple<std::uint32_t, std::uint32_t, std::uint32_t> distances() const {
        const std::int64_t left = std::clamp<std::int64_t>(g_runtime_budget, 1, kNone);
        return {static_cast<std::uint32_t>(left), kNone, kNone};
    }
    void tick(std::uint32_t cycles) { runtime_tick(cycles); }
    bool halted() const { return bus.io.halted != 0; }
};

// Stopped, the console's clock stands: the picture chip, the sound chip,
// the timers and the cycle clock do not move until a keypad, serial or
// cartridge request ends the stop (then woken as from a halt).
// Every mode stops at the same guest time and the clock stands still from
// there, so all of them agree. The cycles charged before the stop reach
// the devices first; the host gets its loop back once a frame of host time.
void sleep_while_stopped() {
    runtime_flush_pending();
    platform::Clock& clock = platform::default_clock();
    clock.sleep_until_ns(clock.now_ns() + kStoppedFrameNs);
}

} // namespace

std::uint64_t core_step(CoreSliceContext& counters, gba::GbaBus& bus, const gba::GbaPpu& ppu,
                        const ForceInterpSlice& slice) {
    std::uint64_t steps = 1;
    counters.last_step_cycles = 0;
    const std::uint64_t clock_before = g_runtime_clk;
    self_heal_drain_results();
    try {
        if (bus.io.stopped != 0) {
            ++counters.halted_steps;
            if (bus.io.stopped_asleep()) {
                sleep_while_stopped();
            } else {
                // The request came between steps: the wake takes one cycle.
                runtime_tick(1);
                ++counters.halted_cycles;
                ++counters.last_step_cycles;
            }
        } else if (bus.io.halted != 0) {
            ++counters.halted_steps;
            LiveMachine machine{bus};
            const std::uint64_t advanced = sleep_while_halted(machine);
            counters.halted_cycles += advanced;
            counters.last_step_cycles += advanced;
        } else if (g_runtime_force_interp_active != 0) {
            steps = runtime_force_interp_slice(slice);
        } else if (g_runtime_force_interp != nullptr &&
                   g_runtime_force_interp(g_cpu.R[15] & ~1u,
                                          (g_cpu.cpsr & CPSR_T_BIT) != 0 ? 1u : 0u) != 0) {
            runtime_force_interp_step();
        } else {
            // Whatever the loop changed between slices (a state load, a tool)
            // is looked at by the first instruction's full checks.
            runtime_fast_gate_dirty();
            runtime_dispatch(g_cpu.R[15]);
        }
    } catch (const RuntimeDispatchYield&) {
        // A guest context switch or the nesting bound unwound the native
        // frames: the next slice resumes at R15.
        runtime_native_unwound();
        g_runtime_in_force_interp_step = 0;
        g_runtime_phase = "gen";
        runtime_fast_gate_dirty();
    }
    counters.steps += steps;
    // A state load inside the slice restarts the clock at 0.
    counters.cycles += g_runtime_clk >= clock_before ? g_runtime_clk - clock_before : g_runtime_clk;
    counters.synced_frames = ppu.frame_count;
    return steps;
}

} // namespace halvane
