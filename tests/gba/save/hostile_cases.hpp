// Hostile "SAV0" tables: stored lengths, sizes, masks and banks that would
// size vectors to gigabytes or index past the storage.
#pragma once

#include <functional>
#include <vector>

#include "sav0_builder.hpp"

namespace halvane::test {

// Supplies saved states whose fields contradict each other, and the means to load them. Each case
// edits a default `Sav0`, and `load_table` turns the edited table into bytes and feeds them to
// `load_state`. The `*_length` fields state a length independently of the bytes really present.
struct HostileCase {
    const char* name;
    std::function<void(Sav0&)> edit;
};

inline std::vector<HostileCase> hostile_cases() {
    return {
        {"L 0xFFFFFFFF", [](Sav0& t) { t.bits_length = 0xFFFFFFFFu; }},
        {"F 0xFFFFFFFF", [](Sav0& t) { t.flash_enabled = 1, t.flash_length = 0xFFFFFFFFu; }},
        {"S 0xFFFFFFFF", [](Sav0& t) { t.sram_enabled = 1, t.sram_length = 0xFFFFFFFFu; }},
        {"eeprom_size 2^40, mask and read address 0xFFFFFFF8",
         [](Sav0& t) {
             // A limit taken from `eeprom_size` alone would let address 0xFFFFFFF8 through, and a
             // read is already under way at bit 4.
             t.eeprom_enabled = 1;
             t.eeprom_size = 1ull << 40;
             t.eeprom_block_mask = 0xFFFFFFF8u;
             t.eeprom_read_addr = 0xFFFFFFF8u;
             t.eeprom_reading = 1;
             t.eeprom_read_bit = 4;
         }},
        {"flash_bank 200 with flash_banks 0",
         [](Sav0& t) {
             // Bank 200 would start at 200 * 65536 = 13107200, while only 65536 bytes are stored
             // and the size claims 131072.
             t.flash_enabled = 1;
             t.flash_size = 131072;
             t.flash_banks = 0;
             t.flash_bank = 200;
             t.flash.assign(65536, 0x12);
         }},
        {"sram_size 2^63 with S 16",
         [](Sav0& t) {
             // Only 16 bytes back the claimed size, so wrapping offsets by `sram_size` would not
             // keep them inside the storage.
             t.sram_enabled = 1;
             t.sram_size = 1ull << 63;
             t.sram.assign(16, 0x34);
         }},
        {"S 0 with SRAM enabled",
         [](Sav0& t) {
             t.sram_enabled = 1;
             t.sram_size = 32768;
         }},
        {"every chip on, all fields extreme",
         [](Sav0& t) {
             t.eeprom_enabled = t.flash_enabled = t.sram_enabled = 1;
             t.eeprom_size = ~0ull;
             t.eeprom_addr_bits = ~0u;
             t.eeprom_block_mask = ~0u;
             t.eeprom_read_addr = ~0u;
             t.eeprom_read_bit = ~0u;
             t.eeprom_reading = 0xFF;
             // The bit buffer already holds a full 81 entries, none of them a plain 0 or 1.
             t.bits.assign(81, 0xFF);
             t.flash_size = ~0ull;
             t.flash_banks = ~0u;
             t.flash_state = 0xFF;
             t.flash_bank = 0xFF;
             t.flash.assign(3, 0);
             t.sram_size = ~0ull;
             t.sram.assign(1, 0);
         }},
    };
}

// The table loaded into `save` through a fresh reader.
inline void load_table(gba::GbaSaveMemory& save, const Sav0& table) {
    // The bytes are kept in a named variable so that they outlive the reader made over them.
    std::vector<std::uint8_t> bytes = table.bytes();
    gba::SnapshotReader r = reader_over(bytes);
    save.load_state(r);
}

} // namespace halvane::test
