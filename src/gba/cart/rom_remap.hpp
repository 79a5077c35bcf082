// The ROM block-remap unit of oversized cartridges: sixteen 512-byte blocks
// at the start of the cartridge window, each pointing anywhere in the image,
// programmed through registers at window offsets 0x800100-0x8001FF. Every
// cartridge read is translated here, remapped or not: the translation is also
// the bounds check against the image.
#pragma once

#include <cstdint>

namespace gba {

class RomRemapDevice {
public:
    // Image offset of `width` bytes at window offset `window_offset`; false
    // when they do not lie inside the image (the bus then answers open bus).
    bool translate(std::uint64_t window_offset, std::uint64_t width,
                   std::uint64_t* image_offset) const {
        if (width == 0 || image_offset == nullptr)
            return false;
        std::uint64_t offset = window_offset;
        if (enabled && offset < 0x2000)
            offset = block_map[offset >> 9] + (offset & 0x1FF);
        if (rom_size < offset || rom_size - offset < width)
            return false;
        *image_offset = offset;
        return true;
    }

    static bool is_register(std::uint32_t address) { return (address & 0x1FFFF00) == 0x800100; }

    // Register writes; a disabled device ignores them.
    void write16(std::uint32_t address, std::uint16_t value);
    void write32(std::uint32_t address, std::uint32_t value);

    std::uint8_t enabled = 0;
    std::uint64_t rom_size = 0;
    std::uint32_t command = 0;
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint32_t size = 0;
    std::uint32_t map_count = 0;
    std::uint32_t mapped_end = 0;
    std::uint32_t block_map[16] = {};
};

} // namespace gba
