// One-line text of a decoded instruction, as the C emitter writes it into the
// comment before each guest instruction. The form is fixed character for
// character: "%08x T|A <kind><cond><s> <operands>", lower-case, registers as
// r0-r15, no spaces after commas, hexadecimal immediates and addresses.
#pragma once

#include "armv4t/decoded_insn.hpp"

#include <string>

namespace armv4t {

std::string disassemble(const DecodedInsn& insn);

// Appends the text of a data-processing second operand ("#0x1", "r3,lsr r4").
void append_operand2_text(std::string& out, const ShifterOperand& op);

} // namespace armv4t
