// MRS, MSR, the User-bank registers of block transfers with the S bit, and
// the bank switch.
#include "runtime/psr/psr.hpp"

namespace {

inline std::uint32_t bank_of(std::uint32_t psr) {
    return halvane::cpu_bank_index(psr_mode(psr));
}

// The views point into g_cpu itself, so what runtime_bank_switch moves and runtime_write_user_reg
// stores lands in the live register record.
ArmBankedRegs banked_regs() {
    return {g_cpu.R, g_cpu.r13_bank, g_cpu.r14_bank, g_cpu.usr_r8_r12, g_cpu.fiq_r8_r12};
}

} // namespace

void runtime_bank_switch(std::uint32_t from, std::uint32_t to) {
    arm_switch_banks(banked_regs(), from, to);
}

extern "C" {

std::uint32_t runtime_mrs_cpsr(void) {
    return g_cpu.cpsr & kPsrImplementedBits;
}

std::uint32_t runtime_mrs_spsr(void) {
    return g_cpu.spsr_bank[bank_of(g_cpu.cpsr)] & kPsrImplementedBits;
}

void runtime_msr_cpsr(std::uint32_t value, std::uint32_t fields) {
    const std::uint32_t old = g_cpu.cpsr;
    if (psr_mode(old) == kModeUser) {
        // User code changes only the flags: never the mode, I, F or T.
        if (fields & 8u)
            g_cpu.cpsr = ((old & ~0xF0000000u) | (value & 0xF0000000u)) & kPsrImplementedBits;
        return;
    }
    const std::uint32_t mask = arm_psr_field_mask(fields);
    // Bits under the mask come from value and the rest stay: old 0x6000001F with value 0x92 and
    // mask 0xFF gives 0x60000092.
    const std::uint32_t next = ((value & mask) | (old & ~mask)) & kPsrImplementedBits;
    // Banks are compared, not modes, since modes that share a bank, as User and System do on ARM,
    // have no registers to move.
    const bool switch_banks = bank_of(old) != bank_of(next);
    g_cpu.cpsr = next;
    if (switch_banks)
        runtime_bank_switch(old, next);
}

void runtime_msr_spsr(std::uint32_t value, std::uint32_t fields) {
    const std::uint32_t bank = bank_of(g_cpu.cpsr);
    // Bank 0 stands for the modes without an SPSR of their own, so the write is dropped before it
    // can reach the slot.
    if (bank == 0)
        return;
    const std::uint32_t mask = arm_psr_field_mask(fields);
    std::uint32_t& spsr = g_cpu.spsr_bank[bank];
    spsr = ((value & mask) | (spsr & ~mask)) & kPsrImplementedBits;
}

std::uint32_t runtime_read_user_reg(std::uint32_t reg) {
    return *arm_user_reg_slot(banked_regs(), g_cpu.cpsr, reg);
}

void runtime_write_user_reg(std::uint32_t reg, std::uint32_t value) {
    *arm_user_reg_slot(banked_regs(), g_cpu.cpsr, reg) = value;
}

} // extern "C"
