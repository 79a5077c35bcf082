// Small text builders shared by the C emitter: literals, per-instruction
// temporary names, register reads with R15 folded to the pipeline value, the
// cycle expression of an instruction with its own fetch wait term, and the
// refill and game-pak prefetch lines added to an instruction's cycle count.
// Pure functions; every result is a fresh string.
#pragma once

#include "armv4t/decoded_insn.hpp"

#include <cstdint>
#include <string>

namespace armv4t {

// "0x%08Xu".
std::string hex_literal(std::uint32_t value);
// "_%08X" of pc: the suffix of every temporary of the instruction at pc.
std::string temp_stem(std::uint32_t pc);
// "_cyc" + stem.
std::string cycle_temp_name(std::uint32_t pc);
// R15 reads as the literal pc + 8 (ARM) or pc + 4 (Thumb), unaligned.
std::string reg_expr(std::uint8_t reg, std::uint32_t pc, bool thumb);
// The name of a ShiftType in cpu_rules.h ("ARM_SHIFT_LSL"...); RRX's above RRX.
const char* shift_rule_name(std::uint8_t shift);
// Wait cycles of one instruction fetch at address.
std::string fetch_wait_term(std::uint32_t address, bool halfword_fetch, bool sequential);
// base plus the fetch wait term of pc, folded when the term is a number.
std::string cycle_expr(std::uint32_t base, std::uint32_t pc, bool thumb, bool sequential);
// indent CYC " += runtime_refill_cycles(" target ", " state ");\n"
std::string refill_line(std::uint32_t pc, const std::string& target, const std::string& state,
                        const char* indent);
// The prefetch correction line for game-pak code, else "".
std::string prefetch_line(const DecodedInsn& insn, const std::string& cycles,
                          const std::string& address, const char* indent);

} // namespace armv4t
