// One guest context on the translated-code side, for a driver that runs
// several on one host thread by swapping them: capture, validated restore,
// the IRQ continuations such a driver keeps, and the unwind protocol that
// leaves translated frames without throwing. Nothing installs a context in
// this build. Also the call-return stack's attachment to a run.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/abi/guest_memory.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/irq/continuation.hpp"
#include "runtime/irq/irq_entry.hpp"

namespace gba {
class GbaBus;
}

struct RuntimeExecutionContext;
using RuntimeRamCodeGate = int (*)(std::uint32_t pc, std::uint32_t thumb);
using RuntimeRamCodeNotify = void (*)(std::uint32_t pc, RuntimeExecutionContext* context);
using RuntimeDispatchClaim = int (*)(std::uint32_t pc, std::uint32_t thumb);

struct RuntimeExecutionContext {
    GbaCpuState cpu{};
    std::vector<std::uint32_t> call_stack; // bottom first
    std::vector<IrqContinuation> irq_continuations;
    std::uint32_t floor = 0;
    std::uint32_t irq_depth = 0;
    std::uint32_t iret_depth = 0;
    std::uint32_t resume_pc = 0;
    std::uint32_t from_halt = 0;
    std::uint64_t irq_entries = 0;
    void* reserved_hook = nullptr;
    RuntimeReadHook read_hook = nullptr;
    RuntimeDispatchPredicate ram_dispatch = nullptr;
    RuntimeRamCodeGate ram_code_gate = nullptr;     // the driver's; never captured
    RuntimeRamCodeNotify ram_code_notify = nullptr; // the driver's; never captured
    RuntimeDispatchPredicate force_interp = nullptr;
    void (*fn_entry_hook)(std::uint32_t pc) = nullptr;
    RuntimeSwiHook swi_hook = nullptr;
    RuntimeDispatchClaim dispatch_claim = nullptr; // the driver's; never captured
};

// Cleared by the shell at start; nothing else reads it.
extern void* g_runtime_reserved_hook;
extern RuntimeExecutionContext* g_runtime_multiplayer_context;

// Copies the live context in; irq_continuations is left alone.
void runtime_capture_context(RuntimeExecutionContext& out);
// Throws std::invalid_argument, changing nothing, when the record cannot be
// a live context; otherwise loads it.
void runtime_restore_context(const RuntimeExecutionContext& in);

void runtime_set_multiplayer_context(RuntimeExecutionContext* context);
bool runtime_has_multiplayer_context();
void runtime_set_yield_allowed(std::uint8_t allowed);
// Throws halvane::RuntimeDispatchYield unless yielding is allowed; then
// requests the unwind at R15 and answers 1.
std::uint32_t runtime_request_unwind();
// The request flag; while set R15 is put back to the unwind PC.
bool runtime_unwinding();

// An exception return from IRQ mode with a multiplayer context installed
// (R15 already the return PC): the newest of its IRQ continuations closes the
// IRQ (R0-R3 and R12, the call-return top and floor, the iret marker back,
// the IRQ depth one less) and the unwind is requested at the return PC, as
// runtime_request_unwind does. Throws std::logic_error "IRQ return without
// continuation" when it keeps none.
void runtime_irq_pop_continuation();

// At the start and end of a run: the call-return stack emptied, its owner
// recorded or cleared.
void runtime_call_stack_attach(gba::GbaBus* owner);
void runtime_call_stack_detach();
gba::GbaBus* runtime_call_stack_owner();

// Context, unwind and owner state back to start-up.
void context_reset_for_tests();
