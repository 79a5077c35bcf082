// Program status: packing, conditions, bank switches and exception entry/return.
#include "armv4t/interpreter/cpu_state.hpp"

namespace armv4t {

const char* step_result_name(StepResult result) {
    switch (result) {
    case StepResult::Next:
        return "Next";
    case StepResult::Branch:
        return "Branch";
    case StepResult::ExceptionReturn:
        return "ExceptionReturn";
    case StepResult::SoftwareInterrupt:
        return "SoftwareInterrupt";
    case StepResult::Undefined:
        return "Undefined";
    case StepResult::NotImplemented:
        return "NotImplemented";
    }
    // Reached only by a value outside the enumerators above, such as one made by a cast.
    return "?";
}

void CpuState::switch_banks(std::uint32_t from_mode, std::uint32_t to_mode) {
    arm_switch_banks(banked_regs(), from_mode, to_mode);
}

// Two modes that share a bank skip the swap, and the old mode must still be in place when the
// banks are compared.
void CpuState::write_cpsr(std::uint32_t value) {
    if (bank_of_mode(mode) != bank_of_mode(value))
        switch_banks(mode, value);
    unpack_psr(value);
}

// User and system mode have no SPSR, so there the call changes nothing. Elsewhere the SPSR is read
// first, because current_bank() follows the mode about to be replaced.
void CpuState::restore_cpsr_from_spsr() {
    if (is_unprivileged_bank(mode))
        return;
    std::uint32_t s = spsr[current_bank()];
    switch_banks(mode, s);
    unpack_psr(s);
}

void CpuState::return_from_exception(std::uint32_t pc) {
    restore_cpsr_from_spsr();
    r[15] = pc;
}

namespace {

// The CPSR is packed before mode and flags change, so the SPSR holds the interrupted state. The
// old R13 and R14 go to their slots before the new R13 is read; when both modes share a bank, R13
// therefore keeps its value.
void enter_exception(CpuState& cpu, std::uint8_t new_mode, std::uint32_t lr, std::uint32_t vector) {
    std::uint8_t bank = bank_of_mode(new_mode);
    cpu.spsr[bank] = cpu.packed_cpsr();
    cpu.banked_r13[cpu.current_bank()] = cpu.r[13];
    cpu.banked_r14[cpu.current_bank()] = cpu.r[14];
    cpu.r[13] = cpu.banked_r13[bank];
    cpu.r[14] = lr;
    cpu.r[15] = vector;
    cpu.mode = static_cast<std::uint8_t>((cpu.mode & 0xE0u) | new_mode);
    cpu.flags = static_cast<std::uint8_t>((cpu.flags | kFlagI) & ~kFlagT);
    cpu.thumb = 0;
}

} // namespace

// A handler leaves with subs pc, lr, #4, hence the added 4: to resume at 0x08000100, R14 holds
// 0x08000104.
void CpuState::enter_irq(std::uint32_t return_pc) {
    enter_exception(*this, kModeIrq, return_pc + 4, 0x18);
}

void CpuState::enter_swi(std::uint32_t return_pc) {
    enter_exception(*this, kModeSupervisor, return_pc, 0x08);
}

std::uint32_t CpuState::read_user_reg(unsigned reg) const {
    // The slot is only read.
    return *arm_user_reg_slot(const_cast<CpuState*>(this)->banked_regs(), mode, reg);
}

void CpuState::write_user_reg(unsigned reg, std::uint32_t value) {
    *arm_user_reg_slot(banked_regs(), mode, reg) = value;
}

// In ARM state an stm at 0x08000100 stores 0x0800010C for R15, 4 more than the instruction would
// read as an operand.
std::uint32_t pc_store_value(const DecodedInsn& insn) {
    if (insn.thumb)
        return ((insn.pc + 4u) & ~2u) + 4u;
    return insn.pc + 12u;
}

} // namespace armv4t
