// One guest slice of the host loop: a halted CPU sleeps from event to event
// for at most one frame, a stopped one (STOP) for a frame of host time with
// the machine standing, otherwise one instruction runs on the interpreter
// (forced-interpreter mode, or where the game's hook asks for it) or the
// translated code at R15 runs until it returns to the loop. In
// forced-interpreter mode a caller may let one call stand for several steps
// (ForceInterpSlice); the slice ends wherever the caller's own checks
// between steps could see a difference. Used by the main loop and by tests
// that run whole programs. Guest thread only; never allocates, locks or
// prints.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "runtime/break_check/break_state.hpp"
#include "runtime/run/run_counters.hpp"

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

namespace halvane {

inline constexpr std::uint32_t kHaltBudgetCycles = 280896; // one frame

// A device distance of 0 counts as 1, so a sleeping CPU still looks at the
// devices every cycle when one of them cannot say. "None" (0xFFFFFFFF: no
// timer runs) sets no limit: counted as 1 it made a halted CPU with its timers
// off sleep one cycle per tick for a whole frame.
inline std::uint32_t halt_distance(std::uint32_t d) {
    return d == 0 ? 1u : d;
}

// The halted path on any machine: `m.distances()` gives the three device
// distances {picture, timers, sound}, `m.tick(cycles)` advances the hardware,
// `m.halted()` says whether the CPU still sleeps. Returns the cycles advanced.
template <class Machine> std::uint64_t sleep_while_halted(Machine& m) {
    std::uint32_t budget = kHaltBudgetCycles;
    std::uint64_t advanced = 0;
    for (;;) {
        const auto [ppu, timers, apu] = m.distances();
        const std::uint32_t d =
            std::min({halt_distance(ppu), halt_distance(timers), halt_distance(apu)});
        const std::uint32_t step = std::min(budget, d);
        m.tick(step);
        advanced += step;
        if (!m.halted() || step == budget)
            return advanced;
        budget -= step;
    }
}

// Forced-interpreter steps one core step may stand for, when its caller
// looks at nothing between steps that a slice does not end at: no count of
// its own, a slice bounds itself by guest cycles (one scanline); a caller's
// step limit still caps it.
inline constexpr std::uint64_t kForceInterpSliceSteps = std::numeric_limits<std::uint64_t>::max();

// The slice on the attached machine (`bus` and `ppu` are the runtime's own).
// Answers the steps it stood for (counted in `counters.steps`): 1, or in
// forced-interpreter mode up to `slice.max_steps`.
std::uint64_t core_step(CoreSliceContext& counters, gba::GbaBus& bus, const gba::GbaPpu& ppu,
                        const ForceInterpSlice& slice = {});

} // namespace halvane
