// Data processing (kinds 1-16, ARM and Thumb): the second operand through
// the barrel shifter with its carry-out, the operation, the flags, and the
// result write, where a write to R15 is an exception return or a jump.
#include "armv4t/emit/builders.hpp"
#include "armv4t/emit/lower.hpp"
#include "armv4t/op_kind.hpp"

#include <cstdio>
#include <sstream>

namespace armv4t {
namespace {

// Writes the C text of one data-processing instruction. lower_shifter supplies the second operand
// as setup lines, a value and a carry; lower_data_processing emits that setup, copies the first
// operand into a temporary, computes the result, updates the flags and only then writes the
// destination. The flag text therefore still sees the old operands and carry when the destination
// is also a source. In a fast run the flags live in the locals _fn, _fz, _fc and _fv, otherwise in
// the CPSR.
constexpr const char* kPrivileged = "arm_mode_has_spsr(g_cpu.cpsr)";

// The operation's expression over RN and the operand VALUE; C is the carry in.
std::string operation(std::uint16_t op, const std::string& rn, const std::string& value,
                      const std::string& c) {
    // The value is spliced in bare, which works because lower_shifter yields a literal, a name or
    // a member access, never a compound expression.
    switch (op) {
    case kOpAnd:
    case kOpTst:
        return rn + " & " + value;
    case kOpEor:
    case kOpTeq:
        return rn + " ^ " + value;
    case kOpSub:
    case kOpCmp:
        return rn + " - " + value;
    case kOpRsb:
        return value + " - " + rn;
    case kOpAdd:
    case kOpCmn:
        return rn + " + " + value;
    case kOpAdc:
        return rn + " + " + value + " + " + c;
    case kOpSbc:
        // Carry is an inverted borrow: 5 - 3 gives 2 with C set and 1 with C clear.
        return rn + " - " + value + " - (1u - " + c + ")";
    case kOpRsc:
        return value + " - " + rn + " - (1u - " + c + ")";
    case kOpOrr:
        return rn + " | " + value;
    case kOpMov:
        return value;
    case kOpBic:
        return rn + " & ~(" + value + ")";
    default: // mvn
        return "~(" + value + ")";
    }
}

// The flag call of an arithmetic kind, without its indent.
std::string arithmetic_flags(std::uint16_t op, const std::string& rn, const std::string& value,
                             const std::string& r) {
    // The reversed kinds swap their operands to share the subtraction rules. cpsr_c() is evaluated
    // as an argument, so the rule receives the carry from before its own update.
    switch (op) {
    case kOpSub:
    case kOpCmp:
        return "arm_set_nzcv_sub(" + rn + ", " + value + ", " + r + ");\n";
    case kOpRsb:
        return "arm_set_nzcv_sub(" + value + ", " + rn + ", " + r + ");\n";
    case kOpAdd:
    case kOpCmn:
        return "arm_set_nzcv_add(" + rn + ", " + value + ", " + r + ");\n";
    case kOpAdc:
        return "arm_set_nzcv_adc(" + rn + ", " + value + ", cpsr_c(), " + r + ");\n";
    case kOpSbc:
        return "arm_set_nzcv_sbc(" + rn + ", " + value + ", cpsr_c(), " + r + ");\n";
    default: // rsc
        return "arm_set_nzcv_sbc(" + value + ", " + rn + ", cpsr_c(), " + r + ");\n";
    }
}

// A fast run's flag update of an arithmetic kind into its locals: V before
// C, which the carry-in of ADC, SBC and RSC still is.
std::string local_arithmetic_flags(std::uint16_t op, const std::string& rn,
                                   const std::string& value, const std::string& r,
                                   const char* ind) {
    // From here a is the left-hand operand, which for RSB and RSC is the shifter value, so each
    // formula is written once.
    const bool reversed = op == kOpRsb || op == kOpRsc;
    const std::string& a = reversed ? value : rn;
    const std::string& b = reversed ? rn : value;
    const std::string i = ind;
    std::string v, c;
    switch (op) {
    case kOpAdd:
    case kOpCmn:
        v = "~(" + a + " ^ " + b + ") & (" + a + " ^ " + r + ")";
        // An unsigned sum wrapped exactly when it is below an addend: 0xFFFFFFFF + 1 gives 0, so C
        // is 1.
        c = r + " < " + a;
        break;
    case kOpAdc:
        v = "~(" + a + " ^ " + b + ") & (" + a + " ^ " + r + ")";
        // With a carry in, the comparison used for ADD fails: 5 + 0xFFFFFFFF + 1 gives 5, which is
        // not below 5, yet it carries. Bit 32 of the 64-bit sum is right in both cases.
        c = "(uint32_t)(((uint64_t)" + a + " + " + b + " + _fc) >> 32)";
        break;
    case kOpSbc:
    case kOpRsc:
        v = "(" + a + " ^ " + b + ") & (" + a + " ^ " + r + ")";
        // Subtraction as a + ~b + C: 5 - 5 with C clear sums to 0xFFFFFFFF and leaves C at 0, with
        // C set it reaches 0x100000000 and gives 1.
        c = "(uint32_t)(((uint64_t)" + a + " + (uint32_t)~" + b + " + _fc) >> 32)";
        break;
    default: // sub, cmp, rsb
        v = "(" + a + " ^ " + b + ") & (" + a + " ^ " + r + ")";
        c = a + " >= " + b + " ? 1u : 0u";
        break;
    }
    // _fc is 0 or 1, but the others take whole words: signed overflow is in bit 31 of _fv, and _fn
    // and _fz both hold the full result.
    return i + "_fv = " + v + ";\n" + i + "_fc = " + c + ";\n" + i + "_fn = _fz = " + r + ";\n";
}

} // namespace

ShifterText lower_shifter(const DecodedInsn& insn, const LoweringContext& ctx, const char* ind) {
    ShifterText t;
    const ShifterOperand& o = insn.op2;
    const std::string stem = temp_stem(insn.pc);
    const std::string carry_in = ctx.fast ? "_fc" : "cpsr_c()";
    if (!o.is_register) {
        if (ctx.runtime_immediates != nullptr && ctx.runtime_immediates->count(insn.pc) != 0) {
            const std::string imm = "_imm" + stem;
            t.setup = std::string(ind) + "uint32_t " + imm + " = runtime_thumb_alu_immediate(" +
                      hex_literal(insn.pc) + ", " + hex_literal(o.imm) + ");\n";
            t.value = imm;
        } else {
            t.value = hex_literal(o.imm);
        }
        // The carry of an immediate is settled while emitting: either the current C passes through
        // or the low bit of imm_carry becomes a constant. A value fetched at run time does not
        // alter this choice.
        t.carry = o.imm_carry == kCarryUnchanged ? carry_in : (o.imm_carry & 1u) ? "1u" : "0u";
        return t;
    }
    const std::string rm = "_rm" + stem, op2 = "_op2" + stem;
    const bool thumb = insn.thumb != 0;
    std::ostringstream s;
    // In ARM state a shift by register reads R15 one word later than usual: at 0x08000100 it is
    // 0x0800010C, not 0x08000108.
    s << ind << "uint32_t " << rm << " = "
      << (!thumb && o.by_register && o.rm == 15 ? hex_literal(insn.pc + 12)
                                                : reg_expr(o.rm, insn.pc, thumb))
      << ";\n";
    t.value = op2 + ".value";
    t.carry = op2 + ".carry";
    if (o.shift > kShiftRrx || (o.by_register && o.shift > kShiftRor)) {
        // RRX by a register: no decoder produces it.
        if (o.shift == kShiftRrx) {
            char buf[48];
            std::snprintf(buf, sizeof buf, "0x%xu);\n", insn.pc);
            s << ind << "runtime_unimplemented_op(\"reg-shift RRX\", " << buf;
        }
        // A zero operand keeps the names in value and carry declared, so the text the caller
        // builds from them still compiles.
        s << ind << "ArmShift " << op2 << " = {0u, 0u};\n";
        t.setup = s.str();
        return t;
    }
    std::string amount;
    if (o.by_register) {
        const unsigned rs = o.amount_or_rs;
        // Only the low byte of the register counts, so 0x101 shifts by 1.
        amount = (rs == 15 ? hex_literal(insn.pc + (thumb ? 8u : 12u))
                           : "g_cpu.R[" + std::to_string(rs) + "]") +
                 " & 0xFFu";
    } else {
        amount = std::to_string(o.amount_or_rs) + "u";
    }
    // The last argument tells a register amount from an immediate one, since ARM gives a zero
    // amount different meanings in the two forms.
    s << ind << "ArmShift " << op2 << " = arm_barrel_shift(" << shift_rule_name(o.shift) << ", "
      << rm << ", " << amount << ", " << carry_in << ", " << (o.by_register ? "1u" : "0u")
      << ");\n";
    t.setup = s.str();
    return t;
}

// Returns false, with nothing written, for an op that is not data processing; true means the
// instruction is fully lowered.
bool lower_data_processing(std::ostream& out, const DecodedInsn& insn, const LoweringContext& ctx,
                           const char* ind) {
    const std::uint16_t op = insn.op;
    if (!is_data_processing(op))
        return false;
    const bool thumb = insn.thumb != 0;
    const std::string stem = temp_stem(insn.pc);
    const std::string rn = "_rn" + stem, r = "_r" + stem;
    const std::string cyc = cycle_temp_name(insn.pc);
    const ShifterText sh = lower_shifter(insn, ctx, ind);

    out << sh.setup;
    // MOV and MVN have no first operand, and no text emitted for them names this temporary.
    if (op != kOpMov && op != kOpMvn) {
        const bool reg_shift = insn.op2.is_register && insn.op2.by_register;
        // Thumb's PC-relative ADD uses a word-aligned base: at 0x08000102, R15 reads 0x08000106
        // and becomes 0x08000104.
        out << ind << "uint32_t " << rn << " = "
            << (!thumb && insn.rn == 15 && reg_shift ? hex_literal(insn.pc + 12)
                                                     : reg_expr(insn.rn, insn.pc, thumb))
            << (thumb && insn.rn == 15 && !insn.op2.is_register ? " & ~3u" : "") << ";\n";
    }
    out << ind << "uint32_t " << r << ";\n";
    out << ind << r << " = " << operation(op, rn, sh.value, ctx.fast ? "_fc" : "cpsr_c()") << ";\n";

    const bool compare = is_compare(op);
    // With flags_dead set neither branch runs, and the result is still written. Logical kinds
    // leave V alone, and a carry of "_fc" means C is unchanged and needs no assignment.
    if (insn.s && !ctx.flags_dead && ctx.fast) {
        // Runs hold no write to R15.
        if (!is_logical(op))
            out << local_arithmetic_flags(op, rn, sh.value, r, ind);
        else if (sh.carry != "_fc")
            out << ind << "_fc = " << sh.carry << ";\n" << ind << "_fn = _fz = " << r << ";\n";
        else
            out << ind << "_fn = _fz = " << r << ";\n";
    } else if (insn.s && !ctx.flags_dead) {
        // An S form writing R15 is an exception return in a mode that has an SPSR. The refill is
        // added before the tick that charges it, and the emitted return skips the ordinary flags
        // and jump; other modes fall through to both.
        if (!compare && insn.rd == 15) {
            out << ind << "if (" << kPrivileged << ") {\n"
                << ind << "    " << cyc << " += runtime_exception_return_refill(" << r << ");\n"
                << ind << "    runtime_tick(" << cyc << ");\n"
                << ind << "    runtime_exception_return(" << r << ");\n"
                << ind << "    return;\n"
                << ind << "}\n";
        }
        if (is_logical(op))
            out << ind << "arm_set_nzc_logic(" << r << ", " << sh.carry << ");\n";
        else
            out << ind << arithmetic_flags(op, rn, sh.value, r);
        // Thumb CMP PC, Rx names R15 as its operand, not as a PSR restore.
        if (compare && insn.rd == 15 && !thumb)
            out << ind << "if (" << kPrivileged << ") {\n"
                << ind << "    runtime_restore_cpsr_from_spsr();\n"
                << ind << "}\n";
    }
    if (compare)
        return true;
    // The register is written after the flags, whose text may still read the old carry and
    // operands.
    if (insn.rd != 15) {
        out << ind << "g_cpu.R[" << unsigned{insn.rd} << "] = " << r << ";\n";
        return true;
    }
    const std::string pc = "_pc" + stem;
    // The jump stays in the current state, so the low bits are dropped: 0x08000102 becomes
    // 0x08000100 in ARM and is kept in Thumb.
    out << ind << "uint32_t " << pc << " = " << r << (thumb ? " & ~1u" : " & ~3u") << ";\n";
    out << ind << "g_cpu.R[15] = " << pc << ";\n";
    // The refill must join the cycle count before the tick, and the tick must precede the
    // dispatch, which leaves this code.
    out << refill_line(insn.pc, pc, thumb ? "1u" : "0u", ind);
    out << ind << "runtime_tick(" << cyc << ");\n";
    const ShifterOperand& o = insn.op2;
    // An unshifted MOV PC, R14 is the usual return, so the emitted code first asks whether to go
    // back to the host caller. Without the by_register test, a shift by R0 would also match the
    // zero.
    if (op == kOpMov && o.is_register && o.rm == 14 && !o.by_register && o.amount_or_rs == 0)
        out << ind << "if (runtime_call_should_return(" << pc << ")) return;\n";
    out << ind << "HALVANE_TAIL_DISPATCH(" << pc << ");\n";
    return true;
}

} // namespace armv4t
