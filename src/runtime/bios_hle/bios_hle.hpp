// The software BIOS: SWIs 0x06-0x19 and 0x1F computed natively. Every other number
// is declined and runs in the translated BIOS (halting, interrupt waits, sound driver).
// A call reads and writes only R0-R3 and guest memory and reports its cycle cost,
// which the caller charges.
#pragma once

#include "runtime/bios_hle/guest_memory.hpp"

#include <cstdint>

namespace halvane::bios_hle {

// Backend selector values.
inline constexpr std::uint32_t kBackendTranslated = 0;
inline constexpr std::uint32_t kBackendSoftware = 1;

// True for the numbers the software BIOS computes itself.
bool implements(std::uint32_t number);

// Runs SWI `number` on `regs` and `memory`; sets `cycles` to its cost and answers true.
// Answers false, touching nothing, for a declined number.
bool run_call(std::uint32_t number, Registers& regs, GuestMemory& memory, std::uint64_t& cycles);

// Charges a 64-bit cost through a 32-bit tick, in as many ticks as it takes.
template <class Tick> void charge_cycles(std::uint64_t cycles, Tick&& tick) {
    while (cycles > 0xFFFFFFFFu) {
        tick(std::uint32_t{0xFFFFFFFFu});
        cycles -= 0xFFFFFFFFu;
    }
    if (cycles != 0)
        tick(static_cast<std::uint32_t>(cycles));
}

} // namespace halvane::bios_hle

// Name of a backend selector for the start-up line.
const char* bios_backend_name(std::uint32_t mode);
