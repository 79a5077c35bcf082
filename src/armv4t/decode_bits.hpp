// Bit-field helpers shared by the ARM and Thumb decoders (internal).
#pragma once

#include "armv4t/decoded_insn.hpp"

#include <cstdint>

namespace armv4t::decode_detail {

// Bits hi..lo of `code`, shifted down.
constexpr std::uint32_t bits(std::uint32_t code, int hi, int lo) {
    return (code >> lo) & ((1u << (hi - lo + 1)) - 1u);
}

constexpr std::uint8_t bit(std::uint32_t code, int n) {
    return static_cast<std::uint8_t>((code >> n) & 1u);
}

// Data processing, a word or byte load, or a load-multiple writing R15.
constexpr void mark_pc_write(DecodedInsn& d) {
    d.is_branch = 1;
    d.indirect = 1;
    d.writes_pc = 1;
}

} // namespace armv4t::decode_detail
