// Where two savestates first differ: the section and the field inside it,
// named as the component writes them, with both values. For comparing the
// whole machine two runs leave; the container's layout is the writers' own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvane::test {

// "" when the bytes are equal; else e.g. "IO_0 timer_counter[1]: 0x12 / 0x13"
// (`a`'s value first). A field the table does not name shows as its byte
// offset in the section.
std::string first_state_difference(const std::vector<std::uint8_t>& a,
                                   const std::vector<std::uint8_t>& b);

} // namespace halvane::test
