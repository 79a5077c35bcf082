// Whether the guest instruction at R15 may be where a running guest context
// is suspended: true for instructions that touch only registers and ordinary
// memory, false for anything whose effect depends on or changes hardware
// state. No side effect on the guest: the instruction is read from the
// memories themselves, never through the bus's access functions.
// Guest thread only (the decode caches are not locked).
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

namespace gba {
class GbaBus;
}

bool runtime_insn_yield_safe(gba::GbaBus& bus, const GbaCpuState& cpu);

namespace halvane::bridge {
// Distinct ARM words the probe's cache holds now.
std::uint32_t insn_probe_arm_cache_size();
} // namespace halvane::bridge
