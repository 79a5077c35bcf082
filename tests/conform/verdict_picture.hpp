// What a self-checking program's published picture says: the whole screen
// green for a pass, a red band above the failed case's number otherwise.
// Read from the picture chip or from a dumped 240x160 RGB picture.
#pragma once

#include "gba/ppu/ppu.hpp"

#include <cstdint>
#include <string>

namespace halvane::test {

// An RGB picture, 3 bytes a pixel, rows top to bottom.
struct RgbPicture {
    const std::uint8_t* rgb;
    std::uint32_t width, height;
};

// "" when it is the pass picture (every pixel one green colour), else what
// is wrong with it.
std::string picture_is_pass(const RgbPicture& picture);
std::string picture_is_pass(const gba::GbaPpu& ppu);
// "" when the picture is the failure picture of `case_number` (a red band
// above 16 stripes, white for a one, most significant bit first), else
// what it shows instead.
std::string picture_shows_failed_case(const RgbPicture& picture, std::uint32_t case_number);
std::string picture_shows_failed_case(const gba::GbaPpu& ppu, std::uint32_t case_number);
// In a few words what a verdict picture shows: "pass", "failed case 0x...",
// or why it is neither.
std::string verdict_shown(const RgbPicture& picture);

} // namespace halvane::test
