// Test helpers for decoded instructions: a short text form of a record
// ("bx rm=14 exchange is_branch"), the record such a text describes, and the
// invariants every decoded record keeps.
#pragma once

#include "armv4t/decoded_insn.hpp"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace armv4t::test {

// The record a decoder starts from: pc, thumb, raw and cond set (ARM: bits
// 31-28; Thumb: always), everything else 0.
DecodedInsn base_record(std::uint32_t raw, std::uint32_t pc, bool thumb);

// base_record plus the fields named in `fields`: an optional kind name first,
// then "name" (= 1) or "name=value" items, e.g. "ldm block.rn=13 block.load".
// Throws std::invalid_argument on an unknown name.
DecodedInsn expected_record(std::uint32_t raw, std::uint32_t pc, bool thumb,
                            std::string_view fields);

// Every field of `d` that is not 0, in record order, as "name=value".
std::string describe(const DecodedInsn& d);

// "" when `d` keeps the record invariants, else what it breaks.
std::string invariant_violations(const DecodedInsn& d);

} // namespace armv4t::test

namespace armv4t {
// Lets gtest print records as their short text form.
void PrintTo(const DecodedInsn& d, std::ostream* os);
} // namespace armv4t
