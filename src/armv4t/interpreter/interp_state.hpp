// Moving the guest registers between the runtime's record `g_cpu` and the
// interpreter's register file, around every interpreted instruction.
#pragma once

#include "armv4t/interpreter/cpu_state.hpp"
#include "runtime/runtime_abi.h"

namespace armv4t {

// Registers and banks word for word; CPSR unpacked into flags, mode and thumb.
void load_interp_state(const GbaCpuState& from, CpuState& to);
// The inverse; the CPSR is rebuilt from the bits that exist.
void store_interp_state(const CpuState& from, GbaCpuState& to);

} // namespace armv4t
