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
    EXPECT_GE(clock.now_ns(), start + 2'000'000);
}

TEST(ExecutableDir, PointsAtTheTestBinary) {
    std::string path = executable_path();
    std::string dir = executable_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(path.rfind(dir + "/", 0), 0u) << path << " not under " << dir;
    EXPECT_NE(path.find("platform_test"), std::string::npos) << path;
}
