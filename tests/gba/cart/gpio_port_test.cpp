// The GPIO port on its own with mock devices, and through the bus at
// 0x080000C4-0x080000C9.
#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cart_fixture.hpp"

namespace gba::test {
namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::StrictMock;

// read_pin answers 0 or 1 for a driven pin and -1 for one the device leaves alone.
class MockDevice : public GpioDevice {
public:
    MOCK_METHOD(bool, enabled, (), (const, override));
    MOCK_METHOD(void, write_pins, (std::uint8_t pins), (override));
    MOCK_METHOD(std::int32_t, read_pin, (std::int32_t pin), (override));
};

// A device that is on and drives nothing unless told otherwise.
void quiet(NiceMock<MockDevice>& d) {
    // ON_CALL sets a default without demanding a call. A later ON_CALL that also matches takes
    // precedence, so tests call quiet first and then override single pins.
    ON_CALL(d, enabled()).WillByDefault(Return(true));
    ON_CALL(d, read_pin(_)).WillByDefault(Return(-1));
}

// Devices are asked in attach order: off, silent, high, low. For pin 3, silent gives -1 and high
// gives 1, so low's 0 is not used. For pin 2, only low answers. The result is 0x8 | 0x4 = 0xC.
TEST(GpioPort, FirstEnabledDeviceThatDrivesAPinWins) {
    NiceMock<MockDevice> off, silent, high, low;
    quiet(off);
    quiet(silent);
    quiet(high);
    quiet(low);
    ON_CALL(off, enabled()).WillByDefault(Return(false));
    ON_CALL(off, read_pin(3)).WillByDefault(Return(0));
    ON_CALL(high, read_pin(3)).WillByDefault(Return(1));
    ON_CALL(low, read_pin(3)).WillByDefault(Return(0));
    ON_CALL(low, read_pin(2)).WillByDefault(Return(1));
    // The disabled device would pull pin 3 to 0 if it were asked, so it must see neither reads nor
    // writes.
    EXPECT_CALL(off, read_pin(_)).Times(0);
    EXPECT_CALL(off, write_pins(_)).Times(0);

    GpioPort port;
    for (GpioDevice* d : {static_cast<GpioDevice*>(&off), static_cast<GpioDevice*>(&silent),
                          static_cast<GpioDevice*>(&high), static_cast<GpioDevice*>(&low)})
        port.attach(d);
    // Without control bit 0 the read of 0xC4 below would give 0 instead of the pins.
    port.write(0xC8, 1);
    port.write(0xC6, 0x3); // pins 2 and 3 in
    EXPECT_EQ(port.inputs, 0xC) << "pin 3 from the first driver (1), pin 2 from the only one";
    EXPECT_EQ(port.read(0xC4), 0xC);
}

TEST(GpioPort, OutputPinsAreNotAskedAndWritesGoInAttachOrder) {
    // A strict mock fails on any call not listed here. Attaching must therefore not sample pins
    // while direction is still 0, and the direction write must not send pin values to the device.
    StrictMock<MockDevice> a;
    NiceMock<MockDevice> b;
    quiet(b);
    EXPECT_CALL(a, enabled()).WillRepeatedly(Return(true));
    EXPECT_CALL(a, read_pin(3)).WillRepeatedly(Return(-1)); // only the input pin
    {
        // Both expectations join one sequence, so b may get the pins only after a has them.
        InSequence order;
        EXPECT_CALL(a, write_pins(0x5));
        EXPECT_CALL(b, write_pins(0x5));
    }
    GpioPort port;
    port.attach(&a);
    port.attach(&b);
    port.write(0xC6, 0x7);
    port.write(0xC4, 0xF5); // four bits only
    EXPECT_EQ(port.data, 0x5);
}

TEST(GpioPort, AttachIgnoresNullDuplicatesAndAFifth) {
    NiceMock<MockDevice> d[5];
    for (auto& x : d)
        quiet(x);
    // Direction stays 0, so pin 0 is an input and a fifth device on the port would turn inputs
    // into 1.
    ON_CALL(d[4], read_pin(0)).WillByDefault(Return(1));
    EXPECT_CALL(d[4], write_pins(_)).Times(0);
    GpioPort port;
    port.attach(nullptr);
    port.attach(&d[0]);
    port.attach(&d[0]);
    for (int i = 1; i < 5; ++i)
        port.attach(&d[i]);
    EXPECT_EQ(port.device_count, 4);
    port.write(0xC4, 1);
    EXPECT_EQ(port.inputs, 0) << "the fifth device is not on the port";
}

TEST(GpioPort, RegistersReadOnlyWhenReadable) {
    GpioPort port;
    // Only four direction bits are kept: 0x1B & 0xF = 0xB. The write takes effect although the
    // registers cannot be read yet.
    port.write(0xC6, 0x1B);
    EXPECT_EQ(port.direction, 0xB);
    EXPECT_EQ(port.read(0xC4), 0) << "control 0";
    EXPECT_EQ(port.read(0xC6), 0);
    EXPECT_EQ(port.read(0xC8), 0);
    // Only bit 0 of control is stored, so 3 reads back as 1.
    port.write(0xC8, 0x3);
    EXPECT_EQ(port.readable, 1);
    EXPECT_EQ(port.read(0xC6), 0xB);
    EXPECT_EQ(port.read(0xC8), 1);
    for (std::uint32_t off : {0xC5u, 0xC7u, 0xC9u, 0xCAu, 0x0u})
        EXPECT_EQ(port.read(off), 0) << "offset 0x" << std::hex << off;
    port.write(0xCA, 0xF);
    EXPECT_EQ(port.data, 0);
}

// Puts a cartridge with a plain image on a real bus, so that a port read can be told from the ROM
// bytes beneath it.
class GpioBus : public ::testing::Test {
protected:
    void SetUp() override {
        rom = synthetic_image(0x1000);
        bus = std::make_unique<GbaBus>();
        set_up_cartridge(*bus, rom, false);
    }
    std::uint16_t rom_half(std::uint32_t at) const {
        return static_cast<std::uint16_t>(rom[at] | rom[at + 1] << 8);
    }

