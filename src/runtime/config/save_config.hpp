// The save chip of the run and its size, chosen once at start-up from the ROM's
// signature, the per-game file's [save] section and HALVANE_SAVE_TYPE (the
// strongest last).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gba/save_type.hpp"

namespace halvane {

enum SaveSource : std::uint32_t {
    kSaveSourceRomSignature = 0,
    kSaveSourceGameConfig = 1,
    kSaveSourceEnvironment = 2,
};

struct SaveConfig {
    gba::SaveType save_type = gba::kSaveUnknown;
    std::uint64_t save_size = 0;
    SaveSource source = kSaveSourceRomSignature;
};

// "sram", "flash512", "flash1m" or "eeprom", in any case; false leaves `type` alone.
bool parse_save_type(std::string_view text, gba::SaveType& type);
// The chip's default size in bytes; 0 for "unknown" and any other value.
std::uint64_t default_save_size(gba::SaveType type);
bool save_size_valid(gba::SaveType type, std::uint64_t size);
// "rom-signature", "game-config", "environment" or "unknown".
const char* save_source_name(SaveSource source);

// `env_type` is the text of HALVANE_SAVE_TYPE, null when unset. A size of 0
// from the file means the chosen type's default. False with a message in
// `error` (when given) when the choice is unknown or the size does not fit.
bool resolve_save_config(gba::SaveType detected, gba::SaveType config_type,
                         std::uint8_t config_type_set, std::uint64_t config_size,
                         const char* env_type, SaveConfig* out, std::string* error);

} // namespace halvane
