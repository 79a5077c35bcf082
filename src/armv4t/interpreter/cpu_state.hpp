// The reference ARMv4T interpreter: a register file of its own (`CpuState`)
// that executes one decoded instruction at a time against an `armv4t::Bus`
// and reports what happened. It enters no exception itself: SWI, undefined
// and unimplemented instructions go back to the caller. CPSR and SPSR keep
// only the bits the ARM7TDMI implements (N Z C V, I F T, mode); the rest read
// as zero and writes to them are dropped.
//
// Nothing here allocates, locks or prints; a timing-free bus costs no virtual
// timing calls, and a null cycle pointer skips timing altogether.
#pragma once

#include "armv4t/bus.hpp"
#include "armv4t/cpu_rules.h"
#include "armv4t/decoded_insn.hpp"

#include <cstdint>

namespace armv4t {

enum class StepResult : std::uint8_t {
    Next = 0,            // R15 advanced by 2 or 4 (also a failed condition)
    Branch = 1,          // R15 written
    ExceptionReturn = 2, // R15 written and CPSR restored from the SPSR
    SoftwareInterrupt = 3,
    Undefined = 4,
    NotImplemented = 5,
};

// "Next", "Branch", "ExceptionReturn", "SoftwareInterrupt", "Undefined",
// "NotImplemented"; "?" for anything else.
const char* step_result_name(StepResult result);

// Bits of CpuState::flags.
inline constexpr std::uint8_t kFlagN = 0x01;
inline constexpr std::uint8_t kFlagZ = 0x02;
inline constexpr std::uint8_t kFlagC = 0x04;
inline constexpr std::uint8_t kFlagV = 0x08;
inline constexpr std::uint8_t kFlagI = 0x10;
inline constexpr std::uint8_t kFlagF = 0x20;
inline constexpr std::uint8_t kFlagT = 0x40;

// Processor modes.
inline constexpr std::uint8_t kModeUser = 0x10;
inline constexpr std::uint8_t kModeFiq = 0x11;
inline constexpr std::uint8_t kModeIrq = 0x12;
inline constexpr std::uint8_t kModeSupervisor = 0x13;
inline constexpr std::uint8_t kModeAbort = 0x17;
inline constexpr std::uint8_t kModeUndefined = 0x1B;
inline constexpr std::uint8_t kModeSystem = 0x1F;

// The PSR bits that exist; everything else reads as zero.
inline constexpr std::uint32_t kPsrImplementedBits = 0xF00000FFu;

// Bank of a mode: FIQ 1, IRQ 2, Supervisor 3, Abort 4, Undefined 5, else 0.
constexpr std::uint8_t bank_of_mode(std::uint32_t mode) {
    return static_cast<std::uint8_t>(arm_bank_of_mode(mode));
}

// User and System, the two modes without an SPSR.
constexpr bool is_unprivileged_bank(std::uint32_t mode) {
    return arm_mode_has_spsr(mode) == 0u;
}

namespace cond_detail {
// The condition table of cpu_rules.h indexed by CpuState::flags, whose low
// four bits hold N, Z, C, V in the reverse of the CPSR's order.
struct FlagsOrderMasks {
    std::uint16_t mask[16] = {};
    constexpr FlagsOrderMasks() {
        for (unsigned cond = 0; cond < 16; ++cond)
            for (unsigned f = 0; f < 16; ++f) {
                const unsigned nzcv = ((f & kFlagN) ? 8u : 0u) | ((f & kFlagZ) ? 4u : 0u) |
                                      ((f & kFlagC) ? 2u : 0u) | ((f & kFlagV) ? 1u : 0u);
                if ((k_arm_condition_masks[cond] >> nzcv) & 1u)
                    mask[cond] = static_cast<std::uint16_t>(mask[cond] | (1u << f));
            }
    }
};

inline constexpr FlagsOrderMasks kConditionMasks{};

} // namespace cond_detail

// The condition code against `*flags` (CpuState::flags: N Z C V in bits 0-3).
inline bool condition_passes(std::uint8_t cond, const std::uint8_t* flags) {
    return cond < 16 && ((cond_detail::kConditionMasks.mask[cond] >> (*flags & 0x0F)) & 1u) != 0;
}

struct ShifterResult {
    std::uint32_t value;
    std::uint32_t carry; // 0 or 1
};

struct CpuState {
    std::uint32_t r[16] = {};        // R15: the address of the instruction being executed
    std::uint8_t flags = 0;          // kFlag*; bit 7 has no meaning and is kept
    std::uint8_t mode = kModeSystem; // low 5 bits; the upper 3 are kept
    std::uint32_t banked_r13[6] = {};
    std::uint32_t banked_r14[6] = {};
    std::uint32_t spsr[6] = {};
    std::uint32_t usr_r8_r12[5] = {}; // while FIQ runs
    std::uint32_t fiq_r8_r12[5] = {}; // while another mode runs
    std::uint8_t thumb = 0;           // copy of kFlagT

