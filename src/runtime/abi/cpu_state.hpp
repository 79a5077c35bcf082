// The guest register record's bank rule, and the one reset that puts every
// runtime global back to its start-up state for tests.
#pragma once

#include <cstdint>

#include "armv4t/cpu_rules.h"
#include "runtime/runtime_abi.h"

namespace halvane {

// Bank of a mode (CPSR bits 0-4), the index into g_cpu's bank arrays.
constexpr std::uint32_t cpu_bank_index(std::uint32_t mode) {
    return arm_bank_of_mode(mode);
}

// Zeroes g_cpu, detaches bus and picture chip (the power-on waits return),
// clears the counters, hooks, hook table and mode flags. Guest thread or a
// parked core only.
void runtime_reset_for_tests();

} // namespace halvane
