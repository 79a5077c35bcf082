// SRAM: byte-wide, mirrored across the save region.
#include "gba/save/save_memory.hpp"

namespace gba {

std::uint8_t GbaSaveMemory::sram_read(std::uint32_t offset) const {
    // The zero test also protects the modulo below.
    if (!sram_enabled || sram_size == 0)
        return 0xFF;
    // With 32768 bytes, offset 0x8005 wraps to index 5.
    std::uint64_t index = offset % sram_size;
    return index < sram.size() ? sram[index] : 0xFF;
}

void GbaSaveMemory::sram_write(std::uint32_t offset, std::uint8_t value) {
    if (!sram_enabled || sram_size == 0)
        return;
    std::uint64_t index = offset % sram_size;
    // Rewriting the same value leaves `dirty` alone, so it triggers no export.
    if (index >= sram.size() || sram[index] == value)
        return;
    sram[index] = value;
    dirty = 1;
}

} // namespace gba
