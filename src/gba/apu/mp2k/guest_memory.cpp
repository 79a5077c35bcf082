/*
 * Translates guest addresses into host pointers. The top address byte selects a view, a mask folds
 * mirrored addresses onto it, and the readers go through the same bounds check, returning false
 * and leaving *out untouched when it fails.
 */
#include "gba/apu/mp2k/guest_memory.hpp"

namespace gba {

const std::uint8_t* Mp2kGuestMemory::span(std::uint32_t address, std::uint64_t length) const {
    const std::uint8_t* base = nullptr;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    const std::uint32_t region = address >> 24;
    if (region == 0x03) {
        base = iwram;
        size = iwram_size;
        // IWRAM repeats every 32 KB, so 0x0300FFF0 reads the same byte as 0x03007FF0.
        offset = address & 0x7FFF;
    } else if (region == 0x02) {
        base = ewram;
        size = ewram_size;
        offset = address & 0x3FFFF;
    } else if (region >= 0x08 && region <= 0x0D) {
        base = rom;
        size = rom_size;
        offset = address & 0x1FFFFFF;
    }
    // Testing the offset first keeps size - offset from wrapping below zero.
    if (base == nullptr || offset > size || length > size - offset)
        return nullptr;
    return base + offset;
}

bool Mp2kGuestMemory::read8(std::uint32_t address, std::uint8_t* out) const {
    const std::uint8_t* p = span(address, 1);
    if (p == nullptr)
        return false;
    *out = *p;
    return true;
}

bool Mp2kGuestMemory::read32(std::uint32_t address, std::uint32_t* out) const {
    const std::uint8_t* p = span(address, 4);
    if (p == nullptr)
        return false;
    *out = mp2k_le32(p);
    return true;
}

} // namespace gba
