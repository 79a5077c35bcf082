// Turns a raw GBA program image into a cartridge image with a valid header:
// entry branch, a non-blank logo area, fixed byte, complement, and optional
// marker strings (save type or cartridge device) placed where a scan finds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvane::romfix {

inline constexpr std::size_t kHeaderSize = 0xC0;
inline constexpr std::size_t kMarkerTailGap = 16;

struct FixOptions {
    std::string title;             // up to 12 bytes, NUL padded
    std::string game_code = "HTST"; // 4 bytes
    std::string maker_code = "HV";  // 2 bytes
    std::vector<std::string> markers;
};

// Header complement over bytes 0xA0..0xBC of `image` (which must hold 0xBD bytes).
std::uint8_t header_complement(const std::uint8_t* image);

// Fixes `image` in place. Returns false with `error` set when the options cannot
// be represented (over-long title or codes, a marker with a NUL).
bool fix_rom_image(std::vector<std::uint8_t>& image, const FixOptions& options,
                   std::string* error);

} // namespace halvane::romfix
