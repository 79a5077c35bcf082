// Thumb (16-bit) instruction decoder. Every instruction comes out in the shape
// of its ARM equivalent (same kinds, same operand fields); the two halves of a
// BL are two separate instructions. Pure, stateless, never fails: only bits
// 15-0 of `halfword` are read, and branch targets are based on pc + 4.
#pragma once

#include "armv4t/decoded_insn.hpp"

#include <cstdint>

namespace armv4t {

DecodedInsn decode_thumb(std::uint32_t halfword, std::uint32_t pc) noexcept;

// Per-format decoders, formats numbered as in the architecture's Thumb summary;
// each assumes the halfword belongs to its format.
// 1 move shifted register
DecodedInsn decode_thumb_shift(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 2 add/subtract
DecodedInsn decode_thumb_add_sub(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 3 move/compare/add/subtract immediate
DecodedInsn decode_thumb_imm8(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 4 ALU operations
DecodedInsn decode_thumb_alu(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 5 hi-register operations, BX
DecodedInsn decode_thumb_hi_reg(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 6 PC-relative load
DecodedInsn decode_thumb_pc_load(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 7 load/store, register offset
DecodedInsn decode_thumb_load_store_reg(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 8 sign-extended byte/halfword
DecodedInsn decode_thumb_load_store_sign(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 9 load/store, immediate offset
DecodedInsn decode_thumb_load_store_imm(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 10 load/store halfword
DecodedInsn decode_thumb_load_store_half(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 11 SP-relative load/store
DecodedInsn decode_thumb_sp_load_store(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 12 load address
DecodedInsn decode_thumb_load_address(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 13 add offset to SP
DecodedInsn decode_thumb_sp_adjust(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 14 push/pop
DecodedInsn decode_thumb_push_pop(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 15 multiple load/store
DecodedInsn decode_thumb_multiple(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 16 conditional branch (condition 15 is handed to decode_thumb_swi)
DecodedInsn decode_thumb_cond_branch(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 17 software interrupt
DecodedInsn decode_thumb_swi(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 18 unconditional branch
DecodedInsn decode_thumb_branch(std::uint32_t halfword, std::uint32_t pc) noexcept;
// 19 either half of BL
DecodedInsn decode_thumb_long_branch(std::uint32_t halfword, std::uint32_t pc) noexcept;
// undefined encodings
DecodedInsn decode_thumb_undefined(std::uint32_t halfword, std::uint32_t pc) noexcept;

} // namespace armv4t
