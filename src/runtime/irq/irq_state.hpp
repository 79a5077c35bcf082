// The interrupt and context-switch state others read: the IRQ nesting depth
// (exception returns record it as the iret marker), the unwind request of a
// guest-context switch (never made without a multiplayer context, which
// nothing installs in this build) and whether a yield may unwind instead of
// throwing. Guest thread only.
#pragma once

#include <cstdint>

extern std::uint32_t g_runtime_irq_depth;
extern std::uint8_t g_runtime_unwind_requested;
extern std::uint32_t g_runtime_unwind_pc;
extern std::uint8_t g_runtime_yield_allowed;
