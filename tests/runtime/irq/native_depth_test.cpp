// The native nesting bound: an IRQ entered past it unwinds to the host loop
// with its return kept in a continuation record, and the handler's exception
// return, run from the host loop, closes it as the native frame would have.
#include <gtest/gtest.h>

#include "irq_fixture.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/psr/psr.hpp"

namespace halvane::test {
namespace {

class NativeDepth : public GuestFixture {
protected:
    void SetUp() override {
        GuestFixture::SetUp();
        for (std::uint32_t r : {0u, 1u, 2u, 3u, 12u})
            g_cpu.R[r] = 0x1000 + r;
        runtime_call_push_return(0x08000500);
        runtime_call_push_return(0x08000600);
        g_runtime_call_stack.floor = 1;
        g_runtime_iret_depth = 7;
        g_cpu.cpsr = kSystem;
    }
    // An IRQ taken with the bound reached: the host loop catches the unwind.
    void enter_past_the_bound(std::uint32_t ret) {
        g_runtime_native_depth = kNativeDepthLimit;
        on_guest([&] { EXPECT_THROW(runtime_irq(ret), halvane::RuntimeDispatchYield); });
        runtime_native_unwound();
    }
    void handler_clobbers() {
        for (std::uint32_t r : {0u, 1u, 2u, 3u, 12u})
            g_cpu.R[r] = 0xDEAD0000 + r;
    }
};

TEST_F(NativeDepth, PastTheBoundTheGuestGoesOnAtTheVectorAndItsReturnClosesTheIrq) {
    enter_past_the_bound(0x08000104);
    EXPECT_EQ(g_runtime_native_depth, 0u);
    EXPECT_EQ(g_cpu.R[15], 0x18u) << "the host loop runs the vector";
    EXPECT_EQ(psr_mode(g_cpu.cpsr), kModeIrq);
    EXPECT_EQ(g_runtime_irq_depth, 1u);
    EXPECT_EQ(runtime_call_stack_floor(), 2u) << "the handler's floor";
    ASSERT_EQ(g_runtime_irq_continuations.count, 1u);

    // A second IRQ inside the handler, also past the bound, and both returns
    // (the handler keeps its SPSR across the nested one, as a nesting one must).
    const std::uint32_t spsr = g_cpu.spsr_bank[cpu_bank_index(kModeIrq)];
    g_cpu.cpsr &= ~0x80u;
    runtime_call_push_return(0x03000100);
    enter_past_the_bound(0x03000040);
    EXPECT_EQ(g_runtime_irq_depth, 2u);
    handler_clobbers();
    runtime_exception_return(0x03000040);
    EXPECT_EQ(g_runtime_irq_depth, 1u);
    EXPECT_EQ(g_cpu.R[0], 0x1000u) << "the inner handler's R0 was the outer's";
    EXPECT_EQ(runtime_call_stack_floor(), 2u);

    handler_clobbers();
    g_cpu.spsr_bank[cpu_bank_index(kModeIrq)] = spsr;
    runtime_exception_return(0x08000104);
    EXPECT_EQ(g_cpu.R[15], 0x08000104u);
    EXPECT_EQ(psr_mode(g_cpu.cpsr), psr_mode(kSystem));
    EXPECT_EQ(g_runtime_irq_depth, 0u);
    EXPECT_EQ(g_runtime_irq_continuations.count, 0u);
    EXPECT_EQ(runtime_call_stack_floor(), 1u);
    EXPECT_EQ(g_runtime_iret_depth, 7u) << "the interrupted code's marker";
    for (std::uint32_t r : {0u, 1u, 2u, 3u, 12u})
        EXPECT_EQ(g_cpu.R[r], 0x1000 + r) << "R" << r;
}

// A state loaded from the host loop replaces the interrupted code.
TEST_F(NativeDepth, ALoadedCpuForgetsTheUnwoundIrqs) {
    enter_past_the_bound(0x08000104);
    runtime_irq_forget_unwound();
    EXPECT_EQ(g_runtime_irq_depth, 0u);
    EXPECT_EQ(g_runtime_irq_continuations.count, 0u);
    EXPECT_EQ(runtime_call_stack_floor(), 1u);
    EXPECT_EQ(g_runtime_iret_depth, 7u);
}

} // namespace
} // namespace halvane::test
