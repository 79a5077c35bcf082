/*
 * Unwinds translated frames by throwing from a C-linkage function that never returns.
 */
#include "runtime/abi/dispatch_yield.hpp"

#include "runtime/runtime_abi.h"

extern "C" void runtime_throw_dispatch_yield(void) {
    throw halvane::RuntimeDispatchYield{};
}