    // Executes `insn` (decoded at R15). With `cycles` set, stores the
    // instruction's cycle count there.
    StepResult execute(Bus& bus, const DecodedInsn& insn, std::uint32_t* cycles);

    // Operand 2 of data processing with its carry-out.
    ShifterResult shifter_operand(const DecodedInsn& insn) const;

    std::uint32_t packed_cpsr() const {
        const std::uint32_t f = flags;
        return ((f & kFlagN) << 31) | ((f & kFlagZ) << 29) | ((f & kFlagC) << 27) |
               ((f & kFlagV) << 25) | ((f & kFlagI) << 3) | ((f & kFlagF) << 1) |
               ((f & kFlagT) >> 1) | (mode & 0x1Fu);
    }
    // CPSR = value (unimplemented bits dropped), switching banks on a change
    // of bank.
    void write_cpsr(std::uint32_t value);
    // Flags, mode and thumb from a PSR value, leaving the banks alone: for
    // registers that already belong to that mode.
    void unpack_psr(std::uint32_t value) {
        flags = static_cast<std::uint8_t>((flags & 0x80u) | ((value >> 31) & 1u) |
                                          ((value >> 29) & 2u) | ((value >> 27) & 4u) |
                                          ((value >> 25) & 8u) | ((value >> 3) & kFlagI) |
                                          ((value >> 1) & kFlagF) | ((value << 1) & kFlagT));
        mode = static_cast<std::uint8_t>((mode & 0xE0u) | (value & 0x1Fu));
        thumb = static_cast<std::uint8_t>((value >> 5) & 1u);
    }

    // CPSR = SPSR of the current mode, with the bank switch; nothing in User/System.
    void restore_cpsr_from_spsr();
    // restore_cpsr_from_spsr, then R15 = pc (not aligned).
    void return_from_exception(std::uint32_t pc);
    void enter_irq(std::uint32_t return_pc);
    void enter_swi(std::uint32_t return_pc);

    std::uint8_t current_mode() const { return static_cast<std::uint8_t>(mode & 0x1Fu); }
    std::uint8_t current_bank() const { return bank_of_mode(mode); }
    bool carry() const { return (flags & kFlagC) != 0; }

    // The User-bank view of register `reg` (LDM/STM with the S bit).
    std::uint32_t read_user_reg(unsigned reg) const;
    void write_user_reg(unsigned reg, std::uint32_t value);

    // Moves R13/R14 (and R8-R12 when FIQ is involved) from the bank of
    // `from_mode` to that of `to_mode`.
    void switch_banks(std::uint32_t from_mode, std::uint32_t to_mode);

    // The arrays the bank rules of cpu_rules.h move between.
    ArmBankedRegs banked_regs() { return {r, banked_r13, banked_r14, usr_r8_r12, fiq_r8_r12}; }
};

// R[reg], or for R15 the instruction address + 8 (ARM) / + 4 (Thumb).
inline std::uint32_t read_operand_register(const std::uint32_t* r, std::uint8_t reg,
                                           const DecodedInsn& insn) {
    if (reg == 15)
        return insn.pc + (insn.thumb ? 4u : 8u);
    return r[reg];
}
// What a store of R15 writes: ARM address + 12; Thumb ((address + 4) & ~2) + 4.
std::uint32_t pc_store_value(const DecodedInsn& insn);

} // namespace armv4t
