/*
 * Maps each named SaveType to a fixed string literal and falls through to "?" for any other
 * number.
 */
#include "gba/save_type.hpp"

namespace gba {

const char* save_type_name(SaveType type) {
    switch (type) {
    case kSaveUnknown:
        return "unknown";
    case kSaveSram:
        return "SRAM";
    case kSaveFlash64:
        return "Flash 64KB (512 Kbit)";
    case kSaveFlash128:
        return "Flash 128KB (1 Mbit)";
    case kSaveEeprom:
        return "EEPROM";
    }
    return "?";
}

} // namespace gba
