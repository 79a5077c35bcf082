/*
 * Touch time comes from a test function held in an atomic pointer or, when none is set, from the
 * steady clock, counted from the first call that reaches it.
 */
#include "remote/touch/touch_clock.hpp"

#include <atomic>
#include <chrono>

namespace halvane {
namespace {

std::atomic<std::uint32_t (*)()> g_test_source{nullptr};

} // namespace

std::uint32_t touch_clock_ms() {
    if (auto* source = g_test_source.load(std::memory_order_relaxed))
        return source();
    using Steady = std::chrono::steady_clock;
    // A function-local static: racing first calls start it exactly once.
    static const Steady::time_point start = Steady::now();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - start);
    // The narrowing drops the high bits, so 4294967296 ms reads as 0.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ns.count()) / 1000000u);
}

void set_touch_clock_for_test(std::uint32_t (*source)()) {
    g_test_source.store(source, std::memory_order_relaxed);
}

} // namespace halvane
