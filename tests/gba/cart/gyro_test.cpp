// The gyro sensor: which games have it, its samples, and reading one out
// through the port the way the game does.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cart_fixture.hpp"

namespace gba::test {
namespace {

TEST(Gyro, EnabledOnlyForTheGyroGameCodes) {
    struct Case {
        const char* code;
        std::uint64_t size;
        bool on;
    } cases[] = {
        {"RZWJ", 0x200, true},  {"RZWE", 0x200, true},  {"RZWP", 0x200, true},
        {"RZWX", 0x200, false}, {"AZWE", 0x200, false}, {"RZWE", 0xB0, true},
        {"RZWE", 0xAF, false}, // too short to hold the code
    };
    for (const Case& c : cases) {
        auto rom = synthetic_image(0x200, c.code);
        GbaGyro g;
        g.sample_valid = 1;
        g.value = 5;
        g.setup(rom.data(), c.size);
        EXPECT_EQ(g.enabled(), c.on) << c.code << " in " << c.size << " bytes";
        EXPECT_EQ(g.value, 0) << c.code << ": setup clears the state";
        EXPECT_EQ(g.sample_valid, 0) << c.code;
    }
    GbaGyro none;
    none.setup(nullptr, 0x200);
    EXPECT_FALSE(none.enabled());
}

TEST(Gyro, SetValueClamps) {
    GbaGyro g;
    const std::pair<int, int> cases[] = {
        {3000, 2303}, {-2000, -1792}, {2303, 2303}, {-1792, -1792}, {100, 100}};
    for (auto [in, want] : cases) {
        g.set_value(in);
        EXPECT_EQ(g.value, want) << "set_value(" << in << ")";
    }
}

TEST(Gyro, SweepIsATriangle) {
    GbaGyro g;
    g.sweep = 1;
    g.value = 999; // not used in sweep mode
    const std::pair<std::uint32_t, int> cases[] = {
        {0, -1280}, {60, 10}, {119, 1280}, {120, 1280}, {239, -1280}, {240, -1280}, {300, 10}};
    for (auto [step, t] : cases) {
        g.sweep_step = step;
        EXPECT_EQ(g.next_sample(), t + 0x700) << "sample " << step;
        EXPECT_EQ(g.sweep_step, step + 1);
    }
}

TEST(Gyro, NoPinDrivenBeforeALatch) {
    GbaGyro g;
    EXPECT_EQ(g.read_pin(2), -1);
    g.write_pins(0x2);
    g.write_pins(0x0); // a falling edge clocks a bit out even before a latch
    EXPECT_EQ(g.read_pin(2), 0);
    EXPECT_EQ(g.read_pin(1), -1);
}

class GyroBus : public ::testing::Test {
protected:
    void SetUp() override {
        set_up_cartridge(*bus, rom, false);
        ASSERT_TRUE(bus->gyro.enabled());
        io.control(1);
        io.direction(0x3); // latch and clock out, data in
    }
    // The game's read: latch, then one bit per falling clock edge.
    std::uint16_t read_sample() {
        io.data(0x1);
        std::uint16_t v = (io.read_data() >> 2) & 1;
        io.data(0x0);
        for (int i = 0; i < 15; ++i) {
            io.data(0x2);
            io.data(0x0);
            v = static_cast<std::uint16_t>(v << 1 | ((io.read_data() >> 2) & 1));
        }
        return v;
    }

    std::vector<std::uint8_t> rom = synthetic_image(0x400, "RZWE");
    std::unique_ptr<GbaBus> bus = std::make_unique<GbaBus>();
    GpioWire io{*bus};
};

TEST_F(GyroBus, LatchAndFifteenFallingEdgesSpellTheSample) {
    EXPECT_EQ(read_sample(), 0x0700) << "tilt 0";
    const std::pair<int, int> cases[] = {{-1792, 0}, {2303, 0xFFF}, {-1536, 0x100}, {1536, 0xD00}};
    for (auto [tilt, sample] : cases) {
        bus->gyro.set_value(tilt);
        EXPECT_EQ(read_sample(), sample) << "tilt " << tilt;
    }
}

TEST_F(GyroBus, SweepAdvancesOncePerLatch) {
    bus->gyro.sweep = 1;
    EXPECT_EQ(read_sample(), 0x700 - 1280);
    EXPECT_EQ(read_sample(), 0x700 - 1280 + 21) << "floor(2560 / 119) up";
}

} // namespace
} // namespace gba::test
