// Data processing and the shifter operand, inline so that the interpreter's
// dispatch compiles them in place. Internal to the interpreter.
#pragma once

#include "armv4t/interpreter/exec.hpp"
#include "armv4t/op_kind.hpp"

namespace armv4t {

namespace interp {

// Operand 2 and its carry-out, computed from the registers and C flag as they stand before the
// instruction writes anything. With a fixed Form the tests on the record become constants.
template <Op2Form Form>
[[gnu::always_inline]] inline ShifterResult shifter_operand_as(const CpuState& cpu,
                                                               const DecodedInsn& insn) {
    const ShifterOperand& op = insn.op2;
    std::uint32_t c = cpu.carry() ? 1u : 0u;
    // An immediate has its carry worked out beforehand; kCarryUnchanged stands for the C flag of
    // the moment, which is known only here.
    if (!op2_is_register<Form>(op))
        return {op.imm, op.imm_carry == kCarryUnchanged ? c : op.imm_carry};
    std::uint32_t x;
    std::uint32_t n = op.amount_or_rs;
    const bool by_register = op2_by_register<Form>(op);
    if (by_register) {
        // The shift takes an extra cycle, so R15 reads one instruction further.
        x = op.rm == 15 ? insn.pc + (insn.thumb ? 4u : 12u) : cpu.r[op.rm];
        // Only the low byte of the register counts, so 0x101 shifts by 1.
        n = (op.amount_or_rs == 15 ? insn.pc + (insn.thumb ? 8u : 12u) : cpu.r[op.amount_or_rs]) &
            0xFFu;
    } else {
        x = read_operand_register(cpu.r, op.rm, insn);
    }
    // by_register goes along because a zero amount differs: from a register it leaves value and
    // carry alone, while an encoded LSR #0 means a shift by 32.
    ArmShift out = barrel_shift(op.shift, x, n, c, by_register);
    return {out.value, out.carry};
}

} // namespace interp

inline ShifterResult CpuState::shifter_operand(const DecodedInsn& insn) const {
    return interp::shifter_operand_as<interp::Op2Form::AtRun>(*this, insn);
}

namespace interp {
namespace dp_detail {

// Rn as the instruction sees it, which differs from the register file only for R15: two
// instructions ahead, or 12 bytes in ARM state when a register supplies the shift amount.
template <Op2Form Form>
inline std::uint32_t read_rn(const CpuState& cpu, const DecodedInsn& insn, bool arithmetic) {
    if (insn.rn != 15)
        return cpu.r[insn.rn];
    std::uint32_t a = insn.pc;
    if (!insn.thumb)
        return a + (op2_by_register<Form>(insn.op2) ? 12u : 8u);
    // Thumb's PC-relative address form uses a word-aligned base: at 0x08000102 it reads
    // 0x08000104, where a register operand would see 0x08000106.
    if (arithmetic && !op2_is_register<Form>(insn.op2))
        return (a + 4u) & ~3u;
    return a + 4u;
}

inline std::uint8_t nz_of(std::uint32_t result) {
    return static_cast<std::uint8_t>((result >> 31 ? kFlagN : 0) | (result == 0 ? kFlagZ : 0));
}

// a + b + carry_in, 33 bits wide; flags for an addition of b to a.
inline std::uint32_t add_with_flags(std::uint32_t a, std::uint32_t b, std::uint32_t carry_in,
                                    std::uint8_t& nzcv) {
    std::uint64_t sum = std::uint64_t{a} + b + carry_in;
    std::uint32_t r = static_cast<std::uint32_t>(sum);
    // C is bit 32 of the sum. V is set when both operands share a sign that the result lacks:
    // 0x7FFFFFFF + 1 gives 0x80000000 with N and V set and C clear.
    nzcv = static_cast<std::uint8_t>(nz_of(r) | ((sum >> 32) ? kFlagC : 0) |
                                     ((((a ^ r) & ~(a ^ b)) >> 31) ? kFlagV : 0));
    return r;
}

// a - b - (1 - carry_in), computed as a + NOT b + carry_in.
inline std::uint32_t sub_with_flags(std::uint32_t a, std::uint32_t b, std::uint32_t carry_in,
                                    std::uint8_t& nzcv) {
    std::uint64_t sum = std::uint64_t{a} + std::uint32_t{~b} + carry_in;
    std::uint32_t r = static_cast<std::uint32_t>(sum);
    // C means no borrow: 5 - 5 carries out and sets C and Z, while 3 - 5 gives 0xFFFFFFFE with C
    // clear. V needs operands of different sign and a result whose sign differs from a.
    nzcv = static_cast<std::uint8_t>(nz_of(r) | ((sum >> 32) ? kFlagC : 0) |
                                     ((((a ^ r) & (a ^ b)) >> 31) ? kFlagV : 0));
    return r;
}

// Replaces the low four bits and keeps I, F, T and bit 7; nzcv must have nothing above bit 3,
// since it is ORed in as it is.
inline void set_nzcv(CpuState& cpu, std::uint8_t nzcv) {
    cpu.flags = static_cast<std::uint8_t>((cpu.flags & ~0x0Fu) | nzcv);
}

} // namespace dp_detail

// One operation of the sixteen; `Kind` is the record's op, fixed at compile
// time so that each operation's case is only its own work, and so may be
// the form of operand 2 and the destination.
template <std::uint16_t Kind, Op2Form Form = Op2Form::AtRun, DestForm Dest = DestForm::AtRun>
[[gnu::always_inline]] inline void exec_data_processing(CpuState& cpu, const DecodedInsn& insn,
                                                        StepInfo& info) {
    constexpr std::uint16_t kind = Kind;
    const bool sets_flags = Dest == DestForm::AtRun ? insn.s != 0 : Dest == DestForm::RegFlags;
    // The fixed destination forms are chosen only for registers below R15, so the R15 paths drop
    // out for them.
    const bool rd_is_pc = Dest == DestForm::AtRun && insn.rd == 15;
    info.register_shift = op2_by_register<Form>(insn.op2);
    constexpr bool logical = is_logical(kind);
    // Both operands are read before any write, because Rd may be the same register as Rn, Rm or
    // Rs.
    ShifterResult op2 = shifter_operand_as<Form>(cpu, insn);
    std::uint32_t rn =
        (kind == kOpMov || kind == kOpMvn) ? 0 : dp_detail::read_rn<Form>(cpu, insn, !logical);
    std::uint32_t c = cpu.carry() ? 1u : 0u;
    std::uint32_t result = 0;
    std::uint8_t nzcv = 0;

    switch (kind) {
    case kOpAnd:
    case kOpTst:
        result = rn & op2.value;
        break;
    case kOpEor:
    case kOpTeq:
        result = rn ^ op2.value;
        break;
    case kOpOrr:
        result = rn | op2.value;
        break;
    case kOpMov:
        result = op2.value;
        break;
    case kOpBic:
        result = rn & ~op2.value;
        break;
    case kOpMvn:
        result = ~op2.value;
        break;
    case kOpSub:
    case kOpCmp:
        result = dp_detail::sub_with_flags(rn, op2.value, 1, nzcv);
        break;
    case kOpRsb:
        result = dp_detail::sub_with_flags(op2.value, rn, 1, nzcv);
        break;
    case kOpAdd:
    case kOpCmn:
        result = dp_detail::add_with_flags(rn, op2.value, 0, nzcv);
        break;
    case kOpAdc:
        result = dp_detail::add_with_flags(rn, op2.value, c, nzcv);
        break;
    case kOpSbc:
        // A clear C takes one more away: 5 - 3 gives 2 with C set and 1 with C clear.
        result = dp_detail::sub_with_flags(rn, op2.value, c, nzcv);
        break;
    default: /* kOpRsc */
        result = dp_detail::sub_with_flags(op2.value, rn, c, nzcv);
        break;
    }
    // Logical operations take C from the shifter, which hands back the old C when nothing was
    // shifted, and leave V as it was.
    if (logical)
        nzcv = static_cast<std::uint8_t>(dp_detail::nz_of(result) | (op2.carry ? kFlagC : 0) |
                                         (cpu.flags & kFlagV));

    if (is_compare(kind)) {
        // An ARM compare with Rd = 15 outside User/System returns the SPSR
        // to the CPSR instead of setting flags; R15 is not written.
        if (rd_is_pc && !insn.thumb && !is_unprivileged_bank(cpu.mode)) {
            cpu.restore_cpsr_from_spsr();
            info.psr_restored = true;
            return;
        }
        if (sets_flags)
            dp_detail::set_nzcv(cpu, nzcv);
        return;
    }
    if (!rd_is_pc) {
        cpu.r[insn.rd] = result;
        if (sets_flags)
            dp_detail::set_nzcv(cpu, nzcv);
        return;
    }
    // An exception return: the flags come from the SPSR, not from the result. The result had to be
    // computed first, since restoring the CPSR may switch banks and replace the R14 it was read
    // from.
    if (insn.s && !is_unprivileged_bank(cpu.mode)) {
        cpu.return_from_exception(result);
        info.psr_restored = true;
        info.pc_written = true;
        return;
    }
    // User and System have no SPSR to restore, so the S bit sets flags as usual and the write to
    // R15 is a plain jump.
    if (insn.s)
        dp_detail::set_nzcv(cpu, nzcv);
    write_pc_aligned(cpu, insn, result, info);
}

// Multiplies.
template <std::uint16_t Kind = kKindAtRun>
inline void exec_multiply(CpuState& cpu, const DecodedInsn& insn, StepInfo& info) {
    // Both factors are copied first, as the destination may be one of them and the timing below
    // still needs the old values.
    std::uint32_t m = cpu.r[insn.rm];
    std::uint32_t s = cpu.r[insn.rs];
    const std::uint16_t kind = kind_of<Kind>(insn);
    std::uint8_t nz = 0;
    if (kind == kOpMul || kind == kOpMla) {
        std::uint32_t result = m * s + (kind == kOpMla ? cpu.r[insn.rn] : 0u);
        cpu.r[insn.rd] = result;
        nz = dp_detail::nz_of(result);
    } else {
        std::uint64_t product;
        // The casts through int32_t sign-extend: 0xFFFFFFFF times 2 is -2 here, but 0x1FFFFFFFE in
        // the unsigned case.
        if (kind == kOpSmull || kind == kOpSmlal)
            product = static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(m)} *
                                                 std::int64_t{static_cast<std::int32_t>(s)});
        else
            product = std::uint64_t{m} * s;
        // Rd holds the high word and Rn the low word of the accumulator, so it must be added
        // before the two writes below replace it.
        if (kind == kOpUmlal || kind == kOpSmlal)
            product += (std::uint64_t{cpu.r[insn.rd]} << 32) | cpu.r[insn.rn];
        cpu.r[insn.rn] = static_cast<std::uint32_t>(product);
        cpu.r[insn.rd] = static_cast<std::uint32_t>(product >> 32);
        // N and Z describe the full 64 bits; a zero low word alone does not set Z.
        nz = static_cast<std::uint8_t>((product >> 63 ? kFlagN : 0) | (product == 0 ? kFlagZ : 0));
    }
    // C and V keep their values.
    if (insn.s)
        cpu.flags = static_cast<std::uint8_t>((cpu.flags & ~(kFlagN | kFlagZ)) | nz);
    // R15 as a destination is unpredictable; treat it as a jump so that R15
    // is not then advanced past a written value.
    if (insn.rd == 15 || (is_long_multiply(kind) && insn.rn == 15))
        write_pc_aligned(cpu, insn, cpu.r[15], info);

    if (!info.timed)
        return;
    // base is the fixed extra cost: one for accumulating and one for a long result, so UMLAL and
    // SMLAL get 2. Signedness matters because the multiplier stops early on leading zeros, and on
    // leading ones too except in the unsigned long forms.
    bool is_signed = true;
    std::uint32_t base = 0;
    switch (kind) {
    case kOpMul:
        break;
    case kOpMla:
    case kOpSmull:
        base = 1;
        break;
    case kOpUmull:
        is_signed = false;
        base = 1;
        break;
    case kOpUmlal:
        is_signed = false;
        base = 2;
        break;
    default: /* kOpSmlal */
        base = 2;
        break;
    }
    // A Thumb MUL's multiplier is the old destination.
    std::uint32_t rs_value = insn.thumb ? m : s;
    info.extra = multiply_cycles(rs_value, is_signed, base);
    info.prefetch = PrefetchRule::Multiply;
}

} // namespace interp
} // namespace armv4t
