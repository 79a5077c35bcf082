// Data processing, multiplies and PSR transfers.
#include "armv4t/interpreter/exec.hpp"
#include "armv4t/op_kind.hpp"

namespace armv4t {

ShifterResult CpuState::shifter_operand(const DecodedInsn& insn) const {
    const ShifterOperand& op = insn.op2;
    std::uint32_t c = carry() ? 1u : 0u;
    if (!op.is_register)
        return {op.imm, op.imm_carry == kCarryUnchanged ? c : op.imm_carry};
    std::uint32_t x;
    std::uint32_t n = op.amount_or_rs;
    if (op.by_register) {
        // The shift takes an extra cycle, so R15 reads one instruction further.
        x = op.rm == 15 ? insn.pc + (insn.thumb ? 4u : 12u) : r[op.rm];
        n = (op.amount_or_rs == 15 ? insn.pc + (insn.thumb ? 8u : 12u) : r[op.amount_or_rs]) &
            0xFFu;
    } else {
        x = read_operand_register(r, op.rm, insn);
    }
    ShiftOut out = barrel_shift(op.shift, x, n, c, op.by_register != 0);
    return {out.value, out.carry};
}

namespace interp {
namespace {

bool is_logical(std::uint16_t kind) {
    switch (kind) {
    case kOpAnd:
    case kOpEor:
    case kOpTst:
    case kOpTeq:
    case kOpOrr:
    case kOpMov:
    case kOpBic:
    case kOpMvn:
        return true;
    default:
        return false;
    }
}

bool writes_result(std::uint16_t kind) {
    return kind < kOpTst || kind > kOpCmn;
}

std::uint32_t read_rn(const CpuState& cpu, const DecodedInsn& insn, bool arithmetic) {
    if (insn.rn != 15)
        return cpu.r[insn.rn];
    std::uint32_t a = insn.pc;
    if (!insn.thumb)
        return a + (insn.op2.is_register && insn.op2.by_register ? 12u : 8u);
    if (arithmetic && !insn.op2.is_register)
        return (a + 4u) & ~3u;
    return a + 4u;
}

std::uint8_t nz_of(std::uint32_t result) {
    return static_cast<std::uint8_t>((result >> 31 ? kFlagN : 0) | (result == 0 ? kFlagZ : 0));
}

// a + b + carry_in, 33 bits wide; flags for an addition of b to a.
std::uint32_t add_with_flags(std::uint32_t a, std::uint32_t b, std::uint32_t carry_in,
                             std::uint8_t& nzcv) {
    std::uint64_t sum = std::uint64_t{a} + b + carry_in;
    std::uint32_t r = static_cast<std::uint32_t>(sum);
    nzcv = static_cast<std::uint8_t>(nz_of(r) | ((sum >> 32) ? kFlagC : 0) |
                                     ((((a ^ r) & ~(a ^ b)) >> 31) ? kFlagV : 0));
    return r;
}

// a - b - (1 - carry_in), computed as a + NOT b + carry_in.
std::uint32_t sub_with_flags(std::uint32_t a, std::uint32_t b, std::uint32_t carry_in,
                             std::uint8_t& nzcv) {
    std::uint64_t sum = std::uint64_t{a} + std::uint32_t{~b} + carry_in;
    std::uint32_t r = static_cast<std::uint32_t>(sum);
    nzcv = static_cast<std::uint8_t>(nz_of(r) | ((sum >> 32) ? kFlagC : 0) |
                                     ((((a ^ r) & (a ^ b)) >> 31) ? kFlagV : 0));
    return r;
}

void set_nzcv(CpuState& cpu, std::uint8_t nzcv) {
    cpu.flags = static_cast<std::uint8_t>((cpu.flags & ~0x0Fu) | nzcv);
}

} // namespace

void exec_data_processing(CpuState& cpu, const DecodedInsn& insn, StepInfo& info) {
    std::uint16_t kind = insn.op;
    info.register_shift = insn.op2.is_register && insn.op2.by_register;
    bool logical = is_logical(kind);
    ShifterResult op2 = cpu.shifter_operand(insn);
    std::uint32_t rn = (kind == kOpMov || kind == kOpMvn) ? 0 : read_rn(cpu, insn, !logical);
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
        result = sub_with_flags(rn, op2.value, 1, nzcv);
        break;
    case kOpRsb:
        result = sub_with_flags(op2.value, rn, 1, nzcv);
        break;
    case kOpAdd:
    case kOpCmn:
        result = add_with_flags(rn, op2.value, 0, nzcv);
        break;
    case kOpAdc:
        result = add_with_flags(rn, op2.value, c, nzcv);
        break;
    case kOpSbc:
        result = sub_with_flags(rn, op2.value, c, nzcv);
        break;
    default: /* kOpRsc */
        result = sub_with_flags(op2.value, rn, c, nzcv);
        break;
    }
    if (logical)
        nzcv = static_cast<std::uint8_t>(nz_of(result) | (op2.carry ? kFlagC : 0) |
                                         (cpu.flags & kFlagV));

