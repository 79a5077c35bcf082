// The real-time clock on a ROM that carries the clock library, talked to
// through the GPIO port bit by bit, with the host clocks under the test's
// control.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cart_fixture.hpp"
#include "gba/snapshot.hpp"

namespace gba::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An image the clock's detection accepts. The copy length of 11 leaves out the string's
// terminating zero, and the marker ends at 0x5FE, well inside the 0x800 bytes.
std::vector<std::uint8_t> rtc_image() {
    auto rom = synthetic_image(0x800);
    std::memcpy(rom.data() + 0x5F3, "SIIRTC_V001", 11); // anywhere, unaligned
    return rom;
}

// cmd takes the register number and whether it is a read. Register 2 holds seven bytes of date and
// time, 3 the last three of them, and 1 the single status byte.
constexpr std::uint8_t kReadDateTime = RtcWire::cmd(2, true);
constexpr std::uint8_t kWriteDateTime = RtcWire::cmd(2, false);
constexpr std::uint8_t kReadTime = RtcWire::cmd(3, true);
constexpr std::uint8_t kWriteTime = RtcWire::cmd(3, false);
constexpr std::uint8_t kReadStatus = RtcWire::cmd(1, true);
constexpr std::uint8_t kWriteStatus = RtcWire::cmd(1, false);

class RtcBus : public ::testing::Test {
protected:
    // 2024-03-09 (a Saturday) 15:04:05, local time.
    HostClocks clocks{{2024, 3, 9, 15, 4, 5}};
    // Members are built in order, so clocks controls the time before the bus exists and is
    // released after it.
    std::vector<std::uint8_t> rom = rtc_image();
    std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();

    void SetUp() override { set_up_cartridge(*bus, rom, false); }
    // The bytes are BCD: year, month, day, weekday with Sunday as 0, hour, minute, second.
    Bytes date_time(bool msb = true) { return RtcWire(*bus).read(kReadDateTime, 7, msb); }
};

TEST_F(RtcBus, DetectedByTheMarkerAnywhereInTheRom) {
    EXPECT_TRUE(bus->rtc.enabled());
    EXPECT_TRUE(bus->rtc.started);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> rom;
    } off[] = {
        {"no marker", synthetic_image(0x800)},
        {"marker cut at the end",
         [] {
             auto r = synthetic_image(0x800);
             // The seven bytes fill 0x7F9 to 0x7FF, so a search for the eight-byte marker has to
             // stop before reading past the image.
             std::memcpy(r.data() + 0x7F9, "SIIRTC_", 7);
             return r;
         }()},
        {"shorter than 8 bytes", {'S', 'I', 'I', 'R', 'T', 'C', '_'}},
    };
    for (const Case& c : off) {
        GbaRtc rtc;
        rtc.detect(c.rom.data(), c.rom.size());
        EXPECT_FALSE(rtc.enabled()) << c.what;
    }
    GbaRtc at_end;
    // The last possible start, size - 8, must be searched as well; here it is offset 0.
    const Bytes exact = {'S', 'I', 'I', 'R', 'T', 'C', '_', 'V'};
    at_end.detect(exact.data(), exact.size());
    EXPECT_TRUE(at_end.enabled()) << "an 8-byte ROM that is the marker";
    GbaRtc none;
    none.detect(nullptr, 100);
    EXPECT_FALSE(none.enabled());
}

TEST_F(RtcBus, ReadsHostLocalTimeAndRunsOnWithTheMonotonicClock) {
    EXPECT_EQ(date_time(), (Bytes{0x24, 0x03, 0x09, 6, 0x83, 0x04, 0x05}))
        << hex_bytes(date_time()) << "(12-hour mode: 3 pm is 0x83)";
    clocks.set_local({1999, 1, 1, 0, 0, 0}); // only the start counts
    // 15:04:05 plus 9:56:00 passes midnight and gives 01:00:05 on March 10.
    clocks.advance_seconds(9 * 3600 + 56 * 60);
    EXPECT_EQ(date_time(), (Bytes{0x24, 0x03, 0x10, 0, 0x01, 0x00, 0x05}))
        << hex_bytes(date_time()) << "(past midnight: Sunday 1 am)";
    EXPECT_EQ(RtcWire(*bus).read(kReadTime, 3), (Bytes{0x01, 0x00, 0x05}));
}

