// runtime_irq: the guest enters IRQ mode as an ARMv4T core would and the
// BIOS vector runs as a nested native call. A handler that has not returned
// when that call comes back keeps being dispatched; one that runs away is
// abandoned (the IRQ is closed, its vector, IE and IME repaired and the
// interrupted code resumed at the runaway PC) or, in the end, given up.
#include "runtime/irq/irq_entry.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/trace/trace.hpp"

namespace {

constexpr std::uint32_t kIe = 0x04000200, kIf = 0x04000202, kIme = 0x04000208;
constexpr std::uint32_t kUserVector = 0x03007FFC;
constexpr std::uint32_t kIrqVector = 0x18;
constexpr std::uint32_t kBiosLastPc = 0x3FFF;
constexpr std::uint32_t kDumpDepth = 160;

struct Saved {
    std::uint32_t r0, r1, r2, r3, r12;
};

std::uint32_t abort_depth() {
    static const std::uint32_t depth =
        runtime_parse_abort_irq_depth(std::getenv("HALVANE_ABORT_ON_IRQ_DEPTH"));
    return depth;
}

[[noreturn]] __attribute__((cold)) void abort_at_depth(std::uint32_t d, std::uint32_t ret) {
    std::fprintf(stderr,
                 "runtime_irq: nesting depth %u reached (entries=%llu) ret=0x%08X cpsr=0x%08X\n",
                 static_cast<unsigned>(d), static_cast<unsigned long long>(g_runtime_irq_entries),
                 static_cast<unsigned>(ret), static_cast<unsigned>(g_cpu.cpsr));
    runtime_trace_dump(kDumpDepth);
    std::abort();
}

void restore_registers(const Saved& s) {
    g_cpu.R[0] = s.r0;
    g_cpu.R[1] = s.r1;
    g_cpu.R[2] = s.r2;
    g_cpu.R[3] = s.r3;
    g_cpu.R[12] = s.r12;
}

// The handler, or whatever it has run into, for one more native call.
void run_once(std::uint32_t pc, std::uint32_t thumb) {
    if (g_runtime_force_interp_active != 0 ||
        (g_runtime_force_interp != nullptr && g_runtime_force_interp(pc, thumb) != 0))
        runtime_force_interp_step();
    else
        runtime_dispatch(g_cpu.R[15]);
}

struct Entry {
    std::uint16_t ie, ime;
    std::uint32_t vector;
};

// Closes the IRQ without its iret: the interrupted code resumes at the
// runaway PC in its own state, and what the handler changed of the vector
// and the interrupt enables is put back.
__attribute__((cold)) void abandon(std::uint32_t d, std::uint32_t old_cpsr, const Entry& at) {
    g_runtime_iret_depth = d;
    g_runtime_abandon_resume_pc = g_cpu.R[15];
    g_runtime_abandon_resume_thumb = (old_cpsr & CPSR_T_BIT) != 0 ? 1 : 0;
    runtime_fast_gate_dirty();
    const std::uint16_t ie = bus_read_u16(kIe);
    const std::uint16_t ime = bus_read_u16(kIme);
    const std::uint32_t vector = bus_read_u32(kUserVector);
    if (vector != at.vector) {
        bus_write_u32(kUserVector, at.vector);
        std::fprintf(stderr, "runtime_irq: restore ISR vector at close: 0x%08X->0x%08X\n",
                     static_cast<unsigned>(vector), static_cast<unsigned>(at.vector));
    }
    if (ie != at.ie || ime != at.ime) {
        bus_write_u16(kIe, at.ie);
        bus_write_u16(kIme, at.ime);
        std::fprintf(stderr,
                     "runtime_irq: restore IRQ enable at close: IE 0x%04X->0x%04X IME "
                     "0x%04X->0x%04X\n",
                     static_cast<unsigned>(ie), static_cast<unsigned>(at.ie),
                     static_cast<unsigned>(ime), static_cast<unsigned>(at.ime));
    }
}

// Keeps the handler running until it returns, runs away or is given up on.
// true: it returned (or was given up on) and the registers come back.
__attribute__((noinline)) bool run_until_return(std::uint32_t d, std::uint32_t old_cpsr,
                                                const Entry& at) {
    const std::uint64_t v0 = g_runtime_vblank_starts;
    std::uint32_t budget = kIrqGiveUpRuns - 1;
    std::uint32_t at_floor = 0;
    for (;;) {
        run_once(g_cpu.R[15] & ~1u, (g_cpu.cpsr & CPSR_T_BIT) != 0 ? 1u : 0u);
        const std::uint64_t vblanks = g_runtime_vblank_starts - v0;
        if (vblanks > kIrqAbandonVblanks) {
            std::fprintf(stderr,
                         "runtime_irq: handler at depth %u abandoned without an iret (%llu "
                         "vblanks, pc=0x%08X) \xE2\x80\x94 closing the IRQ (flow-continuation "
                         "resume pc=0x%08X)\n",
                         static_cast<unsigned>(d), static_cast<unsigned long long>(vblanks),
                         static_cast<unsigned>(g_cpu.R[15]), static_cast<unsigned>(g_cpu.R[15]));
            abandon(d, old_cpsr, at);
            return false;
        }
        if (runtime_call_stack_floor() >= runtime_call_stack_depth() && g_cpu.R[15] > kBiosLastPc) {
            if (++at_floor == kIrqAbandonAtFloorRuns) {
                std::fprintf(stderr,
                             "runtime_irq: handler at depth %u abandoned without an iret (ledger "
                             "at floor, pc=0x%08X) \xE2\x80\x94 closing the IRQ (flow-continuation "
                             "resume pc=0x%08X)\n",
                             static_cast<unsigned>(d), static_cast<unsigned>(g_cpu.R[15]),
                             static_cast<unsigned>(g_cpu.R[15]));
                abandon(d, old_cpsr, at);
                return false;
            }
        } else {
            at_floor = 0;
        }
        if (g_runtime_iret_depth == d)
            return true;
        if (g_runtime_stop_requested != 0)
            return false; // the run ends here; nothing resumes the interrupted code
        if (--budget == 0) {
            std::fprintf(stderr,
                         "runtime_irq: handler at depth %u did not iret after %u dispatches "
                         "(R15=0x%08X, cpsr=0x%08X) \xE2\x80\x94 abandoning\n",
                         static_cast<unsigned>(d), static_cast<unsigned>(kIrqGiveUpRuns),
                         static_cast<unsigned>(g_cpu.R[15]), static_cast<unsigned>(g_cpu.cpsr));
            runtime_trace_dump(kDumpDepth);
            return true;
        }
    }
}

// The driver runs the handler under its own host loop.
__attribute__((cold)) void hand_to_driver(const Saved& s, std::uint32_t floor, std::uint32_t top,
                                          std::uint32_t marker) {
    g_runtime_multiplayer_context->irq_continuations.push_back(
        {s.r0, s.r1, s.r2, s.r3, s.r12, floor, top, marker});
    if (g_runtime_yield_allowed == 0)
        throw halvane::RuntimeDispatchYield{};
    g_runtime_unwind_requested = 1;
    g_runtime_unwind_pc = g_cpu.R[15];
}

void enter_irq_mode(std::uint32_t old, std::uint32_t ret) {
    if (halvane::cpu_bank_index(psr_mode(old)) != halvane::cpu_bank_index(kModeIrq))
        runtime_bank_switch(old, kModeIrq);
    g_cpu.cpsr = (old & ~0xFFu) | (old & 0x40u) | 0x92u;
    g_cpu.spsr_bank[halvane::cpu_bank_index(kModeIrq)] = old;
    g_cpu.R[14] = ret + 4;
    g_cpu.R[15] = kIrqVector;
}

// The newest open IRQ ends: its registers come back when it returned, and the
// call-return floor and iret marker of the code it interrupted.
void close_newest(bool returned) {
    IrqContinuationStack& k = g_runtime_irq_continuations;
    const IrqContinuation& c = k.records[--k.count];
    if (returned)
        restore_registers({c.r0, c.r1, c.r2, c.r3, c.r12});
    g_runtime_irq_depth -= 1;
    g_runtime_call_stack.floor = c.floor;
    g_runtime_iret_depth = c.iret_depth;
}

// Every record open and unwound: the oldest, whose return is furthest away,
// is dropped so that the newest can be kept.
__attribute__((cold)) void forget_oldest() {
    IrqContinuationStack& k = g_runtime_irq_continuations;
    static bool told = false;
    if (!told)
        std::fprintf(stderr,
                     "runtime_irq: %u IRQs open without a return; forgetting the oldest ones\n",
                     static_cast<unsigned>(k.count));
    told = true;
    std::copy(k.records + 1, k.records + k.count, k.records);
    k.count -= 1;
    g_runtime_irq_depth -= 1;
}

} // namespace

