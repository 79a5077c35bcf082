// What a self-checking program's published picture says: the whole screen
// green for a pass, a red band above the failed case's number otherwise.
#pragma once

#include "gba/ppu/ppu.hpp"

#include <cstdint>
#include <string>

namespace halvane::test {

// The published 240x160 picture: "" when it is the pass picture (every
// pixel one green colour), else what is wrong with it.
std::string picture_is_pass(const gba::GbaPpu& ppu);
// "" when the picture is the failure picture of `case_number` (a red band
// above 16 stripes, white for a one, most significant bit first), else
// what it shows instead.
std::string picture_shows_failed_case(const gba::GbaPpu& ppu, std::uint32_t case_number);

} // namespace halvane::test