TEST_F(RtcBus, TwelveAndTwentyFourHourModes) {
    struct Case {
        int hour;
        // In 12-hour form bit 7 marks the afternoon and the hours run 12, 1 to 11. So 0 gives
        // 0x12, 12 gives 0x80 | 0x12 = 0x92, and 23 gives 0x80 | 0x11 = 0x91.
        std::uint8_t h12, h24;
    } cases[] = {{0, 0x12, 0x00},  {1, 0x01, 0x01},  {11, 0x11, 0x11},
                 {12, 0x92, 0x12}, {13, 0x81, 0x13}, {23, 0x91, 0x23}};
    for (const Case& c : cases) {
        clocks.set_local({2001, 2, 3, c.hour, 0, 0});
        // Local time is taken only when the clock starts, so each hour needs a new bus, set up
        // after set_local.
        GbaBus fresh;
        set_up_cartridge(fresh, rom, false);
        RtcWire wire(fresh);
        EXPECT_EQ(wire.read(kReadTime, 3)[0], c.h12) << "hour " << c.hour << ", 12-hour";
        // Status bit 0x40 selects 24-hour form. It changes how the hour is shown, not the time
        // that is kept.
        wire.write(kWriteStatus, {0x40});
        EXPECT_EQ(wire.read(kReadStatus, 1)[0], 0x40);
        EXPECT_EQ(wire.read(kReadTime, 3)[0], c.h24) << "hour " << c.hour << ", 24-hour";
    }
}

TEST_F(RtcBus, WritingTheDateSetsTheClockAndItRunsOn) {
    RtcWire wire(*bus);
    // The weekday byte 5 is not kept: it is worked out from the date, and 2024-01-01 was a Monday,
    // 1. Hour 0 reads back as 0x12, midnight in 12-hour form.
    wire.write(kWriteDateTime, {0x24, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00});
    EXPECT_EQ(date_time(), (Bytes{0x24, 0x01, 0x01, 1, 0x12, 0x00, 0x00}))
        << hex_bytes(date_time()) << "(month and day 0 are taken as 1)";
    clocks.advance_seconds(61);
    EXPECT_EQ(date_time()[5], 0x01) << "a minute later";

    wire.write(kWriteStatus, {0x40});
    // Each field is limited by itself: month 13 to 12, day 45 to 31, hour to 23, minute and second
    // to 59. The weekday 4 again comes from the date, 2099-12-31.
    wire.write(kWriteDateTime, {0x99, 0x13, 0x45, 0x00, 0x3F, 0x99, 0x75});
    EXPECT_EQ(date_time(), (Bytes{0x99, 0x12, 0x31, 4, 0x23, 0x59, 0x59}))
        << hex_bytes(date_time()) << "(out-of-range fields are limited)";

    // The mode has to change before the time is written, since it decides how the hour byte 0x87
    // is understood.
    wire.write(kWriteStatus, {0x00});
    wire.write(kWriteTime, {0x87, 0x30, 0x00}); // 7 pm in 12-hour form
    EXPECT_EQ(RtcWire(*bus).read(kReadTime, 3), (Bytes{0x87, 0x30, 0x00}));
    EXPECT_EQ(date_time()[2], 0x31) << "a time write keeps the date";
}

TEST_F(RtcBus, ResetCommandClearsStatusAndOffset) {
    RtcWire wire(*bus);
    wire.write(kWriteStatus, {0x40});
    wire.write(kWriteDateTime, {0x10, 0x10, 0x10, 0, 0x10, 0x10, 0x10});
    // Register 0 takes no data; the command byte alone does the reset.
    wire.write(RtcWire::cmd(0, false), {});
    EXPECT_EQ(wire.read(kReadStatus, 1)[0], 0x00);
    // The host clocks have not moved in this test, so losing the written date brings back exactly
    // the starting time.
    EXPECT_EQ(date_time(), (Bytes{0x24, 0x03, 0x09, 6, 0x83, 0x04, 0x05}))
        << hex_bytes(date_time()) << "(back to the clock source)";
    wire.write(kWriteStatus, {0x40});
    wire.read(RtcWire::cmd(0, true), 0); // the read form resets too
    EXPECT_EQ(wire.read(kReadStatus, 1)[0], 0x00);
}

TEST_F(RtcBus, BothCommandOrders) {
    const Bytes expected = {0x24, 0x03, 0x09, 6, 0x83, 0x04, 0x05};
    // The clock finds the bit order from the command byte itself and remembers it in msb_order for
    // that transfer. The date must be the same either way.
    EXPECT_EQ(date_time(true), expected) << hex_bytes(date_time(true)) << "msb";
    EXPECT_TRUE(bus->rtc.msb_order);
    EXPECT_EQ(date_time(false), expected) << hex_bytes(date_time(false)) << "lsb";
    EXPECT_FALSE(bus->rtc.msb_order);
    // Written in one order and read in the other, the status keeps its value, so the order affects
    // only the wire.
    RtcWire(*bus).write(kWriteStatus, {0x40}, false);
    EXPECT_EQ(RtcWire(*bus).read(kReadStatus, 1, true)[0], 0x40) << "written in lsb order";
}

