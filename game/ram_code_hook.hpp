// The RAM-code dispatch hook: every dispatch into work RAM asks it first. It
// compares the bytes at the PC with the ROM routines the game copies to RAM
// and, on a match, runs the routine's translated twin, wherever the copy
// sits. ZETH_DISPATCH_LOG (present at all, read once) traces its decisions.
// Guest thread only.
#pragma once

#include <cstdint>

namespace zeth {

// Nonzero: the routine ran and the guest is as after its return.
int ram_code_hook(std::uint32_t pc, std::uint32_t thumb);

// Tests: the clamp line counter to zero.
void ram_code_hook_reset_for_tests();

} // namespace zeth
