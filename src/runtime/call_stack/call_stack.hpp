// The call-return stack: the guest return PCs (bit 0 clear) of calls whose
// native caller frame is still waiting, so that a guest return to one of them
// returns natively instead of dispatching into the middle of the caller.
// Entries below the floor (raised for the duration of an IRQ handler) are
// invisible. When full, the oldest entries untouched since the last reset are
// evicted; only when that is impossible does the process stop. Guest thread only.
#pragma once

#include <cstdint>

#include "runtime/call_stack/call_stack_inline.h" // RuntimeCallStack, g_runtime_call_stack
#include "runtime/runtime_abi.h"

std::uint32_t runtime_call_stack_depth();
std::uint32_t runtime_call_stack_floor();
const std::uint32_t* runtime_call_stack_data();
// The first min(count, 1,024) values become the stack; the floor stays.
void runtime_call_stack_restore(const std::uint32_t* values, std::uint32_t count);

namespace halvane {
// Empties the stack, floor included, and zeroes the eviction count.
void call_stack_reset_for_tests();
} // namespace halvane
