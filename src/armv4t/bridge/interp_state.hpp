// Moving the guest registers between the runtime's record `g_cpu` and the
// interpreter's register file, around every interpreted instruction (inline:
// the forced interpreter pays for both on each step).
#pragma once

#include <cstring>

#include "armv4t/interpreter/cpu_state.hpp"
#include "runtime/runtime_abi.h"

namespace armv4t {

static_assert(sizeof GbaCpuState::R == sizeof CpuState::r);
static_assert(sizeof GbaCpuState::r13_bank == sizeof CpuState::banked_r13);
static_assert(sizeof GbaCpuState::r14_bank == sizeof CpuState::banked_r14);
static_assert(sizeof GbaCpuState::spsr_bank == sizeof CpuState::spsr);
static_assert(sizeof GbaCpuState::usr_r8_r12 == sizeof CpuState::usr_r8_r12);
static_assert(sizeof GbaCpuState::fiq_r8_r12 == sizeof CpuState::fiq_r8_r12);

// Registers and banks word for word; CPSR unpacked into flags, mode and thumb.
inline void load_interp_state(const GbaCpuState& from, CpuState& to) {
    std::memcpy(to.r, from.R, sizeof to.r);
    std::memcpy(to.banked_r13, from.r13_bank, sizeof to.banked_r13);
    std::memcpy(to.banked_r14, from.r14_bank, sizeof to.banked_r14);
    std::memcpy(to.spsr, from.spsr_bank, sizeof to.spsr);
    std::memcpy(to.usr_r8_r12, from.usr_r8_r12, sizeof to.usr_r8_r12);
    std::memcpy(to.fiq_r8_r12, from.fiq_r8_r12, sizeof to.fiq_r8_r12);
    // The registers above already belong to the record's mode: no bank switch.
    to.mode = static_cast<std::uint8_t>(from.cpsr & 0x1Fu);
    to.unpack_psr(from.cpsr);
}

// The inverse; the CPSR is rebuilt from the bits that exist.
inline void store_interp_state(const CpuState& from, GbaCpuState& to) {
    std::memcpy(to.R, from.r, sizeof to.R);
    to.cpsr = from.packed_cpsr();
    std::memcpy(to.r13_bank, from.banked_r13, sizeof to.r13_bank);
    std::memcpy(to.r14_bank, from.banked_r14, sizeof to.r14_bank);
    std::memcpy(to.spsr_bank, from.spsr, sizeof to.spsr_bank);
    std::memcpy(to.usr_r8_r12, from.usr_r8_r12, sizeof to.usr_r8_r12);
    std::memcpy(to.fiq_r8_r12, from.fiq_r8_r12, sizeof to.fiq_r8_r12);
}

} // namespace armv4t
