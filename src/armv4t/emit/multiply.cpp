// MUL, MLA and the four long multiplies: data-dependent multiplier cycles at
// run time, the product in a temporary, and N/Z from the full result when S
// is set (C and V unchanged). Operands are read before any destination is
// written; RdLo is written before RdHi so that RdHi wins when they coincide.
#include "armv4t/emit/builders.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/op_kind.hpp"

namespace armv4t {
namespace {

std::string reg(std::uint8_t r) {
    return "g_cpu.R[" + std::to_string(r) + "]";
}

// Appends the N and Z update for the 64-bit value named x. A fast run keeps flags in locals: N is
// bit 31 of _fn, and Z is set when _fz is zero. _fz tests all 64 bits, since a product of
// 0x100000000 has a zero low word yet is not zero.
void write_long_flags(std::ostream& out, const std::string& x, bool signed_product, const char* ind,
                      bool fast) {
    if (fast) {
        out << ind << "_fn = (uint32_t)((uint64_t)" << x << " >> 32); _fz = " << x
            << " != 0 ? 1u : 0u;\n";
        return;
    }
    out << ind << "{ uint32_t _c = g_cpu.cpsr & ~(CPSR_N_BIT|CPSR_Z_BIT); ";
    if (signed_product)
        out << "if ((uint64_t)" << x << " >> 63) _c |= CPSR_N_BIT; ";
    else
        out << "if (" << x << " >> 63) _c |= CPSR_N_BIT; ";
    out << "if (" << x << " == 0) _c |= CPSR_Z_BIT; g_cpu.cpsr = _c; }\n";
}

// The multiplier's extra cycle count of a multiply kind (its accumulate or
// long part); -1 for other kinds.
int multiply_extra(std::uint16_t op) {
    switch (op) {
    case kOpMul:
        return 0;
    case kOpMla:
    case kOpUmull:
    case kOpSmull:
        return 1;
    case kOpUmlal:
    case kOpSmlal:
        return 2;
    default:
        return -1;
    }
}

} // namespace

// The extra part plus at most 4 for the multiplier itself, so SMLAL gives 2 + 4 = 6. Zero means
// the kind is no multiply, as a real one gives at least 4.
std::uint32_t multiply_cycles_max(std::uint16_t op) {
    const int extra = multiply_extra(op);
    return extra < 0 ? 0u : static_cast<std::uint32_t>(extra) + 4u;
}

bool lower_multiply(std::ostream& out, const DecodedInsn& insn, const char* ind, bool fast) {
    std::uint8_t cycles_reg = insn.rs;
    const char* is_signed = "1u";
    const char* extra = "0u";
    // The extra counts must agree with multiply_extra, or multiply_cycles_max would no longer
    // bound what the generated code adds.
    switch (insn.op) {
    case kOpMul:
        // The Thumb form counts multiplier cycles from rm instead of rs; the product is the same
        // whichever operand is counted.
        if (insn.thumb)
            cycles_reg = insn.rm;
        break;
    case kOpMla:
        extra = "1u";
        break;
    case kOpUmull:
        is_signed = "0u";
        extra = "1u";
        break;
    case kOpUmlal:
        is_signed = "0u";
        extra = "2u";
        break;
    case kOpSmull:
        extra = "1u";
        break;
    case kOpSmlal:
        extra = "2u";
        break;
    default:
        // Nothing has been written to out yet, so a refusal leaves no partial text.
        return false;
    }
    const std::string s = temp_stem(insn.pc);
    const std::string mw = "_mw" + s, r = "_r" + s, p = "_p" + s, acc = "_acc" + s,
                      sum = "_sum" + s;
    const std::string lo = reg(insn.rn), hi = reg(insn.rd);
    // Emitted ahead of the result, since a destination may be the very register whose value sets
    // the cycle count.
    out << ind << "uint32_t " << mw << " = "
        << "runtime_mul_cycles(" << reg(cycles_reg) << ", " << is_signed << ", " << extra << ");\n";
    out << ind << cycle_temp_name(insn.pc) << " += " << mw << ";\n";
    out << prefetch_line(insn, mw, "0u", ind);

    switch (insn.op) {
    case kOpMul:
    case kOpMla:
        // The low 32 bits are the same for signed and unsigned operands, so wrapping uint32_t
        // arithmetic serves both: 0xFFFFFFFF * 2 leaves 0xFFFFFFFE, which is -2.
        out << ind << "uint32_t " << r << " = " << reg(insn.rm) << " * " << reg(insn.rs)
            << (insn.op == kOpMla ? " + " + reg(insn.rn) : std::string()) << ";\n";
        out << ind << hi << " = " << r << ";\n";
        if (insn.s)
            out << ind << (fast ? "_fn = _fz = " + r + ";\n" : "arm_set_nz(" + r + ");\n");
        break;
    case kOpUmull:
    case kOpUmlal:
        // Both operands are widened first; a 32-bit product of 0x10000 and 0x10000 would be 0 and
        // lose the high word.
        out << ind << "uint64_t " << p << " = (uint64_t)" << reg(insn.rm) << " * (uint64_t)"
            << reg(insn.rs) << ";\n";
        if (insn.op == kOpUmull) {
            out << ind << lo << " = (uint32_t)(" << p << " & 0xFFFFFFFFu);\n";
            out << ind << hi << " = (uint32_t)(" << p << " >> 32);\n";
            if (insn.s)
                write_long_flags(out, p, false, ind, fast);
            break;
        }
        out << ind << "uint64_t " << acc << " = ((uint64_t)" << hi << " << 32) | " << lo << ";\n";
        out << ind << "uint64_t " << sum << " = " << acc << " + " << p << ";\n";
        out << ind << lo << " = (uint32_t)(" << sum << " & 0xFFFFFFFFu);\n";
        out << ind << hi << " = (uint32_t)(" << sum << " >> 32);\n";
        if (insn.s)
            write_long_flags(out, sum, false, ind, fast);
        break;
    default: // smull, smlal
        // Sign extension changes the high word: 0xFFFFFFFF * 2 is -2 here, so RdHi gets
        // 0xFFFFFFFF, where UMULL gives 1.
        out << ind << "int64_t " << p << " = (int64_t)(int32_t)" << reg(insn.rm)
            << " * (int64_t)(int32_t)" << reg(insn.rs) << ";\n";
        if (insn.op == kOpSmull) {
            out << ind << lo << " = (uint32_t)((uint64_t)" << p << " & 0xFFFFFFFFu);\n";
            out << ind << hi << " = (uint32_t)((uint64_t)" << p << " >> 32);\n";
            if (insn.s)
                write_long_flags(out, p, true, ind, fast);
            break;
        }
        out << ind << "uint64_t " << acc << " = ((uint64_t)" << hi << " << 32) | " << lo << ";\n";
        // Added as unsigned, because int64_t overflow is undefined while uint64_t wraps modulo
        // 2^64 to the same bits.
        out << ind << "uint64_t " << sum << " = " << acc << " + (uint64_t)" << p << ";\n";
        out << ind << lo << " = (uint32_t)(" << sum << " & 0xFFFFFFFFu);\n";
        out << ind << hi << " = (uint32_t)(" << sum << " >> 32);\n";
        if (insn.s)
            write_long_flags(out, sum, false, ind, fast);
        break;
    }
    return true;
}

} // namespace armv4t
