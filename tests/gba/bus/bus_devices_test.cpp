// Routing to the devices the bus owns, and the observer it honours.
#include "bus_fixture.hpp"

namespace gba::test {
namespace {

// An enabled device that drives pin 3 high and remembers what it was given.
class ProbeDevice : public GpioDevice {
public:
    bool enabled() const override { return on; }
    void write_pins(std::uint8_t pins) override { last_pins = pins; }
    // Pin 3 answers 1, which appears as bit 3 (0x8) in a data read while that pin is an input. The
    // other pins answer -1.
    std::int32_t read_pin(std::int32_t pin) override { return pin == 3 ? 1 : -1; }
    bool on = true;
    // Starts at -1, which no 8-bit pin value can equal, so a probe that was never written to can
    // be told from one that was given 0.
    int last_pins = -1;
};

TEST_F(BusFixture, BuiltWithDevicesOffAndWired) {
    EXPECT_EQ(bus->io.apu, &bus->apu);
    EXPECT_FALSE(bus->save.sram_enabled || bus->save.flash_enabled || bus->save.eeprom_enabled);
    EXPECT_FALSE(bus->rom_remap.enabled);
    EXPECT_FALSE(bus->rtc.enabled() || bus->gyro.enabled() || bus->solar.enabled());
    EXPECT_EQ(bus->gpio.device_count, 0);
    EXPECT_EQ(bus->memory_control, 0x0D000020u);
    EXPECT_EQ(bus->bios_readable, 1);
    EXPECT_EQ(bus->unmapped_count, 0u);
}

// The steps build on each other: the port's data, direction and readable state carry over, and
// unmapped_count stays at the 1 left by the first write.
TEST_F(BusFixture, GpioAnswersOnlyWithAnEnabledDevice) {
    ProbeDevice probe;
    probe.on = false;
    bus->gpio.attach(&probe);
    bus->write16(0x080000C8, 1); // readable, but no enabled device: a ROM write
    EXPECT_EQ(bus->unmapped_count, 1u);
    EXPECT_EQ(bus->read16(0x080000C4), rom_byte(0xC4) | (rom_byte(0xC5) << 8));

    probe.on = true;
    // Sent again because the same write was treated as a plain ROM write while the probe was off.
    bus->write16(0x080000C8, 1);
    bus->write16(0x080000C6, 0x7); // pins 0-2 out, pin 3 in
    bus->write16(0x080000C4, 0x1);
    EXPECT_EQ(probe.last_pins, 1);
    EXPECT_EQ(bus->unmapped_count, 1u) << "port writes are not unmapped";
    // Data 0x1 gives bit 0 on an output pin and the probe's pin 3 adds 0x8, which makes 0x9.
    EXPECT_EQ(bus->read16(0x080000C4), 0x9) << "pin 3 from the device, pin 0 from the data";
    EXPECT_EQ(bus->read8(0x080000C5), 0) << "odd offsets answer 0";
    EXPECT_EQ(bus->read32(0x080000C4), 0x00070009u) << "data and direction in one word";
    // The expected word is 0x0B0A0908, from ROM bytes 0xC8 to 0xCB each XORed with 0xC0.
    EXPECT_EQ(bus->read32(0x080000C8), rom_word(0xC8)) << "a word past the window reads ROM";
    EXPECT_EQ(bus->read16(0x0A0000C6), 0x7) << "every ROM window";

    bus->write8(0x080000C9, 0x12); // byte writes go to the port at their own offset
    EXPECT_EQ(bus->unmapped_count, 1u);
    bus->write16(0x080000C8, 0); // unreadable: reads show the ROM again
    EXPECT_EQ(bus->read16(0x080000C6), rom_byte(0xC6) | (rom_byte(0xC7) << 8));
    bus->write16(0x080000C4, 0x2); // writes still reach the devices
    EXPECT_EQ(probe.last_pins, 2);
}

// The count tells the cases apart: the byte write raises it to 1, the two accepted writes leave it
// there, and the halfword sent after disabling raises it to 2. The word goes through another ROM
// window, 0x0C800104, and still reaches the remap block.
TEST_F(BusFixture, RemapRegistersTakeHalfwordsAndWords) {
    bus->rom_remap.enabled = 1;
    bus->write8(0x08800100, 1);
    EXPECT_EQ(bus->unmapped_count, 1u) << "a byte write to the remap block is unmapped";
    bus->write16(0x08800100, 1);
    bus->write32(0x0C800104, 1);
    EXPECT_EQ(bus->unmapped_count, 1u) << "halfword and word writes reach the device";
    bus->rom_remap.enabled = 0;
    bus->write16(0x08800100, 1);
    EXPECT_EQ(bus->unmapped_count, 2u) << "a disabled device's block is plain ROM";
}

// Keeps only the latest write in last, so a test has to check it before the next one. Returning
// true from on_write makes the bus drop the write, and writes counts vetoed calls too.
class VetoObserver : public BusObserver {
public:
    bool on_write(std::uint8_t region, std::uint32_t offset, std::uint32_t address,
                  std::uint8_t width, std::uint32_t old_value, std::uint32_t new_value) override {
        last = {region, offset, address, width, old_value, new_value};
        ++writes;
        return veto;
    }
    void on_io_read(std::uint32_t address) override { io_read = address; }
    struct Seen {
        std::uint8_t region;
        std::uint32_t offset, address;
        std::uint8_t width;
        std::uint32_t old_value, new_value;
    } last{};
    int writes = 0;
    bool veto = false;
    std::uint32_t io_read = 0;
};

// The region numbers given to an observer are not those of gba_region_name: here 1 is IWRAM, 2 is
// palette RAM and 5 is ROM, while gba_region_name(1) is EWRAM. The offset has mirrors folded away,
// so 0x03008012 arrives as 0x12 with the full address beside it.
TEST_F(BusFixture, ObserverSeesWritesAndCanVetoThem) {
    VetoObserver obs;
    bus->observer = &obs;
    bus->write32(0x03000010, 0x11111111);
    bus->write16(0x03008012, 0x2222);
    EXPECT_EQ(obs.last.region, 1);
    EXPECT_EQ(obs.last.offset, 0x12u);
    EXPECT_EQ(obs.last.address, 0x03008012u);
    EXPECT_EQ(obs.last.width, 2);
    EXPECT_EQ(obs.last.old_value, 0x1111u);
    EXPECT_EQ(obs.last.new_value, 0x2222u);

    obs.veto = true;
    bus->write8(0x03000010, 0x33);
    // The word holds 0x2222 over 0x1111 from the two earlier writes; had the byte gone through, it
    // would read 0x22221133.
    EXPECT_EQ(bus->read32(0x03000010), 0x22221111u) << "a vetoed write changes nothing";
    bus->write16(0x08000000, 1);
    EXPECT_EQ(bus->unmapped_count, 0u) << "a vetoed write is not even unmapped";
    EXPECT_EQ(obs.last.region, 5);
    EXPECT_EQ(obs.last.old_value, 0u);

    obs.veto = false;
    bus->write16(0x050003FF, 0x1234); // runs past the end: old value 0
    EXPECT_EQ(obs.last.region, 2);
    EXPECT_EQ(obs.last.old_value, 0u);
    bus->read16(0x04000130);
    EXPECT_EQ(obs.io_read, 0x04000130u);
    // Three writes to IWRAM, one to ROM and one to palette RAM, the two vetoed ones included. The
    // IO read is reported through on_io_read and does not count.
    EXPECT_EQ(obs.writes, 5);
}

} // namespace
} // namespace gba::test