std::uint32_t runtime_parse_abort_irq_depth(const char* value) {
    if (value == nullptr || *value == '\0')
        return 0;
    errno = 0;
    char* end = nullptr;
    const unsigned long n = std::strtoul(value, &end, 10);
    if (errno != 0 || end == value || n > 0xFFFFFFFFul)
        return 0;
    return static_cast<std::uint32_t>(n);
}

void runtime_native_enter() {
    if (++g_runtime_native_depth > kNativeDepthLimit)
        throw halvane::RuntimeDispatchYield{};
}

void runtime_native_unwound() {
    g_runtime_native_depth = 0;
    g_runtime_irq_continuations.native = 0;
}

bool runtime_irq_close_unwound() {
    IrqContinuationStack& k = g_runtime_irq_continuations;
    if (k.native != 0 || k.count == 0 || k.count != g_runtime_irq_depth)
        return false;
    close_newest(true);
    return true;
}

void runtime_irq_forget_unwound() {
    IrqContinuationStack& k = g_runtime_irq_continuations;
    if (k.native != 0 || k.count == 0 || k.count > g_runtime_irq_depth)
        return;
    g_runtime_irq_depth -= k.count;
    g_runtime_call_stack.floor = k.records[0].floor;
    g_runtime_iret_depth = k.records[0].iret_depth;
    k.count = 0;
}

