// Multiplies and PSR transfers.
#include "armv4t/interpreter/data_ops.hpp"

namespace armv4t::interp {

using dp_detail::nz_of;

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
    if (insn.rd == 15 || (is_long_multiply(kind) && insn.rn == 15))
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
    std::uint32_t mask = arm_psr_field_mask(insn.msr_mask) & kPsrImplementedBits;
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

} // namespace armv4t::interp
