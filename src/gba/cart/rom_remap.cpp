/*
 * Keeps the registers and the block table that translate uses to redirect the first 8 KiB of the
 * cartridge window. configure decides whether the unit is present, and reset loads the starting
 * map. Source, destination and size are only stored when written; a write to the command register
 * makes them take effect, so it has to come last.
 */
#include "gba/cart/rom_remap.hpp"

#include <algorithm>

namespace gba {

void RomRemapDevice::clear_registers() {
    command = 0;
    source = 0;
    destination = 0;
    size = 0x1000;
    map_count = 0;
    mapped_end = 0;
    std::fill(std::begin(block_map), std::end(block_map), 0u);
}

// Blocks 0-7 show themselves, blocks 8-15 the image from 0x200 on, as if
// 0x200 had been mapped to 0x1000 with eight units.
void RomRemapDevice::set_default_map() {
    for (std::uint32_t i = 0; i < 8; ++i)
        block_map[i] = i * 0x200;
    for (std::uint32_t i = 8; i < 16; ++i)
        block_map[i] = (i - 7) * 0x200;
    source = 0x200;
    destination = 0x1000;
    size = 0x1000;
    command = 0;
    map_count = 0;
    mapped_end = 0x1200;
}

void RomRemapDevice::configure(const std::uint8_t* image, std::uint64_t image_size) {
    rom_size = image_size;
    // The size test comes before the read of image[0xAC], so a short image is not read out of
    // bounds.
    enabled = image != nullptr && image_size > kWindowSize && image[0xAC] == 'M';
    // Has to follow the line above, because reset picks the default map or an empty one from
    // `enabled`.
    reset();
}

void RomRemapDevice::reset() {
    clear_registers();
    if (enabled)
        set_default_map();
}

void RomRemapDevice::write_register(std::uint32_t register_offset, std::uint32_t value) {
    switch (register_offset) {
    case 0x0:
        command = value;
        after_command_write();
        break;
    case 0x4:
        source = value & 0x3FFFFFF;
        break;
    case 0x8:
        destination = value & 0x7FFFFF;
        break;
    case 0xC:
        // The register counts 512-byte units while `size` holds bytes: 8 is stored as 0x1000. Zero
        // keeps the previous size.
        if (value != 0)
            size = value << 9;
        break;
    default:
        break;
    }
}

void RomRemapDevice::write32(std::uint32_t address, std::uint32_t value) {
    if (!enabled || !is_register(address))
        return;
    // The mask drops address bits 6 and 7, so the registers repeat every 64 bytes through the
    // block.
    write_register(address & 0x3C, value);
}

// A halfword lands in the low half of the register, whichever half it was
// addressed to: address bit 1 is not decoded.
void RomRemapDevice::write16(std::uint32_t address, std::uint16_t value) {
    if (!enabled || !is_register(address))
        return;
    switch (address & 0x3C) {
    case 0x0:
        command = (command & 0xFFFF0000) | value;
        after_command_write();
        break;
    case 0x4:
        source = (source & 0x3FF0000) | value;
        break;
    case 0x8:
        destination = (destination & 0x7F0000) | value;
        break;
    case 0xC: {
        const std::uint32_t units = (size & 0xFFFF0000) | value;
        if (units != 0)
            size = units << 9;
        break;
    }
    default:
        break;
    }
}

void RomRemapDevice::after_command_write() {
    // Bit 4 is ignored, so 0x01 and 0x11 both map; with any other bit set the command is merely
    // stored.
    if ((command & ~0x10u) == 1 && apply_map())
        ++map_count;
}

bool RomRemapDevice::apply_map() {
    const std::uint32_t d = destination;
    const std::uint32_t e = size;
    const std::uint32_t s = source;
    // Destination and size must be multiples of 0x200 no larger than 0x1E00. Ruling out a zero
    // size here also keeps d + e - 1 below from wrapping.
    if (((d | e) & ~0x1E00u) != 0 || e == 0)
        return false;
    // The last byte must lie below 0x2000: 0x1000 + 0x1000 ends at 0x1FFF and fits, 0x1200 +
    // 0x1000 ends at 0x21FF and is refused.
    if (((d + e - 1) & ~0x1FFFu) != 0)
        return false;
    const std::uint32_t first = d >> 9;
    // With d = 0x1000, e = 0x1000 and s = 0x200, block 8 shows 0x200, block 9 shows 0x400, and so
    // on to block 15.
    for (std::uint32_t i = first; i < first + (e >> 9); ++i)
        block_map[i & 15] = s + 512 * (i - first);
    // The sum is 64-bit because load_state restores `source` without the 26-bit mask.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{s} + e, 0xFFFFFFFF);
    mapped_end = std::max(mapped_end, static_cast<std::uint32_t>(end));
    return true;
}

} // namespace gba
