// A heap bus with a 256-byte ROM, a BIOS image loaded from a temp file (byte
// i is i*13+7) and a recorder of unmapped accesses.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "support/temp_dir.hpp"

namespace gba::test {

// The cast keeps the low eight bits, so the pattern wraps: byte 19 is 254 and byte 20 is 267 - 256
// = 11.
constexpr std::uint8_t bios_byte(std::uint32_t i) {
    return static_cast<std::uint8_t>(i * 13 + 7);
}
// Little-endian, as the guest reads it: bios_word(0) joins 0x07, 0x14, 0x21 and 0x2E into
// 0x2E211407. The top byte is widened to unsigned before its shift, so it never lands in the sign
// bit of an int.
constexpr std::uint32_t bios_word(std::uint32_t i) {
    return bios_byte(i) | (bios_byte(i + 1) << 8) | (bios_byte(i + 2) << 16) |
           (static_cast<std::uint32_t>(bios_byte(i + 3)) << 24);
}
constexpr std::uint16_t bios_half(std::uint32_t i) {
    return static_cast<std::uint16_t>(bios_byte(i) | (bios_byte(i + 1) << 8));
}
// The test ROM: byte i is 0xC0 ^ i, so no two neighbouring bytes look alike.
constexpr std::uint8_t rom_byte(std::uint32_t i) {
    return static_cast<std::uint8_t>(0xC0 ^ i);
}
constexpr std::uint32_t rom_word(std::uint32_t i) {
    return rom_byte(i) | (rom_byte(i + 1) << 8) | (rom_byte(i + 2) << 16) |
           (static_cast<std::uint32_t>(rom_byte(i + 3)) << 24);
}

struct UnmappedAccess {
    std::uint32_t address;
    std::uint32_t value;
    bool is_write;
    std::uint8_t width;
};

// Notes each unmapped access and then calls the base handler, without which unmapped_count would
// stop advancing in tests built on this fixture.
class RecordingBus : public GbaBus {
public:
    void on_unmapped(std::uint32_t address, std::uint32_t value, bool is_write,
                     std::uint8_t width) override {
        seen.push_back({address, value, is_write, width});
        GbaBus::on_unmapped(address, value, is_write, width);
    }
    std::vector<UnmappedAccess> seen;
};

class BusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::uint8_t> image(BiosImage::kSize);
        for (std::uint32_t i = 0; i < image.size(); ++i)
            image[i] = bios_byte(i);
        const std::string path = dir.file("bios.bin");
        halvane::test::write_file(path, image);
        std::string error;
        // A fatal failure here ends SetUp before bus exists, and GoogleTest then skips the test
        // body, so no test runs on a null bus.
        ASSERT_TRUE(bios_image.load(path, "", &error)) << error;

        for (std::uint32_t i = 0; i < rom.size(); ++i)
            rom[i] = rom_byte(i);
        bus = std::make_unique<RecordingBus>();
        bus->bios = &bios_image;
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
    }

    halvane::test::TempDir dir;
    BiosImage bios_image;
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(256);
    // Declared last so that it is destroyed first, while the BIOS image and the ROM bytes it
    // points to still exist.
    std::unique_ptr<RecordingBus> bus;
};

} // namespace gba::test
