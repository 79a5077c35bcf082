// Builds "SAV0" payloads field by field, with stored lengths that may differ
// from the data that follows, so tests can hand the loader hostile tables.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "gba/save/save_memory.hpp"

namespace halvane::test {

// Writes the fields of a "SAV0" payload in the order bytes() lists them, little-endian and without
// padding, and wraps the result for a loader. Tests change fields first, then call bytes() and
// hand the vector to reader_over(); state_of() gives the payload a real save memory writes, for
// comparison. The two request builders produce the bit streams that a guest shifts into the
// EEPROM. Nothing here checks a value, so contradictory sizes and lengths go out as they were set.
struct Sav0 {
    std::uint8_t eeprom_enabled = 0;
    std::uint8_t dirty = 0;
    std::uint64_t eeprom_size = 8192;
    std::uint32_t eeprom_addr_bits = 14;
    std::uint32_t eeprom_block_mask = 1023;
    // Written without a length of its own, so it must stay 8192 bytes: another size moves every
    // later field away from its offset.
    std::vector<std::uint8_t> eeprom = std::vector<std::uint8_t>(8192, 0xFF);
    // A value set here changes just the four stored length bytes; the data written after them
    // still comes from `bits`.
    std::optional<std::uint32_t> bits_length; // stored L; default: bits.size()
    std::vector<std::uint8_t> bits;
    std::uint8_t eeprom_reading = 0;
    std::uint32_t eeprom_read_addr = 0;
    std::uint32_t eeprom_read_bit = 0;
    std::uint8_t flash_enabled = 0;
    std::uint64_t flash_size = 0;
    std::uint32_t flash_banks = 1;
    std::uint8_t flash_maker = 0xC2;
    std::uint8_t flash_device = 0x09;
    std::uint8_t flash_state = 0;
    std::uint8_t flash_id_mode = 0;
    std::uint8_t flash_bank = 0;
    std::optional<std::uint32_t> flash_length; // stored F
    std::vector<std::uint8_t> flash;
    std::uint8_t sram_enabled = 0;
    std::uint64_t sram_size = 0;
    std::optional<std::uint32_t> sram_length; // stored S
    std::vector<std::uint8_t> sram;

    // Position just past `eeprom_read_bit` (where payloads without Flash and SRAM end).
    std::size_t eeprom_part_end() const { return 8214 + bits.size() + 9; }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out;
        // Lowest byte first: le(0x1234, 2) appends 0x34, then 0x12.
        auto le = [&out](std::uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        auto raw = [&out](const std::vector<std::uint8_t>& v) {
            out.insert(out.end(), v.begin(), v.end());
        };
        le(eeprom_enabled, 1);
        le(dirty, 1);
        le(eeprom_size, 8);
        le(eeprom_addr_bits, 4);
        le(eeprom_block_mask, 4);
        raw(eeprom);
        le(bits_length.value_or(static_cast<std::uint32_t>(bits.size())), 4);
        raw(bits);
        le(eeprom_reading, 1);
        le(eeprom_read_addr, 4);
        le(eeprom_read_bit, 4);
        le(flash_enabled, 1);
        le(flash_size, 8);
        le(flash_banks, 4);
        le(flash_maker, 1);
        le(flash_device, 1);
        le(flash_state, 1);
        le(flash_id_mode, 1);
        le(flash_bank, 1);
        le(flash_length.value_or(static_cast<std::uint32_t>(flash.size())), 4);
        raw(flash);
        le(sram_enabled, 1);
        le(sram_size, 8);
        le(sram_length.value_or(static_cast<std::uint32_t>(sram.size())), 4);
        raw(sram);
        return out;
    }
};

// The reader only points into `bytes`, so the vector must outlive it and must not be resized while
// it is in use.
inline gba::SnapshotReader reader_over(const std::vector<std::uint8_t>& bytes) {
    gba::SnapshotReader r;
    r.cur = bytes.data();
    r.end = bytes.data() + bytes.size();
    r.ok = true;
    return r;
}

inline std::vector<std::uint8_t> state_of(const gba::GbaSaveMemory& save) {
    std::vector<std::uint8_t> out;
    save.save_state(out);
    return out;
}

// EEPROM request bits: two command bits, the block address (most significant
// first), for writes 64 data bits, and the stop bit.
inline std::vector<int> eeprom_read_request(unsigned addr_bits, unsigned block) {
    std::vector<int> bits{1, 1};
    // Testing before the decrement ends the unsigned countdown at 0 without wrapping. Address bits
    // above the width are dropped: with 6 bits, block 3 gives 0,0,0,0,1,1 and block 0x3FFF gives
    // six ones.
    for (unsigned i = addr_bits; i-- > 0;)
        bits.push_back((block >> i) & 1);
    bits.push_back(0);
    return bits;
}

inline std::vector<int> eeprom_write_request(unsigned addr_bits, unsigned block,
                                             const std::uint8_t (&data)[8]) {
    // A whole write request is 2 + 6 + 64 + 1 = 73 bits with a 6-bit address and 81 with a 14-bit
    // one.
    std::vector<int> bits{1, 0};
    for (unsigned i = addr_bits; i-- > 0;)
        bits.push_back((block >> i) & 1);
    for (std::uint8_t byte : data)
        for (int b = 7; b >= 0; --b)
            bits.push_back((byte >> b) & 1);
    bits.push_back(0);
    return bits;
}

} // namespace halvane::test
