// MRS, MSR, the User-bank registers of block transfers with the S bit, and
// the bank switch.
#include "runtime/psr/psr.hpp"

namespace {

std::uint32_t field_mask(std::uint32_t fields) {
    return ((fields & 1u) ? 0x000000FFu : 0u) | ((fields & 2u) ? 0x0000FF00u : 0u) |
           ((fields & 4u) ? 0x00FF0000u : 0u) | ((fields & 8u) ? 0xFF000000u : 0u);
}

inline std::uint32_t bank_of(std::uint32_t psr) {
    return halvane::cpu_bank_index(psr_mode(psr));
}

// Where the User-bank copy of register reg lives in the current mode.
std::uint32_t& user_reg(std::uint32_t reg) {
    reg &= 15u;
    const std::uint32_t mode = psr_mode(g_cpu.cpsr);
    if (reg >= 8 && reg <= 12 && mode == kModeFiq)
        return g_cpu.usr_r8_r12[reg - 8];
    if ((reg == 13 || reg == 14) && !psr_user_or_system(mode))
        return reg == 13 ? g_cpu.r13_bank[0] : g_cpu.r14_bank[0];
    return g_cpu.R[reg];
}

} // namespace

void runtime_bank_switch(std::uint32_t from, std::uint32_t to) {
    const std::uint32_t old_bank = halvane::cpu_bank_index(psr_mode(from));
    const std::uint32_t new_bank = halvane::cpu_bank_index(psr_mode(to));
    g_cpu.r13_bank[old_bank] = g_cpu.R[13];
    g_cpu.r14_bank[old_bank] = g_cpu.R[14];
    std::uint32_t* out = psr_mode(from) == kModeFiq ? g_cpu.fiq_r8_r12 : g_cpu.usr_r8_r12;
    for (int i = 0; i < 5; ++i)
        out[i] = g_cpu.R[8 + i];
    g_cpu.R[13] = g_cpu.r13_bank[new_bank];
    g_cpu.R[14] = g_cpu.r14_bank[new_bank];
    const std::uint32_t* in = psr_mode(to) == kModeFiq ? g_cpu.fiq_r8_r12 : g_cpu.usr_r8_r12;
    for (int i = 0; i < 5; ++i)
        g_cpu.R[8 + i] = in[i];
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
    const std::uint32_t mask = field_mask(fields);
    const std::uint32_t next = ((value & mask) | (old & ~mask)) & kPsrImplementedBits;
    const bool switch_banks = bank_of(old) != bank_of(next);
    g_cpu.cpsr = next;
    if (switch_banks)
        runtime_bank_switch(old, next);
}

void runtime_msr_spsr(std::uint32_t value, std::uint32_t fields) {
    const std::uint32_t bank = bank_of(g_cpu.cpsr);
    if (bank == 0)
        return;
    const std::uint32_t mask = field_mask(fields);
    std::uint32_t& spsr = g_cpu.spsr_bank[bank];
    spsr = ((value & mask) | (spsr & ~mask)) & kPsrImplementedBits;
}

std::uint32_t runtime_read_user_reg(std::uint32_t reg) {
    return user_reg(reg);
}

void runtime_write_user_reg(std::uint32_t reg, std::uint32_t value) {
    user_reg(reg) = value;
}

} // extern "C"
