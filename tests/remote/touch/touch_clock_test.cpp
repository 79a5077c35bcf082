// The touch clock starts at its first call, once, however many threads race
// to make that call, and never runs backwards.
#include "remote/touch/touch_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace halvane {
namespace {

TEST(TouchClock, StartsAtZeroAndNeverGoesBack) {
    EXPECT_EQ(touch_clock_ms(), 0u);
    std::uint32_t last = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::uint32_t now = touch_clock_ms();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(TouchClock, RacingFirstCallsStartItOnce) {
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::uint32_t> first(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            first[t] = touch_clock_ms();
        });
    }
    for (std::thread& t : threads)
        t.join();
    // A second start would have reset the clock under a later reading.
    const std::uint32_t earliest = *std::min_element(first.begin(), first.end());
    const std::uint32_t latest = *std::max_element(first.begin(), first.end());
    EXPECT_EQ(earliest, 0u);
    EXPECT_GE(touch_clock_ms(), latest);
}

} // namespace
} // namespace halvane
