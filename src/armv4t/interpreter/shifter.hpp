// The barrel shifter: operand 2 of data processing and the offset of single
// transfers. Shift types are numbered as in ShifterOperand (RRX is 4).
#pragma once

#include "armv4t/decoded_insn.hpp"

#include <cstdint>

namespace armv4t {

struct ShiftOut {
    std::uint32_t value;
    std::uint32_t carry; // 0 or 1
};

// Shifts `x` by `n`. An immediate amount keeps the encoding's convention
// (0 with LSR/ASR means 32); a register amount is its low 8 bits, and 0
// leaves value and carry alone.
constexpr ShiftOut barrel_shift(std::uint8_t type, std::uint32_t x, std::uint32_t n,
                                std::uint32_t carry_in, bool by_register) {
    if (type == kShiftRrx)
        return {(carry_in << 31) | (x >> 1), x & 1u};
    if (!by_register && n == 0 && (type == kShiftLsr || type == kShiftAsr))
        n = 32;
    if (n == 0)
        return {x, carry_in};
    switch (type) {
    case kShiftLsl:
        if (n < 32)
            return {x << n, (x >> (32 - n)) & 1u};
        return {0, n == 32 ? (x & 1u) : 0u};
    case kShiftLsr:
        if (n < 32)
            return {x >> n, (x >> (n - 1)) & 1u};
        return {0, n == 32 ? (x >> 31) : 0u};
    case kShiftAsr:
        if (n < 32)
            return {static_cast<std::uint32_t>(static_cast<std::int32_t>(x) >> n),
                    (x >> (n - 1)) & 1u};
        return {(x >> 31) ? 0xFFFFFFFFu : 0u, x >> 31};
    default: { // ROR
        std::uint32_t k = n & 31u;
        std::uint32_t v = k == 0 ? x : (x >> k) | (x << (32 - k));
        return {v, v >> 31};
    }
    }
}

} // namespace armv4t
