// What an open IRQ owes its return, and the bound on native nesting. Each
// runtime_irq keeps its return needs in a record here, not in its frame:
// past kNativeDepthLimit nested IRQ and bridge frames the runtime unwinds to
// the host loop, which goes on at the same guest state, and the guest's
// exception return then closes the records whose frames are gone.
#pragma once

#include <cstdint>

struct IrqContinuation {
    std::uint32_t r0, r1, r2, r3, r12; // the interrupted registers
    std::uint32_t floor;               // call-return floor before the IRQ
    std::uint32_t top;                 // call-return top at the IRQ
    std::uint32_t iret_depth;          // the iret marker before the IRQ
};

// Open IRQs, oldest first; the newest `native` still have a runtime_irq frame.
struct IrqContinuationStack {
    static constexpr std::uint32_t kCapacity = 1024;
    IrqContinuation records[kCapacity];
    std::uint32_t count;
    std::uint32_t native;
};
extern IrqContinuationStack g_runtime_irq_continuations;

// IRQ entries and bridges nested on the native stack.
inline constexpr std::uint32_t kNativeDepthLimit = 32;
extern std::uint32_t g_runtime_native_depth;

// One more nested frame; past the limit throws halvane::RuntimeDispatchYield
// (R15 already holds where the guest goes on).
void runtime_native_enter();
inline void runtime_native_leave() {
    g_runtime_native_depth -= 1;
}
// The host loop caught an unwind: no native frame is left below it.
void runtime_native_unwound();
// An exception return from IRQ mode: closes the newest record when its frame
// was unwound (restoring what runtime_irq would have). true when it did.
bool runtime_irq_close_unwound();
// A loaded CPU replaces the interrupted code: the unwound records close
// without their returns.
void runtime_irq_forget_unwound();
