// The ROM block-remap unit of oversized cartridges: sixteen 512-byte blocks
// at the start of the cartridge window, each pointing anywhere in the image,
// programmed through registers at window offsets 0x800100-0x8001FF. Every
// cartridge read is translated here, remapped or not: the translation is also
// the bounds check against the image. The run driver configures it once per
// image; it is present only on images over 32 MiB whose game code starts 'M'.
#pragma once

#include <cstdint>
#include <vector>

namespace gba {

struct SnapshotReader;

class RomRemapDevice {
public:
    static constexpr std::uint64_t kWindowSize = 0x2000000;
    static constexpr std::uint32_t kPayloadSize = 97;

    void configure(const std::uint8_t* image, std::uint64_t image_size);
    // Back to what `configure` gave, keeping `enabled` and `rom_size`.
    void reset();

    // Image offset of `width` bytes at window offset `window_offset`; false
    // when they do not lie inside the image (the bus then answers open bus).
    // The bounds are checked after mapping, in 64 bits, so any map is safe.
    bool translate(std::uint64_t window_offset, std::uint64_t width,
                   std::uint64_t* image_offset) const {
        if (width == 0 || image_offset == nullptr)
            return false;
        std::uint64_t offset = window_offset;
        if (enabled && offset < 0x2000)
            offset = std::uint64_t{block_map[offset >> 9]} + (offset & 0x1FF);
        if (rom_size < offset || rom_size - offset < width)
            return false;
        *image_offset = offset;
        return true;
    }

    static bool is_register(std::uint32_t address) { return (address & 0x1FFFF00) == 0x800100; }

    // Register writes; a disabled device, or an address outside the block,
    // changes nothing.
    void write16(std::uint32_t address, std::uint16_t value);
    void write32(std::uint32_t address, std::uint32_t value);
    // The 32-bit write of register 0x0, 0x4, 0x8 or 0xC, unchecked.
    void write_register(std::uint32_t register_offset, std::uint32_t value);
    // Maps the blocks the registers describe; false (and nothing mapped)
    // when they are invalid. Does not count the mapping.
    bool apply_map();

    void save_state(std::vector<std::uint8_t>& out) const;
    // A payload of another image (or of a disabled device) leaves it disabled.
    void load_state(SnapshotReader& in);

    std::uint8_t enabled = 0;
    std::uint64_t rom_size = 0;
    std::uint32_t command = 0;
    std::uint32_t source = 0;      // 26 bits, image offset of the first block
    std::uint32_t destination = 0; // 23 bits, window offset of the first block
    std::uint32_t size = 0;        // bytes
    std::uint32_t map_count = 0;
    std::uint32_t mapped_end = 0; // highest source + size applied, saturated
    std::uint32_t block_map[16] = {};

private:
    void clear_registers();
    void set_default_map();
    void after_command_write();
};

} // namespace gba
