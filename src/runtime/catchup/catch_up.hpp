// Lazily stepped hardware: cycles charged since the devices last moved, the
// speculative mode that charges nothing, and the catch-up that steps the
// devices through pending cycles.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

namespace gba {
class GbaBus;
class GbaPpu;
} // namespace gba

extern std::int64_t g_runtime_pending;
extern std::uint32_t g_runtime_speculative;
extern std::int64_t g_runtime_speculative_cycles;
// VBlank starts since start-up, and whether the interrupt being delivered
// woke a halted CPU (1) or not (0).
extern std::uint64_t g_runtime_vblank_starts;
extern std::uint32_t g_runtime_irq_from_halt;

// Steps the hardware through `cycles`; counts one activity.
void runtime_catch_up(gba::GbaBus* bus, gba::GbaPpu* ppu, std::uint32_t cycles);
// After an IO store: DMA stall and a new event budget.
void runtime_resync();
