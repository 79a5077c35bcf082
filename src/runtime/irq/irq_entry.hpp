// Interrupt entry bookkeeping: how many IRQs were delivered and the deepest
// nesting seen. Guest thread only.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

extern std::uint64_t g_runtime_irq_entries;
extern std::uint64_t g_runtime_irq_max_depth;

void irq_entry_reset_for_tests();
