// Lowering of one guest instruction to C lines of the translated form:
// prologue (R15, yield check, trace), cycle temporary, condition block, the
// body chosen by op kind, epilogue (next R15, tick). The body lowerings write
// to a stream with the indent they are given and answer false when the kind
// is not theirs.
#pragma once

#include "armv4t/decoded_insn.hpp"
#include "armv4t/emit/lowering_context.hpp"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace armv4t {

// unimplemented (may be null) is set when the instruction had to be lowered
// as a call to runtime_unimplemented_op.
std::string lower_instruction(const DecodedInsn& insn, const LoweringContext& ctx,
                              bool* unimplemented);

struct LoweredBlock {
    std::string code;
    bool has_unimplemented = false;
    std::uint64_t count = 0;
};

LoweredBlock lower_block(const std::vector<DecodedInsn>& insns, const LoweringContext& ctx);

// Kinds 23-30.
bool lower_single_transfer(std::ostream& out, const DecodedInsn& insn, const char* indent);
// Kinds 33, 34.
bool lower_swap(std::ostream& out, const DecodedInsn& insn, const char* indent);
// The cycle lines of a swap's read and write at address (width 1 or 4).
void swap_cycle_lines(std::ostream& out, const DecodedInsn& insn, const std::string& address,
                      unsigned width, const char* indent);
// Kinds 35-40.
bool lower_multiply(std::ostream& out, const DecodedInsn& insn, const char* indent);

} // namespace armv4t
