// Power-on state, chip selection and the battery-save images.
#include "gba/save/save_memory.hpp"

#include <algorithm>
#include <cstring>

namespace gba {

namespace {

// Fills `chip` with erased bytes and copies the image to its start; the caller
// has checked that the image fits.
void fill_image(std::uint8_t* chip, std::uint64_t chip_size, const std::uint8_t* data,
                std::uint64_t size) {
    // Erasing first leaves 0xFF in the tail that a short image does not reach.
    std::memset(chip, 0xFF, chip_size);
    // An empty image may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0)
        std::memcpy(chip, data, size);
}

// A null pointer passes only with size 0, and such an image loads as a fully erased chip.
bool image_fits(bool enabled, const std::uint8_t* data, std::uint64_t size,
                std::uint64_t chip_size) {
    return enabled && (data != nullptr || size == 0) && size <= chip_size;
}

} // namespace

// Starts with all three chips off, so reads of SRAM and Flash answer 0xFF until a configure call.
// Reserving the longest request up front lets the bit buffer grow to that length without
// reallocating.
GbaSaveMemory::GbaSaveMemory()
    : sram_enabled(0), sram_size(0), eeprom_enabled(0), dirty(0), eeprom_size(0),
      eeprom_addr_bits(0), eeprom_block_mask(0), eeprom_reading(0), eeprom_read_addr(0),
      eeprom_bits_answered(0), flash_enabled(0), flash_size(0), flash_banks(1), flash_maker(0xC2),
      flash_device(0x09), flash_state(0), flash_id_mode(0), flash_bank(0) {
    std::memset(eeprom, 0xFF, sizeof eeprom);
    eeprom_bits.reserve(kEepromMaxRequestBits);
}

void GbaSaveMemory::configure_sram(std::uint64_t size) {
    sram_enabled = 1;
    // Any size other than 65536, smaller ones included, becomes 32768.
    sram_size = size == kSramMaxSize ? kSramMaxSize : 32768;
    sram.assign(sram_size, 0xFF);
    dirty = 0;
}

void GbaSaveMemory::configure_eeprom(std::uint64_t size) {
    if (size == 0 || size > kEepromStorage)
        size = kEepromStorage;
    eeprom_enabled = 1;
    eeprom_size = size;
    // A 512-byte chip has 64 blocks of 8 bytes, which 6 address bits cover. A larger chip takes 14
    // bits, but at 8192 bytes the mask is 0x3FF, for 1024 blocks.
    eeprom_addr_bits = size <= 512 ? 6 : 14;
    // Below one block this wraps to an all-ones mask; the index checks keep it in bounds.
    eeprom_block_mask = static_cast<std::uint32_t>(size / 8) - 1;
    std::memset(eeprom, 0xFF, sizeof eeprom);
    eeprom_clear_request();
}

void GbaSaveMemory::configure_flash(std::uint64_t size) {
    flash_enabled = 1;
    // Only an exact 65536 selects the one-bank chip; any other size, zero included, gets 128 KiB
    // in two banks and the other device ID.
    if (size == 65536) {
        flash_size = 65536;
        flash_banks = 1;
        flash_device = 0x1C;
    } else {
        flash_size = kFlashMaxSize;
        flash_banks = 2;
        flash_device = 0x09;
    }
    flash_maker = 0xC2;
    flash.assign(flash_size, 0xFF);
    // Zero is kIdle in flash.cpp, whose enum is not visible here.
    flash_state = 0;
    flash_id_mode = 0;
    flash_bank = 0;
    dirty = 0;
}

bool GbaSaveMemory::load_sram(const std::uint8_t* data, std::uint64_t size) {
    if (!image_fits(sram_enabled, data, size, sram.size()))
        return false;
    fill_image(sram.data(), sram.size(), data, size);
    dirty = 0;
    return true;
}

bool GbaSaveMemory::load_eeprom(const std::uint8_t* data, std::uint64_t size) {
    // The limit is the configured size, not the storage: a 512-byte chip refuses an 8192-byte
    // image although the array could hold it.
    if (!image_fits(eeprom_enabled, data, size,
                    std::min<std::uint64_t>(eeprom_size, kEepromStorage)))
        return false;
    // The whole array is refilled, so bytes past the configured size become 0xFF as well.
    fill_image(eeprom, sizeof eeprom, data, size);
    eeprom_clear_request();
    dirty = 0;
    return true;
}

bool GbaSaveMemory::load_flash(const std::uint8_t* data, std::uint64_t size) {
    if (!image_fits(flash_enabled, data, size, flash.size()))
        return false;
    fill_image(flash.data(), flash.size(), data, size);
    // A new image also drops a half-entered command, leaves ID mode and returns to bank 0, so
    // reads start from the image's first byte.
    flash_state = 0;
    flash_id_mode = 0;
    flash_bank = 0;
    dirty = 0;
    return true;
}

std::vector<std::uint8_t> GbaSaveMemory::export_sram() const {
    return sram_enabled ? sram : std::vector<std::uint8_t>();
}

std::vector<std::uint8_t> GbaSaveMemory::export_eeprom() const {
    if (!eeprom_enabled)
        return {};
    // Exports just the configured part of the array, 512 bytes for a 512-byte chip, so the result
    // passes the size check in load_eeprom.
    return std::vector<std::uint8_t>(eeprom,
                                     eeprom + std::min<std::uint64_t>(eeprom_size, kEepromStorage));
}

std::vector<std::uint8_t> GbaSaveMemory::export_flash() const {
    return flash_enabled ? flash : std::vector<std::uint8_t>();
}

} // namespace gba
