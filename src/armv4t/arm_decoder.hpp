// ARM (32-bit) instruction decoder. Pure: reads only its arguments, keeps no
// state, allocates nothing, never fails; encodings outside ARMv4T come back
// with `undefined` set. `pc` is stored as given and is the base of branch
// targets (pc + 8).
#pragma once

#include "armv4t/decoded_insn.hpp"

#include <cstdint>

namespace armv4t {

DecodedInsn decode_arm(std::uint32_t word, std::uint32_t pc) noexcept;

// Per-format decoders: each assumes the word belongs to its format (decode_arm
// has chosen it) and returns a complete record.
DecodedInsn decode_branch_exchange(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_branch(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_swi(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_block_transfer(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_single_transfer(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_multiply(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_multiply_long(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_swap(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_halfword_transfer(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_psr_transfer(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_data_processing(std::uint32_t word, std::uint32_t pc) noexcept;
DecodedInsn decode_undefined(std::uint32_t word, std::uint32_t pc) noexcept;

// The second operand of a data-processing word (immediate or shifted register).
ShifterOperand decode_operand2(std::uint32_t word) noexcept;

} // namespace armv4t