extern "C" std::uint32_t runtime_irq(std::uint32_t ret) {
    IrqContinuationStack& k = g_runtime_irq_continuations;
    if (k.count == IrqContinuationStack::kCapacity && g_runtime_multiplayer_context == nullptr) {
        if (k.native != 0)
            throw halvane::RuntimeDispatchYield{}; // taken again from the host loop
        forget_oldest();
    }
    const std::uint32_t d = g_runtime_irq_depth + 1;
    g_runtime_irq_depth = d;
    ++g_runtime_irq_entries;
    g_runtime_irq_max_depth = std::max<std::uint64_t>(g_runtime_irq_max_depth, d);
    const std::uint32_t limit = abort_depth();
    if (limit > 0 && d >= limit)
        abort_at_depth(d, ret);

    const Saved saved = {g_cpu.R[0], g_cpu.R[1], g_cpu.R[2], g_cpu.R[3], g_cpu.R[12]};
    Entry at;
    at.ie = bus_read_u16(kIe);
    at.ime = bus_read_u16(kIme);
    at.vector = bus_read_u32(kUserVector);
    const std::uint32_t src = static_cast<std::uint32_t>(bus_read_u16(kIe) & bus_read_u16(kIf));
    const std::uint32_t old = g_cpu.cpsr;
    if (g_runtime_trace_enabled != 0)
        runtime_trace_event(kTraceIrq, ret, src, old, d);
    runtime_irq_log_record(src, ret, old);

    enter_irq_mode(old, ret);
    const std::uint32_t marker = g_runtime_iret_depth;
    g_runtime_iret_depth = 0;
    const std::uint32_t floor = runtime_call_stack_floor();
    g_runtime_call_stack.floor = runtime_call_stack_depth();

    if (g_runtime_multiplayer_context != nullptr) {
        hand_to_driver(saved, floor, g_runtime_call_stack.floor, marker);
        return marker;
    }

    k.records[k.count++] = {
        saved.r0, saved.r1, saved.r2, saved.r3, saved.r12, floor, g_runtime_call_stack.floor,
        marker};
    // Past the bound the host loop runs the handler from the vector; the
    // record waits for its exception return.
    runtime_native_enter();
    k.native += 1;
    run_once(kIrqVector, 0);
    const bool returned = g_runtime_iret_depth == d || run_until_return(d, old, at);
    k.native -= 1;
    runtime_native_leave();
    close_newest(returned);
    return marker;
}
