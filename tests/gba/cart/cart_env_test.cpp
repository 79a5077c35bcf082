// Device switches read from the environment. Each case runs in a process of
// its own with the switch set (see cart.cmake) and skips everywhere else.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cart_fixture.hpp"

namespace gba::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each test asks for its variable first and skips when it is unset, so an ordinary run of this
// program passes without checking any switch. With a variable set, the test builds a device or a
// whole bus on a small synthetic image and compares what the device reports with what that value
// should give. Tests that accept several values look theirs up in a table and fail if it isn't
// listed.
std::vector<std::uint8_t> rtc_image() {
    auto rom = synthetic_image(0x400);
    std::memcpy(rom.data() + 0x200, "SIIRTC_V", 8);
    return rom;
}

// Leaves the value in a variable named after the switch with _value added. It expands to more than
// one statement and ends in an open if that the caller's semicolon closes, so it belongs on a line
// of its own at the top of a test body, where the skip can return from the test.
#define REQUIRE_ENV(name)                                                                          \
    const char* name##_value = std::getenv(#name);                                                 \
    if (name##_value == nullptr)                                                                   \
    GTEST_SKIP() << "runs in the process that sets " #name

TEST(RtcEpochEnv, FixedEpochStandsStill) {
    REQUIRE_ENV(TOVISH_RTC_EPOCH);
    ASSERT_STREQ(TOVISH_RTC_EPOCH_value, "0");
    HostClocks clocks{{2024, 5, 5, 5, 5, 5}};
    const auto rom = rtc_image();
    auto bus = std::make_unique<GbaBus>();
    set_up_cartridge(*bus, rom, false);
    RtcWire wire(*bus);
    // Digits are BCD and the weekday counts from Sunday as 0, so Thursday is 4. The hour reads
    // 0x12 because the clock starts in 12-hour mode, where midnight is 12.
    const Bytes epoch = {0x70, 0x01, 0x01, 4, 0x12, 0x00, 0x00};
    EXPECT_EQ(wire.read(RtcWire::cmd(2, true), 7), epoch) << "1970-01-01, Thursday, midnight";
    // Both host clocks are moved, since following either one would change the reading.
    clocks.advance_seconds(3600);
    clocks.set_local({2030, 1, 1, 1, 1, 1});
    EXPECT_EQ(wire.read(RtcWire::cmd(2, true), 7), epoch) << "still, as the host clocks move";

    // Status 0x40 selects 24-hour mode, and midnight then reads 0x00. Register 3 gives the time
    // alone, three bytes.
    wire.write(RtcWire::cmd(1, false), {0x40});
    EXPECT_EQ(wire.read(RtcWire::cmd(3, true), 3), (Bytes{0x00, 0x00, 0x00})) << "24-hour";
    // Month and day 0 are not valid and come back as 1. The weekday sent as 0 comes back as 1, so
    // it is worked out from the date and not stored.
    wire.write(RtcWire::cmd(2, false), {0x24, 0x00, 0x00, 0, 0x00, 0x00, 0x00});
    EXPECT_EQ(wire.read(RtcWire::cmd(2, true), 7), (Bytes{0x24, 0x01, 0x01, 1, 0x00, 0x00, 0x00}))
        << "2024-01-01, a Monday";
    // The reset also restores 12-hour mode, as the hour must read 0x12 again.
    wire.write(RtcWire::cmd(0, false), {});
    EXPECT_EQ(wire.read(RtcWire::cmd(2, true), 7), epoch) << "reset: back to the epoch";
}

TEST(RtcOffEnv, MarkerIsIgnored) {
    REQUIRE_ENV(TOVISH_RTC_OFF);
    const auto rom = rtc_image();
    GbaRtc rtc;
    rtc.detect(rom.data(), rom.size());
    // The image does carry the marker, so only the switch can keep the clock off.
    EXPECT_FALSE(rtc.enabled()) << "TOVISH_RTC_OFF=\"" << TOVISH_RTC_OFF_value << "\"";
    EXPECT_FALSE(rtc.started);
}

TEST(RtcTraceEnv, CommandsAndClockSetsAreLogged) {
    REQUIRE_ENV(TOVISH_TRACE_RTC);
    HostClocks clocks{{2024, 1, 1, 0, 0, 0}};
    const auto rom = rtc_image();
    auto bus = std::make_unique<GbaBus>();
    set_up_cartridge(*bus, rom, false);
    RtcWire wire(*bus);
    ::testing::internal::CaptureStderr();
    wire.read(RtcWire::cmd(1, true), 1);
    // The final argument sends this command low bit first, which the log reports as lsb. The
    // offset is the distance from the host's local time, 2024-01-01 00:00:00: 86400 + 3 * 3600 + 4
    // * 60 + 5 = 97445.
    wire.write(RtcWire::cmd(2, false), {0x24, 0x01, 0x02, 0, 0x03, 0x04, 0x05}, false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "rtc: cmd reg=1 read len=1 msb\n"
              "rtc: cmd reg=2 write len=7 lsb\n"
              "rtc: clock set to 2024-01-02 03:04:05 (offset 97445 s)\n");
}

TEST(SolarFixedEnv, LevelFromTheEnvironment) {
    REQUIRE_ENV(TOVISH_SOLAR_FIXED);
    struct Case {
        const char* text;
        bool fixed;
        // Text that is no number or lies outside 0 to 255 is ignored, not clamped: 300 does not
        // become 255. The level then comes from level_source.
        std::uint8_t level;
    } cases[] = {{"255", true, 255}, {"0", true, 0},    {"0x80", true, 128},
                 {"300", false, 0},  {"abc", false, 0}, {"-1", false, 0}};
    const Case* c = nullptr;
    for (const Case& x : cases)
        if (std::strcmp(x.text, TOVISH_SOLAR_FIXED_value) == 0)
            c = &x;
    ASSERT_NE(c, nullptr) << "no expectation for \"" << TOVISH_SOLAR_FIXED_value << "\"";

    GbaSolarSensor s;
    // 77 appears in no row, so a reading shows whether the source or the switch supplied it.
    s.level_source = [] { return std::uint8_t{77}; };
    ::testing::internal::CaptureStdout();
    s.setup(true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              std::string("solar_sensor=ENABLED") +
                  (c->fixed ? " (TOVISH_SOLAR_FIXED pinned)" : "") + "\n");
    EXPECT_EQ(s.fixed, c->fixed) << c->text;
    const std::uint8_t level = c->fixed ? c->level : 77;
    EXPECT_EQ(s.inverted_level(), static_cast<std::uint8_t>(~level)) << c->text;

    // Reset, then count rising edges until the flag rises.
    s.write_pins(0x2);
    s.write_pins(0x0);
    int clocks = 0;
    // The flag on pin 3 rises after 255 - level clocks: none for 255, 178 for 77. The cap of 300
    // is above the longest count, so a flag that never rises fails the test instead of hanging it.
    while (s.read_pin(3) == 0 && clocks < 300) {
        s.write_pins(0x1);
        s.write_pins(0x0);
        ++clocks;
    }
    EXPECT_EQ(clocks, 255 - level) << c->text;
}

TEST(SolarOffEnv, StaysOff) {
    REQUIRE_ENV(TOVISH_SOLAR_OFF);
    GbaSolarSensor s;
    ::testing::internal::CaptureStdout();
    // The sensor is asked for here, so the switch has to win over the caller, and the ENABLED line
    // must not be printed.
    s.setup(true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(s.enabled());
}

TEST(GyroTestEnv, FixedValueOrSweep) {
    REQUIRE_ENV(HALVANE_GYRO_TEST);
    struct Case {
        const char* text;
        bool sweep;
        // Numbers may be decimal or hex and, unlike the solar level, are clamped: 0x7FFF becomes
        // 2303 and -5000 becomes -1792. Text that can't be read gives 0 and still leaves the gyro
        // enabled.
        std::int32_t value;
    } cases[] = {{"sweep", true, 0},      {"100", false, 100}, {"0x7FFF", false, 2303},
                 {"-5000", false, -1792}, {"", false, 0},      {"junk", false, 0}};
    const Case* c = nullptr;
    for (const Case& x : cases)
        if (std::strcmp(x.text, HALVANE_GYRO_TEST_value) == 0)
            c = &x;
    ASSERT_NE(c, nullptr) << "no expectation for \"" << HALVANE_GYRO_TEST_value << "\"";
    const auto rom = synthetic_image(0x200, "RZWP");
    GbaGyro g;
    g.setup(rom.data(), rom.size());
    EXPECT_TRUE(g.enabled());
    EXPECT_EQ(g.sweep, c->sweep) << c->text;
    EXPECT_EQ(g.value, c->value) << c->text;
    const auto other = synthetic_image(0x200, "ABCD");
    // The same object is set up again, so the value and sweep left by the first image have to be
    // cleared, not merely left unread.
    g.setup(other.data(), other.size());
    EXPECT_FALSE(g.enabled());
    EXPECT_EQ(g.value, 0) << "not read for other games";
    EXPECT_EQ(g.sweep, 0);
}

} // namespace
} // namespace gba::test
