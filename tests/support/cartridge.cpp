/*
 * Fits a test bus with the save chip and clock for its ROM, then copies battery images into and
 * out of that chip. Both image functions test the chip flags in the same order, SRAM, flash, then
 * EEPROM, and use the first one set.
 */
#include "support/cartridge.hpp"

#include "gba/rom_header.hpp"

namespace halvane::test {

gba::SaveType setup_cartridge(gba::GbaBus& bus) {
    const gba::SaveType type =
        gba::detect_save_type_checked(bus.rom, bus.rom_size, nullptr, nullptr);
    switch (type) {
    case gba::kSaveSram:
        bus.save.configure_sram(32768);
        break;
    case gba::kSaveFlash64:
        bus.save.configure_flash(65536);
        break;
    case gba::kSaveFlash128:
        bus.save.configure_flash(131072);
        break;
    case gba::kSaveEeprom:
        bus.save.configure_eeprom(8192);
        break;
    // Any other type configures no chip here; the clock setup below still runs.
    default:
        break;
    }
    bus.rtc.detect(bus.rom, bus.rom_size);
    // Attached whatever detect found, so this step has no condition.
    bus.gpio.attach(&bus.rtc);
    return type;
}

bool load_save_image(gba::GbaBus& bus, const std::vector<std::uint8_t>& image) {
    gba::GbaSaveMemory& s = bus.save;
    if (s.sram_enabled)
        return s.load_sram(image.data(), image.size());
    if (s.flash_enabled)
        return s.load_flash(image.data(), image.size());
    if (s.eeprom_enabled)
        return s.load_eeprom(image.data(), image.size());
    return false;
}

std::vector<std::uint8_t> export_save_image(const gba::GbaBus& bus) {
    const gba::GbaSaveMemory& s = bus.save;
    if (s.sram_enabled)
        return s.export_sram();
    if (s.flash_enabled)
        return s.export_flash();
    if (s.eeprom_enabled)
        return s.export_eeprom();
    return {};
}

} // namespace halvane::test
