// The kinds of cartridge save chip.
#pragma once

#include <cstdint>

namespace gba {

enum SaveType : std::uint32_t {
    kSaveUnknown = 0,
    kSaveSram = 1,
    kSaveFlash64 = 2,
    kSaveFlash128 = 3,
    kSaveEeprom = 4,
};

// "unknown", "SRAM", "Flash 64KB (512 Kbit)", "Flash 128KB (1 Mbit)", "EEPROM", "?".
const char* save_type_name(SaveType type);

} // namespace gba
