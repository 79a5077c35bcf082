// Whole Thumb return instructions of the BIOS translation: BX LR, POP {PC}
// and POP {R4-R7, PC}. Each ends in a native return when its target is on the
// call-return stack and otherwise dispatches as its last action, so this file
// builds with -O2 like dispatch itself.
#include <cstdint>

#include "runtime/call_stack/call_stack.hpp"
#include "runtime/psr/refill.hpp"

namespace {

inline void trace_insn() {
    if (g_runtime_insn_trace != 0)
        runtime_insn_fp();
}

} // namespace

extern "C" {

void runtime_return_bx_lr(void) {
    trace_insn();
    const std::uint32_t t = g_cpu.R[14];
    const bool thumb = (t & 1u) != 0;
    g_cpu.R[15] = t & ~1u;
    g_cpu.cpsr = (g_cpu.cpsr & ~CPSR_T_BIT) | (thumb ? CPSR_T_BIT : 0u);
    runtime_tick(3 + return_refill_cycles(t, thumb));
    if (runtime_call_should_return(g_cpu.R[15]) & 1u)
        return;
    runtime_dispatch_with_exchange(t);
}

void runtime_return_pop_pc(void) {
    trace_insn();
    const std::uint32_t a = g_cpu.R[13];
    const std::uint32_t c = runtime_mem_cycles(a & ~3u, 4, 0);
    const std::uint32_t v = bus_read_u32(a & ~3u);
    g_cpu.R[13] = a + 4;
    g_cpu.R[15] = v & ~1u;
    runtime_tick(c + 4 + return_refill_cycles(v, true));
    if (runtime_call_should_return(g_cpu.R[15]) & 1u)
        return;
    runtime_dispatch(g_cpu.R[15]);
}

void runtime_return_pop_r4_r7_pc(void) {
    trace_insn();
    const std::uint32_t a = g_cpu.R[13];
    const std::uint32_t b = a & ~3u;
    std::uint32_t cycles = 4;
    for (std::uint32_t i = 0; i < 4; ++i) {
        cycles += runtime_mem_cycles(b + 4 * i, 4, i != 0 ? 1u : 0u);
        g_cpu.R[4 + i] = bus_read_u32(b + 4 * i);
    }
    cycles += runtime_mem_cycles(b + 16, 4, 1);
    const std::uint32_t v = bus_read_u32(b + 16);
    g_cpu.R[13] = a + 20;
    g_cpu.R[15] = v & ~1u;
    runtime_tick(cycles + return_refill_cycles(v, true));
    if (runtime_call_should_return(g_cpu.R[15]) & 1u)
        return;
    runtime_dispatch(g_cpu.R[15]);
}

} // extern "C"
