/*
 * Checks the sources of time and the lookup of the running program. Manual clocks and local times
 * move only when told, and a test installs one as the default by pointer, reads it through the
 * default accessor and passes null to put the usual source back. They live on the test's stack, so
 * that last step must come before the test returns. System sources are held only to bounds, since
 * their values differ from run to run.
 */
#include "platform/clock.hpp"
#include "platform/exe_dir.hpp"

#include <gtest/gtest.h>

using namespace halvane::platform;

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    ManualClock clock(1000);
    EXPECT_EQ(clock.now_ns(), 1000u);
    clock.sleep_until_ns(500); // in the past: no jump back
    EXPECT_EQ(clock.now_ns(), 1000u);
    clock.sleep_until_ns(5000);
    EXPECT_EQ(clock.now_ns(), 5000u);
    clock.advance_ns(7);
    EXPECT_EQ(clock.now_ns(), 5007u);
    // Both sleeps count, including the one whose deadline had passed; advance_ns does not.
    EXPECT_EQ(clock.sleeps(), 2u);
}

TEST(Clock, DefaultClockCanBeReplacedAndRestored) {
    ManualClock manual(42);
    set_default_clock(&manual);
    EXPECT_EQ(default_clock().now_ns(), 42u);
    set_default_clock(nullptr);
    EXPECT_NE(&default_clock(), static_cast<Clock*>(&manual));
}

TEST(Clock, SystemClockSleepsUntilDeadline) {
    SystemClock clock;
    std::uint64_t start = clock.now_ns();
    clock.sleep_until_ns(start + 2'000'000);
    // Only a lower bound: a sleep of 2 ms may overrun on a busy machine.
    EXPECT_GE(clock.now_ns(), start + 2'000'000);
}

TEST(ExecutableDir, PointsAtTheTestBinary) {
    std::string path = executable_path();
    std::string dir = executable_dir();
    ASSERT_FALSE(dir.empty());
    // Searching from position 0 backwards makes this a prefix test.
    EXPECT_EQ(path.rfind(dir + "/", 0), 0u) << path << " not under " << dir;
    EXPECT_NE(path.find("platform_test"), std::string::npos) << path;
}

TEST(LocalTime, SystemSourceGivesPlausibleFields) {
    SystemLocalTime source;
    const LocalDateTime now = source.local_now();
    EXPECT_GE(now.year, 2000) << "year";
    EXPECT_TRUE(now.month >= 1 && now.month <= 12) << "month " << now.month;
    EXPECT_TRUE(now.day >= 1 && now.day <= 31) << "day " << now.day;
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23) << "hour " << now.hour;
    EXPECT_TRUE(now.minute >= 0 && now.minute <= 59) << "minute " << now.minute;
    // 60 is allowed for a leap second.
    EXPECT_TRUE(now.second >= 0 && now.second <= 60) << "second " << now.second;
}

TEST(LocalTime, DefaultSourceCanBeReplacedAndRestored) {
    ManualLocalTime manual({2024, 2, 29, 23, 59, 58});
    set_default_local_time(&manual);
    EXPECT_EQ(default_local_time().local_now().day, 29);
    manual.set({2099, 12, 31, 0, 0, 1});
    EXPECT_EQ(default_local_time().local_now().year, 2099);
    set_default_local_time(nullptr);
    EXPECT_NE(&default_local_time(), static_cast<LocalTimeSource*>(&manual));
}

TEST(LocalTime, MonotonicSecondsFollowTheDefaultClock) {
    // Seconds are rounded down: 5,999,999,999 ns is still 5, and one more nanosecond makes 6.
    ManualClock manual(5'999'999'999);
    set_default_clock(&manual);
    EXPECT_EQ(monotonic_seconds(), 5);
    manual.advance_ns(1);
    EXPECT_EQ(monotonic_seconds(), 6);
    set_default_clock(nullptr);
}
