#include "remote/touch/touch_clock.hpp"

#include <chrono>

namespace halvane {

std::uint32_t touch_clock_ms() {
    using Steady = std::chrono::steady_clock;
    // A function-local static: racing first calls start it exactly once.
    static const Steady::time_point start = Steady::now();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - start);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ns.count()) / 1000000u);
}

} // namespace halvane
