// The "SAV0" savestate payload. Savestates come from slots, files and the
// network, so the payload is parsed into a staging record, checked against
// the size caps, and only then committed with every field brought into range.
#include "gba/save/save_memory.hpp"

#include <cstring>

namespace gba {

namespace {

// Reads a stored length and its vector. False (reader failed) when the length
// is over `cap`; the vector is then left alone.
bool get_vector(SnapshotReader& in, std::vector<std::uint8_t>& v, std::uint32_t cap,
                std::uint8_t fill) {
    bool length_missing = in.cur == nullptr || in.remaining() < 4;
    std::uint32_t length = get_u32(in);
    if (length_missing) {
        v.clear();
        return true;
    }
    if (length > cap) {
        in.ok = false;
        return false;
    }
    v.assign(length, fill);
    get_bytes(in, v.data(), length);
    return true;
}

} // namespace

void GbaSaveMemory::save_state(std::vector<std::uint8_t>& out) const {
    put_u8(out, eeprom_enabled);
    put_u8(out, dirty);
    put_u64(out, eeprom_size);
    put_u32(out, eeprom_addr_bits);
    put_u32(out, eeprom_block_mask);
    put_bytes(out, eeprom, sizeof eeprom);
    put_u32(out, static_cast<std::uint32_t>(eeprom_bits.size()));
    put_bytes(out, eeprom_bits.data(), eeprom_bits.size());
    put_u8(out, eeprom_reading);
    put_u32(out, eeprom_read_addr);
    put_u32(out, eeprom_bits_answered);
    put_u8(out, flash_enabled);
    put_u64(out, flash_size);
    put_u32(out, flash_banks);
    put_u8(out, flash_maker);
    put_u8(out, flash_device);
    put_u8(out, flash_state);
    put_u8(out, flash_id_mode);
    put_u8(out, flash_bank);
    put_u32(out, static_cast<std::uint32_t>(flash.size()));
    put_bytes(out, flash.data(), flash.size());
    put_u8(out, sram_enabled);
    put_u64(out, sram_size);
    put_u32(out, static_cast<std::uint32_t>(sram.size()));
    put_bytes(out, sram.data(), sram.size());
}

void GbaSaveMemory::load_state(SnapshotReader& in) {
    // Staging copy of everything the payload carries.
    struct Staged {
        std::uint8_t eeprom_enabled, dirty, eeprom_reading;
        std::uint64_t eeprom_size;
        std::uint32_t eeprom_addr_bits, eeprom_block_mask, eeprom_read_addr, eeprom_bits_answered;
        std::vector<std::uint8_t> eeprom, eeprom_bits;
        bool has_flash_and_sram;
        std::uint8_t flash_enabled, flash_maker, flash_device, flash_state, flash_id_mode,
            flash_bank;
        std::uint64_t flash_size;
        std::uint32_t flash_banks;
        std::vector<std::uint8_t> flash;
        std::uint8_t sram_enabled;
        std::uint64_t sram_size;
        std::vector<std::uint8_t> sram;
    } s{};

    s.eeprom_enabled = get_u8(in) != 0;
    s.dirty = get_u8(in) != 0;
    s.eeprom_size = get_u64(in);
    s.eeprom_addr_bits = get_u32(in);
    s.eeprom_block_mask = get_u32(in);
    s.eeprom.resize(kEepromStorage);
    get_bytes(in, s.eeprom.data(), kEepromStorage);
    if (!get_vector(in, s.eeprom_bits, kEepromMaxRequestBits, 0))
        return;
    s.eeprom_reading = get_u8(in) != 0;
    s.eeprom_read_addr = get_u32(in);
    s.eeprom_bits_answered = get_u32(in);

    // Payloads written before Flash and SRAM were saved end here.
    s.has_flash_and_sram = !(in.ok && in.cur == in.end);
    if (s.has_flash_and_sram) {
        s.flash_enabled = get_u8(in) != 0;
        s.flash_size = get_u64(in);
        s.flash_banks = get_u32(in);
        s.flash_maker = get_u8(in);
        s.flash_device = get_u8(in);
        s.flash_state = get_u8(in);
        s.flash_id_mode = get_u8(in) != 0;
        s.flash_bank = get_u8(in);
        if (!get_vector(in, s.flash, kFlashMaxSize, 0xFF))
            return;
        s.sram_enabled = get_u8(in) != 0;
        s.sram_size = get_u64(in);
        if (!get_vector(in, s.sram, kSramMaxSize, 0xFF))
            return;
    }

    // Commit, bringing every field into a range the accessors can rely on.
    eeprom_enabled = s.eeprom_enabled;
    dirty = s.dirty;
    eeprom_size =
        s.eeprom_size == 0 || s.eeprom_size > kEepromStorage ? kEepromStorage : s.eeprom_size;
    eeprom_addr_bits = eeprom_size <= 512 ? 6 : 14;
    eeprom_block_mask = s.eeprom_block_mask;
    std::memcpy(eeprom, s.eeprom.data(), kEepromStorage);
    eeprom_bits.swap(s.eeprom_bits);
    for (std::uint8_t& bit : eeprom_bits)
        bit &= 1;
    std::size_t held = eeprom_bits.size();
    std::size_t need = eeprom_addr_bits + (held >= 2 && eeprom_bits[1] == 0 ? 67 : 3);
    // A held request that can no longer complete would only grow.
    if (held >= 2 && (eeprom_bits[0] == 0 || held >= need))
        eeprom_bits.clear();
    eeprom_bits.reserve(kEepromMaxRequestBits);
    eeprom_reading = s.eeprom_reading;
    eeprom_read_addr = s.eeprom_read_addr;
    eeprom_bits_answered = s.eeprom_bits_answered;
    if (eeprom_bits_answered > 67) {
        eeprom_reading = 0;
        eeprom_bits_answered = 0;
    }
    if (!s.has_flash_and_sram)
        return;

    flash_enabled = s.flash_enabled;
    flash.swap(s.flash);
    flash_size = flash.size();
    flash_banks = flash.size() > 0x10000 ? 2 : 1;
    flash_maker = s.flash_maker;
    flash_device = s.flash_device;
    flash_state = s.flash_state > 7 ? 0 : s.flash_state;
    flash_id_mode = s.flash_id_mode;
    flash_bank = static_cast<std::uint8_t>(s.flash_bank & (flash_banks - 1));
    sram_enabled = s.sram_enabled;
    sram.swap(s.sram);
    sram_size = sram.size();
}

} // namespace gba
