// Thumb (16-bit) instruction decoder. Every instruction comes out in the shape
// of its ARM equivalent (same kinds, same operand fields); the two halves of a
// BL are two separate instructions. Pure, stateless, never fails: only bits
// 15-0 of `halfword` are read, and branch targets are based on pc + 4.
#pragma once

#include "armv4t/decoded_insn.hpp"

#include <cstdint>

namespace armv4t {

DecodedInsn decode_thumb(std::uint32_t halfword, std::uint32_t pc) noexcept;

// Per-format decoders (formats numbered as in the architecture's Thumb
// summary); each assumes the halfword belongs to its format.
DecodedInsn decode_thumb_shift(std::uint32_t halfword, std::uint32_t pc) noexcept;          // 1
DecodedInsn decode_thumb_add_sub(std::uint32_t halfword, std::uint32_t pc) noexcept;        // 2
DecodedInsn decode_thumb_imm8(std::uint32_t halfword, std::uint32_t pc) noexcept;           // 3
DecodedInsn decode_thumb_alu(std::uint32_t halfword, std::uint32_t pc) noexcept;            // 4
DecodedInsn decode_thumb_hi_reg(std::uint32_t halfword, std::uint32_t pc) noexcept;         // 5
DecodedInsn decode_thumb_pc_load(std::uint32_t halfword, std::uint32_t pc) noexcept;        // 6
DecodedInsn decode_thumb_load_store_reg(std::uint32_t halfword, std::uint32_t pc) noexcept; // 7
DecodedInsn decode_thumb_load_store_sign(std::uint32_t halfword,
                                         std::uint32_t pc) noexcept;                        // 8
DecodedInsn decode_thumb_load_store_imm(std::uint32_t halfword, std::uint32_t pc) noexcept; // 9
DecodedInsn decode_thumb_load_store_half(std::uint32_t halfword,
                                         std::uint32_t pc) noexcept;                       // 10
DecodedInsn decode_thumb_sp_load_store(std::uint32_t halfword, std::uint32_t pc) noexcept; // 11
DecodedInsn decode_thumb_load_address(std::uint32_t halfword, std::uint32_t pc) noexcept;  // 12
DecodedInsn decode_thumb_sp_adjust(std::uint32_t halfword, std::uint32_t pc) noexcept;     // 13
DecodedInsn decode_thumb_push_pop(std::uint32_t halfword, std::uint32_t pc) noexcept;      // 14
DecodedInsn decode_thumb_multiple(std::uint32_t halfword, std::uint32_t pc) noexcept;      // 15
// 16; condition 15 is handed to decode_thumb_swi.
DecodedInsn decode_thumb_cond_branch(std::uint32_t halfword, std::uint32_t pc) noexcept;
DecodedInsn decode_thumb_swi(std::uint32_t halfword, std::uint32_t pc) noexcept;         // 17
DecodedInsn decode_thumb_branch(std::uint32_t halfword, std::uint32_t pc) noexcept;      // 18
DecodedInsn decode_thumb_long_branch(std::uint32_t halfword, std::uint32_t pc) noexcept; // 19
DecodedInsn decode_thumb_undefined(std::uint32_t halfword, std::uint32_t pc) noexcept;

} // namespace armv4t
