// Exception return and its bookkeeping: the iret marker that tells IRQ entry
// its handler has returned, and the SWI-return ledger that keeps a
// Supervisor return on the continuation the SWI recorded.
#include <cstdio>
#include <cstring>

#include "runtime/irq/context.hpp"
#include "runtime/irq/continuation.hpp"
#include "runtime/irq/irq_state.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/psr/refill.hpp"

std::uint32_t g_runtime_iret_depth = 0;
constinit SwiLedger g_runtime_swi_ledger = {};

namespace {

// A Supervisor return to pc: the newest ledger entry decides where it lands.
std::uint32_t svc_return_target(std::uint32_t pc) {
    SwiLedger& l = g_runtime_swi_ledger;
    if (l.count == 0)
        return pc;
    const SwiLedgerEntry e = l.entries[--l.count];
    if (((pc ^ e.continuation) & ~1u) == 0)
        return pc;
    std::fprintf(stderr,
                 "runtime_arm: SWI-return ledger override: SVC return wants pc=0x%08X but the SWI "
                 "at 0x%08X recorded continuation 0x%08X \xE2\x80\x94 keeping the recorded "
                 "continuation (issue #30 R1)\n",
                 static_cast<unsigned>(pc), static_cast<unsigned>(e.swi_pc),
                 static_cast<unsigned>(e.continuation));
    return e.continuation & ~1u;
}

// The current mode's SPSR; CPSR in User and System.
std::uint32_t return_psr() {
    const std::uint32_t mode = psr_mode(g_cpu.cpsr);
    if (psr_user_or_system(mode))
        return g_cpu.cpsr;
    return g_cpu.spsr_bank[halvane::cpu_bank_index(mode)];
}

// CPSR = the current SPSR, with the bank switch to its mode.
void restore_from_spsr(std::uint32_t old_mode) {
    const std::uint32_t s =
        g_cpu.spsr_bank[halvane::cpu_bank_index(old_mode)] & kPsrImplementedBits;
    runtime_bank_switch(old_mode, s);
    g_cpu.cpsr = s;
}

// The IRQ's return: its record closes, or a driver's continuation.
void close_irq() {
    if (!runtime_irq_close_unwound())
        g_runtime_iret_depth = g_runtime_irq_depth;
    if (g_runtime_multiplayer_context != nullptr)
        runtime_irq_pop_continuation();
}

} // namespace

extern "C" {

std::uint32_t runtime_exception_return_refill(std::uint32_t pc) {
    return return_refill_cycles(pc, (return_psr() & CPSR_T_BIT) != 0);
}

void runtime_exception_return(std::uint32_t pc) {
    const std::uint32_t mode = psr_mode(g_cpu.cpsr);
    if (psr_user_or_system(mode)) {
        g_cpu.R[15] = pc;
        return;
    }
    restore_from_spsr(mode);
    if (mode == kModeIrq) {
        g_cpu.R[15] = pc;
        close_irq();
    } else if (mode == kModeSupervisor) {
        g_cpu.R[15] = svc_return_target(pc);
    } else {
        g_cpu.R[15] = pc;
    }
}

void runtime_restore_cpsr_from_spsr(void) {
    const std::uint32_t mode = psr_mode(g_cpu.cpsr);
    if (!psr_user_or_system(mode))
        restore_from_spsr(mode);
}

} // extern "C"

void runtime_note_exception_return(std::uint32_t old_mode) {
    if (old_mode == kModeIrq) {
        close_irq();
    } else if (old_mode == kModeSupervisor)
        g_cpu.R[15] = svc_return_target(g_cpu.R[15]);
}

void runtime_swi_ledger_push(std::uint32_t continuation, std::uint32_t swi_pc) {
    SwiLedger& l = g_runtime_swi_ledger;
    if (l.count == SwiLedger::kCapacity) {
        std::memmove(&l.entries[0], &l.entries[1],
                     (SwiLedger::kCapacity - 1) * sizeof l.entries[0]);
        --l.count;
    }
    l.entries[l.count++] = {continuation, swi_pc};
}

void runtime_swi_ledger_clear() {
    g_runtime_swi_ledger.count = 0;
}

void halvane::psr_reset_for_tests() {
    g_runtime_swi_ledger = {};
    g_runtime_iret_depth = 0;
}
