// The cartridge's battery-backed save chip: SRAM, serial EEPROM or Flash, at
// most one enabled. The bus routes byte accesses at 0x0E000000 to SRAM or
// Flash and accesses at 0x0D000000 to the EEPROM, one bit each. Built with
// no chip enabled; the chips themselves arrive with their configuration.
#pragma once

#include <cstdint>

namespace gba {

class GbaSaveMemory {
public:
    std::uint8_t sram_read(std::uint32_t /*offset*/) const { return 0xFF; }
    void sram_write(std::uint32_t /*offset*/, std::uint8_t /*value*/) {}
    std::uint16_t eeprom_read_bit() { return 1; }
    void eeprom_write_bit(std::uint16_t /*value*/) {}
    std::uint8_t flash_read(std::uint32_t /*offset*/) const { return 0xFF; }
    void flash_write(std::uint32_t /*offset*/, std::uint8_t /*value*/) {}

    std::uint8_t sram_enabled = 0;
    std::uint8_t eeprom_enabled = 0;
    std::uint8_t flash_enabled = 0;
    std::uint8_t dirty = 0;
};

} // namespace gba
