// The shadow mixer's direct views of the guest's ROM, EWRAM and IWRAM. What
// it reads there is the game's own data, so every access is checked against
// the view's size; nothing goes through the bus.
#pragma once

#include <cstdint>

namespace gba {

struct Mp2kGuestMemory {
    const std::uint8_t* rom = nullptr;
    std::uint64_t rom_size = 0;
    const std::uint8_t* ewram = nullptr;
    std::uint64_t ewram_size = 0;
    const std::uint8_t* iwram = nullptr;
    std::uint64_t iwram_size = 0;

    // `length` bytes from `address`, or null when the region is not viewed or
    // the view ends first.
    const std::uint8_t* span(std::uint32_t address, std::uint64_t length) const;
    bool read8(std::uint32_t address, std::uint8_t* out) const;
    // Little-endian, any alignment.
    bool read32(std::uint32_t address, std::uint32_t* out) const;
};

inline std::uint32_t mp2k_le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint16_t mp2k_le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

} // namespace gba