    // Declared before bus, so it is destroyed after it.
    std::vector<std::uint8_t> rom;
    std::unique_ptr<GbaBus> bus;
};

// Setting control is not enough to expose the port: with no enabled device the reads fall through
// to the image, and the control and direction writes each count as unmapped.
TEST_F(GpioBus, NoEnabledDeviceShowsTheRom) {
    GpioWire io{*bus};
    io.control(1);
    io.direction(0x7);
    for (std::uint32_t at : {0xC4u, 0xC6u, 0xC8u})
        EXPECT_EQ(bus->read16(0x08000000 + at), rom_half(at)) << "offset 0x" << std::hex << at;
    EXPECT_EQ(bus->unmapped_count, 2u) << "port writes with no device are ROM writes";
}

TEST_F(GpioBus, ControlZeroShowsTheRomButWritesReachTheDevices) {
    NiceMock<MockDevice> dev;
    quiet(dev);
    bus->gpio.attach(&dev);
    // Control is never set in this test, so the single expected call shows that only reads depend
    // on it.
    EXPECT_CALL(dev, write_pins(0x6));
    GpioWire io{*bus};
    io.data(0x6);
    EXPECT_EQ(bus->read16(0x080000C4), rom_half(0xC4));
    EXPECT_EQ(bus->read8(0x080000C8), rom[0xC8]);
    EXPECT_EQ(bus->unmapped_count, 0u);
}

TEST_F(GpioBus, SolarFlagMergesIntoTheDataRead) {
    bus->solar.setup(true);
    bus->solar.level_source = [] { return std::uint8_t{255}; };
    GpioWire io{*bus};
    io.control(1);
    io.direction(0x7); // pins 0-2 out, pin 3 in
    io.data(0x1);      // chip select low: selected, flag still down
    EXPECT_EQ(io.read_data(), 0x1);
    io.data(0x2); // reset: full light, threshold 0
    io.data(0x1);
    EXPECT_EQ(io.read_data(), 0x9) << "flag up on pin 3, pin 0 from the data";
    // Pin 2 is the chip select. With it high nothing drives pin 3, so the read gives back just the
    // output pins, 0x5.
    io.data(0x5); // deselected: the sensor lets go of pin 3
    EXPECT_EQ(io.read_data(), 0x5);
}

TEST_F(GpioBus, ByteAndWordAccessesUseTheirOwnOffsets) {
    NiceMock<MockDevice> dev;
    quiet(dev);
    bus->gpio.attach(&dev);
    GpioWire io{*bus};
    io.control(1);
    // A word write is not split into two halfwords: the 0xF in the upper half would otherwise end
    // up in direction at 0xC6.
    bus->write32(0x080000C4, 0x000F0003); // only the low byte, at 0xC4
    EXPECT_EQ(bus->gpio.data, 0x3);
    EXPECT_EQ(bus->gpio.direction, 0);
    bus->write8(0x080000C6, 0x0E);
    EXPECT_EQ(bus->gpio.direction, 0xE);
    // A word read does join two halfwords. Data holds 0x3, but direction 0xE makes pin 0 an input
    // that no device drives, so the low half is 0x3 & 0xE = 0x2. The high half is the direction.
    EXPECT_EQ(bus->read32(0x080000C4), 0x000E0002u) << "data pins 1 out, direction 0xE";
}

} // namespace
} // namespace gba::test
