// Wait cycles of refilling the pipeline at a return target: the
// non-sequential and the sequential fetch of its region in the target state,
// nothing above 0x0FFFFFFF.
#pragma once

#include <cstdint>

#include "runtime/runtime_abi.h"

inline std::uint32_t return_refill_cycles(std::uint32_t target, bool thumb) {
    if (target > 0x0FFFFFFFu)
        return 0;
    const std::uint32_t r = target >> 24;
    return thumb ? std::uint32_t{g_runtime_waits.n16[r]} + g_runtime_waits.s16[r]
                 : std::uint32_t{g_runtime_waits.n32[r]} + g_runtime_waits.s32[r];
}