TEST_F(RtcBus, TransfersEndWithChipSelectAndStopAtTheRegisterLength) {
    RtcWire wire(*bus);
    EXPECT_EQ(wire.read(kReadStatus, 3), (Bytes{0x00, 0x00, 0x00})) << "past the one byte";
    EXPECT_EQ(bus->rtc.phase, 0u) << "chip select low ends the transfer";
    wire.write(kWriteStatus, {0x40, 0xFF, 0xFF});
    EXPECT_EQ(bus->rtc.status, 0x40) << "bytes past the register are ignored";
    // A register with nothing to return here answers with zeros.
    EXPECT_EQ(wire.read(RtcWire::cmd(5, true), 2), (Bytes{0, 0}));
}

TEST_F(RtcBus, StateLoadedLaterReadsItsSavedTimeThenAdvances) {
    RtcWire(*bus).write(kWriteStatus, {0x40});
    clocks.advance_seconds(10);
    std::vector<std::uint8_t> saved;
    bus->rtc.save_state(saved);
    ASSERT_EQ(saved.size(), GbaRtc::kPayloadSize);
    EXPECT_EQ(saved[0], 1) << "enabled";
    EXPECT_EQ(saved[32], 0x40) << "status";
    EXPECT_EQ(saved[41], 1) << "started";

    // Five days pass between save and load. The loaded clock must not add them: it resumes at the
    // saved 15:04:15.
    clocks.advance_seconds(5 * 86400);
    auto other = std::make_unique<GbaBus>();
    set_up_cartridge(*other, rom, false);
    SnapshotReader in{saved.data(), saved.data() + saved.size(), true};
    // Loaded after the cartridge is set up, so the saved state replaces the time that clock
    // started with.
    other->rtc.load_state(in);
    EXPECT_TRUE(in.ok);
    // The hour is 0x15, not 0x83, because the 24-hour status travels with the payload.
    const Bytes at_save = {0x24, 0x03, 0x09, 6, 0x15, 0x04, 0x15};
    EXPECT_EQ(RtcWire(*other).read(kReadDateTime, 7), at_save) << "days later, the saved time";
    clocks.advance_seconds(3);
    EXPECT_EQ(RtcWire(*other).read(kReadDateTime, 7)[6], 0x18) << "then it runs on";
}

TEST_F(RtcBus, SavingMidTransferKeepsTheTransfer) {
    RtcWire wire(*bus);
    GpioWire io{*bus};
    io.direction(0x7);
    // Clock high with chip select low, then chip select high in the next write: that rise opens
    // the transfer.
    io.data(0x1);
    io.data(0x5);
    // Pin 0 is the clock, pin 1 the data and pin 2 the chip select, held high throughout. Each bit
    // is set up with the clock low and then taken with the clock high, highest bit first.
    for (int i = 7; i >= 0; --i) { // command: read the date
        io.data(static_cast<std::uint16_t>(0x4 | ((kReadDateTime >> i) & 1) << 1));
        io.data(static_cast<std::uint16_t>(0x5 | ((kReadDateTime >> i) & 1) << 1));
    }
    std::vector<std::uint8_t> saved;
    bus->rtc.save_state(saved);
    GbaRtc copy;
    SnapshotReader in{saved.data(), saved.data() + saved.size(), true};
    copy.load_state(in);
    // With the eighth bit in, the clock has moved on from the command to its data: register 2,
    // seven bytes, already in the buffer.
    EXPECT_EQ(copy.phase, 2u);
    EXPECT_EQ(copy.length, 7u);
    EXPECT_EQ(copy.reg, 2);
    EXPECT_EQ(std::memcmp(copy.buffer, bus->rtc.buffer, 7), 0);
}

TEST(RtcDeterministic, FollowsCycles) {
    GbaRtc rtc;
    rtc.advance_cycles(1u << 24);
    EXPECT_EQ(rtc.det_cycles, 0u) << "ignored outside deterministic mode";
    // The time is the base plus whole seconds of 1 << 24 cycles each, so 1000 + 3 = 1003.
    rtc.set_deterministic(1000, 3ull << 24);
    EXPECT_EQ(rtc.current_seconds(), 1003);
    // One cycle short of a second must not show. The remainder is kept, so the single cycle added
    // next completes it.
    rtc.advance_cycles((1u << 24) - 1);
    EXPECT_EQ(rtc.current_seconds(), 1003);
    rtc.advance_cycles(1);
    EXPECT_EQ(rtc.current_seconds(), 1004);
}

} // namespace
} // namespace gba::test
