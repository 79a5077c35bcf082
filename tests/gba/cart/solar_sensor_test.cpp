// The solar sensor's counter and flag.
#include <gtest/gtest.h>

#include "gba/cart/solar_sensor.hpp"

namespace gba::test {
namespace {

// Clocks the sensor through write_pins and compares its counter with a threshold that is the light
// level with its bits inverted. Pin 3 reads 1 once the count has reached that threshold. g_level
// is shared state: test_level hands it to the sensor through level_source, so a case sets it
// before resetting and clocking.
std::uint8_t g_level = 0;
std::uint8_t test_level() {
    return g_level;
}

// Selected, reset, then n rising clock edges.
void reset_and_clock(GbaSolarSensor& s, int n) {
    // Bit 1 resets the counter. The 0x0 that follows leaves the clock low, so the first 0x1 in the
    // loop is a real rising edge.
    s.write_pins(0x2);
    s.write_pins(0x0);
    for (int i = 0; i < n; ++i) {
        s.write_pins(0x1);
        s.write_pins(0x0);
    }
}

TEST(SolarSensor, FlagRisesWhenTheCountReachesTheInvertedLevel) {
    GbaSolarSensor s;
    s.setup(true);
    s.level_source = test_level;
    const std::pair<std::uint8_t, int> cases[] = {{255, 0}, {0, 255}, {200, 55}, {127, 128}};
    for (auto [level, clocks] : cases) {
        g_level = level;
        if (clocks > 0) {
            // Stops one edge short to show the flag is not early: level 200 inverts to 55, so it
            // reads 0 after 54 clocks and 1 after 55. Level 255 inverts to 0, which has no earlier
            // edge to test.
            reset_and_clock(s, clocks - 1);
            EXPECT_EQ(s.read_pin(3), 0) << "level " << int(level) << " after " << clocks - 1;
            s.write_pins(0x1);
            s.write_pins(0x0);
        } else {
            reset_and_clock(s, 0);
        }
        EXPECT_EQ(s.read_pin(3), 1) << "level " << int(level) << " after " << clocks;
        EXPECT_EQ(s.threshold, static_cast<std::uint8_t>(~level));
    }
}

TEST(SolarSensor, NoLevelSourceMeansDark) {
    GbaSolarSensor s;
    s.setup(true);
    reset_and_clock(s, 0);
    EXPECT_EQ(s.threshold, 0xFF);
    EXPECT_EQ(s.read_pin(3), 0);
}

TEST(SolarSensor, CounterWrapsAtTwelveBits) {
    GbaSolarSensor s;
    s.setup(true);
    reset_and_clock(s, 4095);
    EXPECT_EQ(s.counter, 4095);
    s.write_pins(0x1);
    EXPECT_EQ(s.counter, 0) << "4095 + 1 wraps";
    // The threshold is 0xFF here, so the wrapped count of 0 is below it again and the flag drops.
    EXPECT_EQ(s.read_pin(3), 0);
}

TEST(SolarSensor, OnlyRisingEdgesCountAndOnlyWhileSelected) {
    GbaSolarSensor s;
    s.setup(true);
    reset_and_clock(s, 3);
    s.write_pins(0x1); // clock stays high: no edge
    s.write_pins(0x1);
    EXPECT_EQ(s.counter, 4);
    s.write_pins(0x4); // deselected
    EXPECT_EQ(s.read_pin(3), -1);
    s.write_pins(0x5);
    s.write_pins(0x4);
    s.write_pins(0x5);
    EXPECT_EQ(s.counter, 4) << "clocks while deselected are ignored";
    EXPECT_EQ(s.read_pin(0), -1);
    EXPECT_EQ(s.read_pin(2), -1);
}

TEST(SolarSensor, SetupOffAndAnnouncement) {
    GbaSolarSensor s;
    ::testing::internal::CaptureStdout();
    s.setup(false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(s.enabled());
    ::testing::internal::CaptureStdout();
    s.setup(true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "solar_sensor=ENABLED\n");
    EXPECT_TRUE(s.enabled());
}

} // namespace
} // namespace gba::test
