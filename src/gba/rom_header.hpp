// The cartridge header check run before the machine is built, and the scan for
// the save library's marker text that names the cartridge's save chip.
#pragma once

#include "gba/save_type.hpp"

#include <cstdint>
#include <string>

namespace gba {

struct RomHeaderInfo {
    std::uint32_t entry_word = 0;
    std::uint32_t entry_target = 0; // 0 unless entry_is_branch
    bool entry_is_branch = false;   // unconditional ARM B or BL
    std::string title;              // trailing NULs and spaces dropped
    std::string game_code;          // raw bytes, NULs included
    std::string maker_code;         // raw bytes, NULs included
    std::uint8_t fixed_byte = 0;
    std::uint8_t unit_code = 0;
    std::uint8_t version = 0;
    std::uint8_t complement = 0;
    std::uint8_t computed_complement = 0;
    bool complement_ok = false;
    bool logo_ok = false;
    SaveType save_type = kSaveUnknown;
    std::uint32_t save_marker_offset = 0;
    std::string save_marker;
    bool ok = false;   // the entry branch, fixed byte and unit code passed
    std::string error; // why not; empty when ok
};

// The first marker found at a 4-byte aligned offset that is not within the
// image's last 16 bytes; 0 when none. Outputs are written only on a hit and
// may be null.
SaveType detect_save_type(const std::uint8_t* image, std::uint64_t size,
                          std::uint32_t* marker_offset, std::string* marker);
// As detect_save_type, but 0 for a null image or fewer than 16 bytes.
SaveType detect_save_type_checked(const std::uint8_t* image, std::uint64_t size,
                                  std::uint32_t* marker_offset, std::string* marker);

// Never fails: the verdict is in `ok` and `error`.
RomHeaderInfo parse_rom_header(const std::uint8_t* image, std::uint64_t size);

} // namespace gba