    if (!writes_result(kind)) {
        // An ARM compare with Rd = 15 outside User/System returns the SPSR
        // to the CPSR instead of setting flags; R15 is not written.
        if (insn.rd == 15 && !insn.thumb && !is_unprivileged_bank(cpu.mode)) {
            cpu.restore_cpsr_from_spsr();
            info.psr_restored = true;
            return;
        }
        if (insn.s)
            set_nzcv(cpu, nzcv);
        return;
    }
    if (insn.rd != 15) {
        cpu.r[insn.rd] = result;
        if (insn.s)
            set_nzcv(cpu, nzcv);
        return;
    }
    if (insn.s && !is_unprivileged_bank(cpu.mode)) {
        cpu.return_from_exception(result);
        info.psr_restored = true;
        info.pc_written = true;
        return;
    }
    if (insn.s)
        set_nzcv(cpu, nzcv);
    write_pc_aligned(cpu, insn, result, info);
}

void exec_multiply(CpuState& cpu, const DecodedInsn& insn, StepInfo& info) {
    std::uint32_t m = cpu.r[insn.rm];
    std::uint32_t s = cpu.r[insn.rs];
    std::uint16_t kind = insn.op;
    std::uint8_t nz = 0;
    if (kind == kOpMul || kind == kOpMla) {
        std::uint32_t result = m * s + (kind == kOpMla ? cpu.r[insn.rn] : 0u);
        cpu.r[insn.rd] = result;
        nz = nz_of(result);
    } else {
        std::uint64_t product;
        if (kind == kOpSmull || kind == kOpSmlal)
            product = static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(m)} *
                                                 std::int64_t{static_cast<std::int32_t>(s)});
        else
            product = std::uint64_t{m} * s;
        if (kind == kOpUmlal || kind == kOpSmlal)
            product += (std::uint64_t{cpu.r[insn.rd]} << 32) | cpu.r[insn.rn];
        cpu.r[insn.rn] = static_cast<std::uint32_t>(product);
        cpu.r[insn.rd] = static_cast<std::uint32_t>(product >> 32);
        nz = static_cast<std::uint8_t>((product >> 63 ? kFlagN : 0) | (product == 0 ? kFlagZ : 0));
    }
    if (insn.s)
        cpu.flags = static_cast<std::uint8_t>((cpu.flags & ~(kFlagN | kFlagZ)) | nz);
    // R15 as a destination is unpredictable; treat it as a jump so that R15
    // is not then advanced past a written value.
    if (insn.rd == 15 || ((kind >= kOpUmull) && insn.rn == 15))
        write_pc_aligned(cpu, insn, cpu.r[15], info);

    if (!info.timed)
        return;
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

void exec_psr_transfer(CpuState& cpu, const DecodedInsn& insn) {
    std::uint8_t bank = cpu.current_bank();
    if (insn.op == kOpMrs) {
        cpu.r[insn.rd] = insn.use_spsr ? cpu.spsr[bank] : cpu.packed_cpsr();
        return;
    }
    std::uint32_t value =
        insn.op2.is_register ? read_operand_register(cpu.r, insn.op2.rm, insn) : insn.op2.imm;
    std::uint32_t mask = 0;
    for (int field = 0; field < 4; ++field)
        if (insn.msr_mask & (1u << field))
            mask |= 0xFFu << (8 * field);
    mask &= kPsrImplementedBits;
    if (insn.use_spsr) {
        // User and System have no SPSR: the write goes nowhere.
        if (!is_unprivileged_bank(cpu.mode) && bank != 0)
            cpu.spsr[bank] = ((value & mask) | (cpu.spsr[bank] & ~mask)) & kPsrImplementedBits;
        return;
    }
    if (cpu.current_mode() == kModeUser)
        mask &= 0xFF000000u;
    cpu.write_cpsr((value & mask) | (cpu.packed_cpsr() & ~mask));
}

} // namespace interp
} // namespace armv4t
