// What the hardware model may know of the CPU without linking the runtime:
// the guest R15 and the cycle clock, for diagnostics (the unhandled-IO
// report, the MMIO capture). Both read 0 until the runtime points them at
// its CPU record and clock when it attaches a bus. Guest thread only.
#pragma once

#include <cstdint>

namespace gba {

namespace detail {
extern const std::uint32_t* g_context_pc;
extern const std::uint64_t* g_context_cycles;
} // namespace detail

// Null for either pointer makes that value read 0 again.
void set_cpu_context(const std::uint32_t* r15, const std::uint64_t* cycle_clock);

inline std::uint32_t cpu_context_pc() {
    return *detail::g_context_pc;
}
inline std::uint64_t cpu_context_cycles() {
    return *detail::g_context_cycles;
}

} // namespace gba
