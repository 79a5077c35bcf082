// Serial EEPROM: requests arrive one bit per halfword write, answers leave one
// bit per halfword read (normally both by DMA).
#include "gba/save/save_memory.hpp"

namespace gba {

namespace {

constexpr std::uint32_t kReadAnswerBits = 68; // 4 dummy zeros, then 64 data bits

} // namespace

void GbaSaveMemory::eeprom_clear_request() {
    eeprom_bits.clear();
    eeprom_reading = 0;
    eeprom_bits_answered = 0;
}

// The address follows the two command bits, highest bit first: 000101 is block 5, which callers
// turn into byte 40. The mask drops address bits beyond the block range.
std::uint32_t GbaSaveMemory::eeprom_block_address() const {
    std::uint32_t block = 0;
    for (std::uint32_t i = 0; i < eeprom_addr_bits && 2 + i < eeprom_bits.size(); ++i)
        block = (block << 1) | (eeprom_bits[2 + i] & 1u);
    return block & eeprom_block_mask;
}

void GbaSaveMemory::eeprom_begin_read() {
    // The address must be taken before the request bits are cleared, as it is read out of them.
    std::uint32_t block = eeprom_block_address();
    eeprom_bits.clear();
    eeprom_read_addr = block * 8;
    eeprom_reading = 1;
    eeprom_bits_answered = 0;
}

void GbaSaveMemory::eeprom_commit_write() {
    std::uint64_t base = std::uint64_t{eeprom_block_address()} * 8;
    std::uint64_t data_bit = 2 + std::uint64_t{eeprom_addr_bits};
    for (std::uint64_t i = 0; i < 8; ++i) {
        std::uint8_t byte = 0;
        for (std::uint64_t b = 0; b < 8; ++b) {
            std::uint64_t at = data_bit + i * 8 + b;
            byte = static_cast<std::uint8_t>((byte << 1) |
                                             (at < eeprom_bits.size() ? eeprom_bits[at] & 1 : 0));
        }
        std::uint64_t index = base + i;
        // Bytes out of range are dropped, and unchanged ones are skipped so that dirty is set only
        // by a real change.
        if (index >= eeprom_size || index >= kEepromStorage || eeprom[index] == byte)
            continue;
        eeprom[index] = byte;
        dirty = 1;
    }
    eeprom_clear_request();
}

void GbaSaveMemory::eeprom_write_bit(std::uint16_t value) {
    if (!eeprom_enabled)
        return;
    eeprom_bits.push_back(static_cast<std::uint8_t>(value & 1));
    std::size_t held = eeprom_bits.size();
    if (held < 2)
        return;
    // A request must open with a 1; otherwise both held bits are discarded and collection starts
    // afresh.
    if (eeprom_bits[0] == 0) {
        eeprom_clear_request();
        return;
    }
    std::size_t n = eeprom_addr_bits;
    // The second bit selects read (1) or write (0). A read is two command bits, the address and a
    // closing bit, 9 in all for 6 address bits. A write has 64 data bits more, 73 in all. The
    // closing bit's value is not checked.
    if (eeprom_bits[1] == 1) {
        if (held == n + 3)
            eeprom_begin_read();
    } else if (held == n + 67) {
        eeprom_commit_write();
    }
}

// With no read under way the answer is 1, which software polling after a write takes as ready.
std::uint16_t GbaSaveMemory::eeprom_read_bit() {
    if (!eeprom_enabled || !eeprom_reading)
        return 1;
    std::uint32_t k = eeprom_bits_answered;
    std::uint16_t answer = 0;
    if (k >= 4) {
        // Data leaves highest bit first: k 13 is data bit 9, which is bit 6 of the block's second
        // byte.
        std::uint32_t bit = k - 4;
        std::uint64_t index = std::uint64_t{eeprom_read_addr} + bit / 8;
        if (index < eeprom_size && index < kEepromStorage)
            answer = (eeprom[index] >> (7 - bit % 8)) & 1;
    }
    // After the 68th answer the read ends, and further reads give 1 again.
    if (++k >= kReadAnswerBits) {
        eeprom_reading = 0;
        k = 0;
    }
    eeprom_bits_answered = k;
    return answer;
}

} // namespace gba
