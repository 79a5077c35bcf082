// Context capture and restore, the unwind protocol, and the call-return
// stack's owner.
#include "runtime/irq/context.hpp"

#include <algorithm>
#include <stdexcept>

#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/psr/psr.hpp"

void* g_runtime_reserved_hook = nullptr;
RuntimeExecutionContext* g_runtime_multiplayer_context = nullptr;

namespace {

gba::GbaBus* g_call_stack_owner = nullptr;

void empty_call_stack() {
    g_runtime_call_stack.top = 0;
    g_runtime_call_stack.low_water = 0;
    g_runtime_call_stack.floor = 0;
}

} // namespace

void runtime_capture_context(RuntimeExecutionContext& out) {
    out.cpu = g_cpu;
    const std::uint32_t n = runtime_call_stack_depth();
    const std::uint32_t* data = runtime_call_stack_data();
    out.call_stack.assign(data, data + n);
    out.floor = runtime_call_stack_floor();
    out.irq_depth = g_runtime_irq_depth;
    out.iret_depth = g_runtime_iret_depth;
    out.resume_pc = g_runtime_resume_pc;
    out.from_halt = g_runtime_irq_from_halt;
    out.irq_entries = g_runtime_irq_entries;
    out.reserved_hook = g_runtime_reserved_hook;
    out.read_hook = g_runtime_read_hook;
    out.ram_dispatch = g_runtime_ram_dispatch;
    out.force_interp = g_runtime_force_interp;
    out.fn_entry_hook = g_runtime_fn_entry_hook;
    out.swi_hook = g_runtime_swi_hook;
}

void runtime_restore_context(const RuntimeExecutionContext& in) {
    const std::size_t entries = in.call_stack.size();
    if (entries > RuntimeCallStack::kCapacity || entries < in.floor ||
        in.irq_continuations.size() != in.irq_depth)
        throw std::invalid_argument("invalid runtime execution context");
    for (const IrqContinuation& c : in.irq_continuations)
        if (c.top < c.floor || c.top > entries)
            throw std::invalid_argument("invalid IRQ continuation");

    g_cpu = in.cpu;
    runtime_call_stack_restore(in.call_stack.data(), static_cast<std::uint32_t>(entries));
    g_runtime_call_stack.floor = in.floor;
    g_runtime_iret_depth = in.iret_depth;
    g_runtime_irq_depth = in.irq_depth;
    g_runtime_resume_pc = in.resume_pc;
    g_runtime_irq_from_halt = in.from_halt;
    g_runtime_irq_entries = in.irq_entries;
    g_runtime_in_force_interp_step = 0;
    g_runtime_reserved_hook = in.reserved_hook;
    g_runtime_read_hook = in.read_hook;
    g_runtime_ram_dispatch = in.ram_dispatch;
    g_runtime_force_interp = in.force_interp;
    g_runtime_fn_entry_hook = in.fn_entry_hook;
    g_runtime_swi_hook = in.swi_hook;
    runtime_fast_gate_dirty();
}

void runtime_set_multiplayer_context(RuntimeExecutionContext* context) {
    g_runtime_multiplayer_context = context;
    g_runtime_unwind_requested = 0;
    g_runtime_yield_allowed = 0;
    runtime_fast_gate_dirty();
}

bool runtime_has_multiplayer_context() {
    return g_runtime_multiplayer_context != nullptr;
}

void runtime_set_yield_allowed(std::uint8_t allowed) {
    g_runtime_unwind_requested = 0;
    g_runtime_yield_allowed = allowed;
}

std::uint32_t runtime_request_unwind() {
    if (g_runtime_yield_allowed == 0)
        throw halvane::RuntimeDispatchYield{};
    g_runtime_unwind_requested = 1;
    g_runtime_unwind_pc = g_cpu.R[15];
    return 1;
}

void runtime_irq_pop_continuation() {
    std::vector<IrqContinuation>& open = g_runtime_multiplayer_context->irq_continuations;
    if (open.empty())
        throw std::logic_error("IRQ return without continuation");
    const IrqContinuation c = open.back();
    open.pop_back();
    g_cpu.R[0] = c.r0;
    g_cpu.R[1] = c.r1;
    g_cpu.R[2] = c.r2;
    g_cpu.R[3] = c.r3;
    g_cpu.R[12] = c.r12;
    RuntimeCallStack& stack = g_runtime_call_stack;
    stack.top = std::min(c.top, RuntimeCallStack::kCapacity);
    stack.low_water = std::min(stack.low_water, stack.top);
    stack.floor = c.floor;
    g_runtime_iret_depth = c.iret_depth;
    if (g_runtime_irq_depth > 0)
        g_runtime_irq_depth -= 1;
    runtime_request_unwind();
}

bool runtime_unwinding() {
    if (g_runtime_unwind_requested == 0)
        return false;
    g_cpu.R[15] = g_runtime_unwind_pc;
    return true;
}

void runtime_call_stack_attach(gba::GbaBus* owner) {
    empty_call_stack();
    g_call_stack_owner = owner;
}

void runtime_call_stack_detach() {
    empty_call_stack();
    g_call_stack_owner = nullptr;
}

gba::GbaBus* runtime_call_stack_owner() {
    return g_call_stack_owner;
}

void context_reset_for_tests() {
    g_runtime_reserved_hook = nullptr;
    g_runtime_multiplayer_context = nullptr;
    g_runtime_unwind_requested = 0;
    g_runtime_unwind_pc = 0;
    g_runtime_yield_allowed = 0;
    g_call_stack_owner = nullptr;
}
