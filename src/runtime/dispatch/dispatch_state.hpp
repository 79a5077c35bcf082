// State that dispatch reads and the interrupt entry writes: the unwind
// request of a guest-context switch (never made without a multiplayer
// context, which nothing installs), whether a yield may unwind, and the IRQ
// nesting depth that exception returns record as the iret marker.
#pragma once

#include <cstdint>

extern std::uint8_t g_runtime_unwind_requested;
extern std::uint32_t g_runtime_unwind_pc;
extern std::uint8_t g_runtime_yield_allowed;
extern std::uint32_t g_runtime_irq_depth;
