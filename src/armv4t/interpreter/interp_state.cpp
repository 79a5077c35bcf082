/*
 * Copies the guest's registers between two CPU records that lay out their register and bank arrays
 * alike, so whole arrays move with memcpy. Only the CPSR changes form: loading unpacks it through
 * write_cpsr, storing packs it again.
 */
#include "armv4t/interpreter/interp_state.hpp"

#include <cstring>

namespace armv4t {

// Each copy takes its length from the destination array, so these equalities keep both directions
// from reading past the source or leaving words stale.
static_assert(sizeof GbaCpuState::R == sizeof CpuState::r);
static_assert(sizeof GbaCpuState::r13_bank == sizeof CpuState::banked_r13);
static_assert(sizeof GbaCpuState::r14_bank == sizeof CpuState::banked_r14);
static_assert(sizeof GbaCpuState::spsr_bank == sizeof CpuState::spsr);
static_assert(sizeof GbaCpuState::usr_r8_r12 == sizeof CpuState::usr_r8_r12);
static_assert(sizeof GbaCpuState::fiq_r8_r12 == sizeof CpuState::fiq_r8_r12);

void load_interp_state(const GbaCpuState& from, CpuState& to) {
    std::memcpy(to.r, from.R, sizeof to.r);
    std::memcpy(to.banked_r13, from.r13_bank, sizeof to.banked_r13);
    std::memcpy(to.banked_r14, from.r14_bank, sizeof to.banked_r14);
    std::memcpy(to.spsr, from.spsr_bank, sizeof to.spsr);
    std::memcpy(to.usr_r8_r12, from.usr_r8_r12, sizeof to.usr_r8_r12);
    std::memcpy(to.fiq_r8_r12, from.fiq_r8_r12, sizeof to.fiq_r8_r12);
    // The registers above already belong to the record's mode: no bank switch.
    to.mode = static_cast<std::uint8_t>(from.cpsr & 0x1Fu);
    // Runs after mode is set: write_cpsr compares the old mode's bank with the new one, and a
    // stale mode would swap the registers just loaded.
    to.write_cpsr(from.cpsr);
}

void store_interp_state(const CpuState& from, GbaCpuState& to) {
    std::memcpy(to.R, from.r, sizeof to.R);
    to.cpsr = from.packed_cpsr();
    std::memcpy(to.r13_bank, from.banked_r13, sizeof to.r13_bank);
    std::memcpy(to.r14_bank, from.banked_r14, sizeof to.r14_bank);
    std::memcpy(to.spsr_bank, from.spsr, sizeof to.spsr_bank);
    std::memcpy(to.usr_r8_r12, from.usr_r8_r12, sizeof to.usr_r8_r12);
    std::memcpy(to.fiq_r8_r12, from.fiq_r8_r12, sizeof to.fiq_r8_r12);
}

} // namespace armv4t
