// PSR transfers.
#include "armv4t/interpreter/data_ops.hpp"

namespace armv4t::interp {

void exec_psr_transfer(CpuState& cpu, const DecodedInsn& insn) {
    std::uint8_t bank = cpu.current_bank();
    if (insn.op == kOpMrs) {
        cpu.r[insn.rd] = insn.use_spsr ? cpu.spsr[bank] : cpu.packed_cpsr();
        return;
    }
    std::uint32_t value =
        insn.op2.is_register ? read_operand_register(cpu.r, insn.op2.rm, insn) : insn.op2.imm;
    // Bits outside the selected fields, or not implemented, fall out of the mask and keep their
    // old value in the merges below.
    std::uint32_t mask = arm_psr_field_mask(insn.msr_mask) & kPsrImplementedBits;
    if (insn.use_spsr) {
        // User and System have no SPSR: the write goes nowhere.
        if (!is_unprivileged_bank(cpu.mode) && bank != 0)
            cpu.spsr[bank] = ((value & mask) | (cpu.spsr[bank] & ~mask)) & kPsrImplementedBits;
        return;
    }
    // User mode may change only the flags; mode, interrupt masks and T stay.
    if (cpu.current_mode() == kModeUser)
        mask &= 0xFF000000u;
    // Going through write_cpsr makes the banked registers follow a mode change.
    cpu.write_cpsr((value & mask) | (cpu.packed_cpsr() & ~mask));
}

} // namespace armv4t::interp
