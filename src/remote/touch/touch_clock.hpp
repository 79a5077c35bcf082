// The touch time of every host pointer event: milliseconds on the steady clock
// since the first call in the process, wrapping at 2^32.
#pragma once

#include <cstdint>

namespace halvane {

// The first call answers 0 and starts the clock; lock-free afterwards.
std::uint32_t touch_clock_ms();

// Tests drive touch time by hand: while `source` is set it answers every
// touch_clock_ms call; null goes back to the steady clock.
void set_touch_clock_for_test(std::uint32_t (*source)());

} // namespace halvane
