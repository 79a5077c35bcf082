// The barrel shifter: operand 2 of data processing and the offset of single
// transfers, by the rule in cpu_rules.h. Shift types are numbered as in
// ShifterOperand (RRX is 4), which are the rule's numbers.
#pragma once

#include "armv4t/cpu_rules.h"
#include "armv4t/decoded_insn.hpp"

#include <cstdint>

namespace armv4t {

static_assert(kShiftLsl == ARM_SHIFT_LSL && kShiftLsr == ARM_SHIFT_LSR &&
                  kShiftAsr == ARM_SHIFT_ASR && kShiftRor == ARM_SHIFT_ROR &&
                  kShiftRrx == ARM_SHIFT_RRX,
              "shift types of cpu_rules.h");

// Shifts `x` by `n`. An immediate amount keeps the encoding's convention
// (0 with LSR/ASR means 32); a register amount is its low 8 bits, and 0
// leaves value and carry alone.
constexpr ArmShift barrel_shift(std::uint8_t type, std::uint32_t x, std::uint32_t n,
                                std::uint32_t carry_in, bool by_register) {
    return arm_barrel_shift(type, x, n, carry_in, by_register ? 1u : 0u);
}

} // namespace armv4t
