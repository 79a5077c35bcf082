// The guest register record's bank rule, and the one reset that puts every
// runtime global back to its start-up state for tests.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

namespace halvane {

// Bank of a mode (CPSR bits 0-4): FIQ 1, IRQ 2, Supervisor 3, Abort 4,
// Undefined 5; User, System and every invalid mode 0.
constexpr std::uint32_t cpu_bank_index(std::uint32_t mode) {
    constexpr std::uint8_t kBanks[11] = {1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 5};
    const std::uint32_t i = mode - 0x11u;
    return i < 11u ? kBanks[i] : 0u;
}

// Zeroes g_cpu, detaches bus and picture chip (the power-on waits return),
// clears the counters, hooks, hook table and mode flags. Guest thread or a
// parked core only.
void runtime_reset_for_tests();

} // namespace halvane
