// What the container needs of the call-return stack (the CPU0 section).
#pragma once

#include <cstdint>

std::uint32_t runtime_call_stack_depth();
const std::uint32_t* runtime_call_stack_data();
// The first min(count, 1,024) values become the stack.
void runtime_call_stack_restore(const std::uint32_t* values, std::uint32_t count);
