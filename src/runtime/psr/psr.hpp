// Program status and register banks on the flat register record: every
// mode change of guest code goes through the bank switch here. CPSR and SPSR
// hold only the bits the ARM7TDMI implements (N, Z, C, V and bits 7-0); the
// others read as zero and writes to them are dropped.
//
// Also the two records exception entry and return keep: the iret marker
// (the IRQ depth at the latest return out of IRQ mode) and the SWI-return
// ledger (the continuation of each SWI that entered Supervisor mode).
// Guest thread only.
#pragma once

#include <cstdint>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/runtime_abi.h"

inline constexpr std::uint32_t kPsrImplementedBits = 0xF00000FFu;
inline constexpr std::uint32_t kModeUser = 0x10, kModeFiq = 0x11, kModeIrq = 0x12,
                               kModeSupervisor = 0x13, kModeSystem = 0x1F;

inline std::uint32_t psr_mode(std::uint32_t psr) {
    return psr & 0x1Fu;
}

inline bool psr_user_or_system(std::uint32_t mode) {
    return arm_mode_has_spsr(mode) == 0u;
}

// Moves R13, R14 and R8-R12 of mode `from` into their banks and loads those
// of mode `to`.
void runtime_bank_switch(std::uint32_t from, std::uint32_t to);

extern std::uint32_t g_runtime_iret_depth;

struct SwiLedgerEntry {
    std::uint32_t continuation; // guest R15 after the SWI
    std::uint32_t swi_pc;       // address of the SWI instruction
};

struct SwiLedger {
    static constexpr std::uint32_t kCapacity = 64;
    SwiLedgerEntry entries[kCapacity]; // oldest first
    std::uint32_t count;
};

extern SwiLedger g_runtime_swi_ledger;

// A SWI entered Supervisor mode; when 64 are held the oldest is dropped.
void runtime_swi_ledger_push(std::uint32_t continuation, std::uint32_t swi_pc);
// After state loads and rewinds.
void runtime_swi_ledger_clear();

// Bookkeeping of an exception return the interpreter made itself.
void runtime_note_exception_return(std::uint32_t old_mode);

namespace halvane {
// Empties the ledger and zeroes the iret marker.
void psr_reset_for_tests();
} // namespace halvane
