// A heap bus that DMA runs through, with a 256 KiB synthetic ROM whose
// halfwords all differ, and helpers that program a channel as the guest does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"

namespace gba::test {

// Gives each test a new bus on the heap, wired to a patterned ROM and to itself as the bus that
// DMA uses. program goes through the bus, so register writes have their usual effects, while the
// EWRAM helpers touch the array directly. rom_half and rom_word compute expected data from an
// offset, so a check need not read the ROM back.
inline constexpr std::uint32_t kRom = 0x08000000;
inline constexpr std::uint32_t kEwram = 0x02000000;
inline constexpr std::uint32_t kIo = 0x04000000;
inline constexpr std::uint32_t kFifoA = 0x040000A0;
inline constexpr std::uint32_t kFifoB = 0x040000A4;
inline constexpr std::uint32_t kRomSize = 0x40000;

// Control bits of DMAxCNT_H.
inline constexpr std::uint16_t kEnable = 0x8000;
inline constexpr std::uint16_t kIrq = 0x4000;
inline constexpr std::uint16_t kWord = 0x0400;
inline constexpr std::uint16_t kRepeat = 0x0200;
// The value is shifted without a mask, so it must be 0 to 3: 2 gives 0x40, but 4 would give 0x80
// and land in the source field.
constexpr std::uint16_t dst_ctl(unsigned c) {
    return static_cast<std::uint16_t>(c << 5);
}
constexpr std::uint16_t src_ctl(unsigned c) {
    return static_cast<std::uint16_t>(c << 7);
}
constexpr std::uint16_t timing(unsigned t) {
    return static_cast<std::uint16_t>(t << 12);
}

// Each channel has 12 bytes of registers: channel 3 has its source at 0x040000D4 and its control
// at 0x040000DE.
constexpr std::uint32_t sad(std::uint32_t n) {
    return kIo + 0xB0 + 12 * n;
}
constexpr std::uint32_t dad(std::uint32_t n) {
    return sad(n) + 4;
}
constexpr std::uint32_t cnt_l(std::uint32_t n) {
    return sad(n) + 8;
}
constexpr std::uint32_t cnt_h(std::uint32_t n) {
    return sad(n) + 10;
}

// ROM halfword k: an odd multiplier keeps the first 65,536 apart.
constexpr std::uint16_t rom_half(std::uint32_t offset) {
    // Takes a byte offset, which should be even: 0 gives 0x1234 and 2 gives 0xB06B.
    return static_cast<std::uint16_t>((offset / 2) * 0x9E37u + 0x1234u);
}
// The halfword at the lower address is the low half, so offset 0 gives 0xB06B1234.
constexpr std::uint32_t rom_word(std::uint32_t offset) {
    return rom_half(offset) | (static_cast<std::uint32_t>(rom_half(offset + 2)) << 16);
}

class DmaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::uint32_t i = 0; i < kRomSize; i += 2) {
            rom[i] = static_cast<std::uint8_t>(rom_half(i));
            rom[i + 1] = static_cast<std::uint8_t>(rom_half(i) >> 8);
        }
        // Replacing the bus discards its registers, latches and counters, so a test can call SetUp
        // again between cases. The pointers below must then be set on the new bus.
        bus = std::make_unique<GbaBus>();
        bus->rom = rom.data();
        bus->rom_size = rom.size();
        bus->rom_remap.rom_size = rom.size();
        bus->io.dma_bus = bus.get();
    }

    // The addresses and count first, the control last, as the guest writes them.
    void program(std::uint32_t n, std::uint32_t src, std::uint32_t dst, std::uint16_t count,
                 std::uint16_t control) {
        bus->write32(sad(n), src);
        bus->write32(dad(n), dst);
        bus->write16(cnt_l(n), count);
        bus->write16(cnt_h(n), control);
    }

    // Nothing checks the range, so offset + bytes must stay within EWRAM.
    void fill_ewram(std::uint32_t offset, std::uint32_t bytes, std::uint8_t value) {
        for (std::uint32_t i = 0; i < bytes; ++i)
            bus->ewram[offset + i] = value;
    }
    std::uint16_t ewram_half(std::uint32_t offset) const {
        return static_cast<std::uint16_t>(bus->ewram[offset] | (bus->ewram[offset + 1] << 8));
    }
    std::uint32_t ewram_word(std::uint32_t offset) const {
        return ewram_half(offset) | (static_cast<std::uint32_t>(ewram_half(offset + 2)) << 16);
    }
    void put_ewram_half(std::uint32_t offset, std::uint16_t value) {
        bus->ewram[offset] = static_cast<std::uint8_t>(value);
        bus->ewram[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    // Declared before bus so that it is destroyed after it. The bus keeps a raw pointer into this
    // vector, so resizing it after SetUp would leave that pointer dangling.
    std::vector<std::uint8_t> rom = std::vector<std::uint8_t>(kRomSize);
    std::unique_ptr<GbaBus> bus;
};

} // namespace gba::test
