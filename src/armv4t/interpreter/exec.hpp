// Internal to the interpreter: the per-instruction scratch record and the
// executors of each instruction class, called from CpuState::execute. What
// touches the bus is a template on the bus class (transfer_ops.hpp), so a
// final bus class gets its accesses and timing as direct calls.
#pragma once

#include "armv4t/interpreter/cpu_state.hpp"
#include "armv4t/interpreter/shifter.hpp"

#include <cstdint>

namespace armv4t::interp {

// How the game-pak prefetch correction applies to the instruction.
enum class PrefetchRule : std::uint8_t {
    None,
    Access,   // single or block transfer below the cartridge: Y = X (+1 for loads)
    Multiply, // always, Y = X
};

struct StepInfo {
    bool timed = false;      // a cycle count is wanted
    bool bus_timing = false; // ... and the bus has timing of its own
    std::uint32_t extra = 0; // data-access or multiply cycles (X)
    std::uint32_t data_address = 0;
    PrefetchRule prefetch = PrefetchRule::None;
    bool load = false;
    std::uint32_t fetch_wait = 0;     // the instruction's own fetch, taken before it runs
    std::uint32_t prefetch_delta = 0; // Access rule: the correction, added modulo 2^32
    bool register_shift = false;
    bool pc_written = false;
    bool psr_restored = false;
};

// Cycles of one data access; 1 on a bus without timing.
template <class B>
inline std::uint32_t access_cost(B& bus, const StepInfo& info, std::uint32_t address,
                                 std::uint8_t width, bool sequential) {
    return info.bus_timing ? bus.access_cycles(address, width, sequential) : 1u;
}

// The data-access cost of a transfer and its game-pak prefetch correction,
// taken before the transfer touches the bus: a store to WAITCNT must not
// change the timing of the instruction that makes it.
template <class B>
inline void charge_access(B& bus, const DecodedInsn& insn, StepInfo& info, std::uint32_t address,
                          std::uint32_t cost, bool load) {
    info.extra = cost;
    info.data_address = address;
    info.load = load;
    info.prefetch = PrefetchRule::Access;
    if (info.bus_timing && address < 0x08000000u) {
        const std::uint32_t y = cost + (load ? 1u : 0u);
        info.prefetch_delta = bus.prefetch_adjust(y, insn.pc, insn.thumb != 0) - y;
    }
}

// R15 = value aligned for the instruction's state (loads and data processing).
inline void write_pc_aligned(CpuState& cpu, const DecodedInsn& insn, std::uint32_t value,
                             StepInfo& info) {
    cpu.r[15] = value & (insn.thumb ? ~1u : ~3u);
    info.pc_written = true;
}

void exec_multiply(CpuState& cpu, const DecodedInsn& insn, StepInfo& info);
void exec_psr_transfer(CpuState& cpu, const DecodedInsn& insn);

} // namespace armv4t::interp
