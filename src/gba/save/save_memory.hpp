// The cartridge's battery-backed save chip: SRAM, serial EEPROM or Flash.
// One record holds all three; the run driver enables one (configure_*), loads
// the battery image (load_*) and exports it again when `dirty` is set. The bus
// routes byte accesses at 0x0E000000 to SRAM or Flash and halfword accesses at
// 0x0D000000 to the EEPROM, one bit each. Savestate payload: "SAV0".
#pragma once

#include <cstdint>
#include <vector>

#include "gba/snapshot.hpp"

namespace gba {

class GbaSaveMemory {
public:
    static constexpr std::uint32_t kEepromStorage = 8192;
    // Longest EEPROM request: 2 command bits, 14 address bits, 64 data bits, 1 stop bit.
    static constexpr std::uint32_t kEepromMaxRequestBits = 81;
    static constexpr std::uint32_t kFlashMaxSize = 131072;
    static constexpr std::uint32_t kSramMaxSize = 65536;

    GbaSaveMemory();

    void configure_sram(std::uint64_t size);
    void configure_eeprom(std::uint64_t size);
    void configure_flash(std::uint64_t size);

    std::uint8_t sram_read(std::uint32_t offset) const;
    void sram_write(std::uint32_t offset, std::uint8_t value);

    void eeprom_write_bit(std::uint16_t value);
    std::uint16_t eeprom_read_bit();
    std::uint32_t eeprom_block_address() const;
    void eeprom_begin_read();
    void eeprom_commit_write();

    std::uint8_t flash_read(std::uint32_t offset) const;
    void flash_write(std::uint32_t offset, std::uint8_t value);

    // Battery images: false, with nothing changed, when the chip is off or the
    // image is larger than the chip; a shorter image is padded with 0xFF.
    bool load_sram(const std::uint8_t* data, std::uint64_t size);
    bool load_eeprom(const std::uint8_t* data, std::uint64_t size);
    bool load_flash(const std::uint8_t* data, std::uint64_t size);
    std::vector<std::uint8_t> export_sram() const;
    std::vector<std::uint8_t> export_eeprom() const;
    std::vector<std::uint8_t> export_flash() const;

    void save_state(std::vector<std::uint8_t>& out) const;
    void load_state(SnapshotReader& in);

    std::uint8_t sram_enabled;
    std::uint64_t sram_size;
    std::vector<std::uint8_t> sram;
    std::uint8_t eeprom_enabled;
    std::uint8_t dirty;
    std::uint64_t eeprom_size;
    std::uint32_t eeprom_addr_bits;
    std::uint32_t eeprom_block_mask;
    std::uint8_t eeprom[kEepromStorage];
    std::vector<std::uint8_t> eeprom_bits;
    std::uint8_t eeprom_reading;
    std::uint32_t eeprom_read_addr;
    std::uint32_t eeprom_bits_answered; // of the pending read, 0-67
    std::uint8_t flash_enabled;
    std::uint64_t flash_size;
    std::uint32_t flash_banks;
    std::uint8_t flash_maker;
    std::uint8_t flash_device;
    std::uint8_t flash_state;
    std::uint8_t flash_id_mode;
    std::uint8_t flash_bank;
    std::vector<std::uint8_t> flash;

private:
    void eeprom_clear_request();
};

} // namespace gba
