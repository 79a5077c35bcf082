// runtime_swi: a translated SWI. The software BIOS may take the call; else
// the guest enters Supervisor mode as an ARMv4T core would and the BIOS SWI
// vector runs as a nested native call, whose exception return sets R15.
#include <cstdio>
#include <cstdlib>

#include "runtime/break_check/break_state.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/trace/trace.hpp"

thread_local std::uint32_t g_runtime_swi_tls_imm = 0;

namespace {

constexpr std::uint32_t kSwiVector = 0x08;
constexpr std::uint32_t kIwramFlags = 0x03007FF8;

bool swi_trace() {
    return std::getenv("HALVANE_SWI_TRACE") != nullptr;
}

// The sequential fetch wait of the SWI's own region.
std::uint32_t fetch_wait(std::uint32_t swi_pc, bool thumb) {
    if (swi_pc > 0x0FFFFFFFu)
        return 0;
    const std::uint32_t r = swi_pc >> 24;
    return thumb ? g_runtime_waits.s16[r] : g_runtime_waits.s32[r];
}

} // namespace

extern "C" void runtime_swi(std::uint32_t imm) {
    const std::uint32_t ret = g_cpu.R[15];
    const std::uint32_t old = g_cpu.cpsr;
    if (g_runtime_trace_enabled != 0)
        runtime_trace_event(kTraceSwi, ret, imm, old, 0);
    const std::uint32_t iwflags = bus_read_u32(kIwramFlags);
    runtime_swi_log_record(imm, ret, g_cpu.R[0], g_cpu.R[1], g_cpu.R[2], g_cpu.R[14], iwflags);

    const bool thumb = (old & CPSR_T_BIT) != 0;
    const std::uint32_t swi_pc = thumb ? ret - 2 : ret - 4;
    const std::uint32_t number = thumb ? imm & 0xFFu : (imm >> 16) & 0xFFu;
    const std::uint32_t w = fetch_wait(swi_pc, thumb);

    if (g_runtime_swi_hook != nullptr && g_runtime_swi_hook(number) != 0) {
        if (swi_trace())
            std::fprintf(stderr, "runtime_swi: HLE took swi=0x%02X ret=0x%08X cpsr=0x%08X\n",
                         static_cast<unsigned>(number), static_cast<unsigned>(ret),
                         static_cast<unsigned>(old));
        runtime_tick(1 + w);
        return;
    }

    if (halvane::cpu_bank_index(psr_mode(old)) != halvane::cpu_bank_index(kModeSupervisor))
        runtime_bank_switch(old, kModeSupervisor);
    const std::uint32_t next = (old & ~0xFFu) | (old & 0x40u) | 0x93u;
    g_cpu.cpsr = next;
    g_cpu.spsr_bank[halvane::cpu_bank_index(kModeSupervisor)] = old;
    g_cpu.R[14] = ret;
    g_cpu.R[15] = kSwiVector;
    if (swi_trace())
        std::fprintf(stderr,
                     "runtime_swi: LLE bank swi_imm=0x%X ret=0x%08X cpsr 0x%08X -> 0x%08X "
                     "(spsr_svc=0x%08X)\n",
                     static_cast<unsigned>(imm), static_cast<unsigned>(ret),
                     static_cast<unsigned>(old), static_cast<unsigned>(next),
                     static_cast<unsigned>(old));
    runtime_tick(3 + w);
    // Forced interpretation steps the BIOS from its vector itself: native code
    // entered here would run on past a call that never returns (SoftReset
    // jumps to the cartridge) into whatever the executable was built from.
    if (g_runtime_force_interp_active != 0)
        return;
    runtime_swi_ledger_push(ret, swi_pc);
    runtime_dispatch(kSwiVector);
}

void runtime_swi_tls() {
    runtime_swi(g_runtime_swi_tls_imm);
}
