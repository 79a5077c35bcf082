// With a multiplayer context installed, an exception return from IRQ mode
// (translated code's or the interpreter's) closes the IRQ from the newest
// continuation the context keeps, and unwinds to the return PC.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/irq/irq_state.hpp"
#include "runtime/psr/psr.hpp"

namespace {

constexpr std::uint32_t kIrq = 0x92;    // IRQ mode, IRQs masked
constexpr std::uint32_t kSystem = 0x1F; // what the handler returns to

class IrqReturn : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        for (std::uint32_t i = 0; i < 16; ++i)
            g_cpu.R[i] = 0x700 + i;
        for (std::uint32_t pc : {0x08000010u, 0x08000020u, 0x08000030u})
            runtime_call_push_return(pc);
        g_runtime_call_stack.floor = 3;
        g_runtime_call_stack.low_water = 3;
        g_runtime_irq_depth = 1;
        g_runtime_iret_depth = 0;
        context.irq_continuations.push_back({1, 2, 3, 4, 12, 1, 2, 5});
        runtime_set_multiplayer_context(&context);
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // The handler's return to 0x08000100 in System mode, as GetParam() runs it.
    void handler_returns() {
        const std::uint32_t from = psr_mode(g_cpu.cpsr);
        if (GetParam()) {
            runtime_exception_return(0x08000100);
        } else {
            // The interpreter restores the CPSR itself and reports the return.
            runtime_restore_cpsr_from_spsr();
            g_cpu.R[15] = 0x08000100;
            runtime_note_exception_return(from);
        }
    }
    void enter_irq_mode() {
        g_cpu.cpsr = kIrq;
        g_cpu.spsr_bank[halvane::cpu_bank_index(kIrq)] = kSystem;
    }

    RuntimeExecutionContext context;
};

TEST_P(IrqReturn, RestoresTheInterruptedStateAndUnwindsToTheReturn) {
    enter_irq_mode();
    runtime_set_yield_allowed(1);
    handler_returns();
    EXPECT_TRUE(context.irq_continuations.empty());
    EXPECT_EQ(g_cpu.R[0], 1u);
    EXPECT_EQ(g_cpu.R[3], 4u);
    EXPECT_EQ(g_cpu.R[12], 12u);
    EXPECT_EQ(g_cpu.R[4], 0x704u) << "only R0-R3 and R12 were saved";
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
    EXPECT_EQ(g_runtime_call_stack.low_water, 2u);
    EXPECT_EQ(runtime_call_stack_floor(), 1u);
    EXPECT_EQ(g_runtime_iret_depth, 5u);
    EXPECT_EQ(g_runtime_irq_depth, 0u);
    EXPECT_EQ(psr_mode(g_cpu.cpsr), kSystem);
    g_cpu.R[15] = 0;
    EXPECT_TRUE(runtime_unwinding());
    EXPECT_EQ(g_cpu.R[15], 0x08000100u);
}

TEST_P(IrqReturn, ThrowsTheYieldWhenUnwindingIsNotAllowed) {
    enter_irq_mode();
    EXPECT_THROW(handler_returns(), halvane::RuntimeDispatchYield);
    EXPECT_TRUE(context.irq_continuations.empty()) << "popped before the yield";
}

TEST_P(IrqReturn, WithoutAContinuationIsALogicError) {
    context.irq_continuations.clear();
    enter_irq_mode();
    runtime_set_yield_allowed(1);
    try {
        handler_returns();
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "IRQ return without continuation");
    }
}

TEST_P(IrqReturn, OtherModesAndNoContextPopNothing) {
    g_cpu.cpsr = 0x93; // Supervisor
    g_cpu.spsr_bank[halvane::cpu_bank_index(0x93)] = kSystem;
    runtime_set_yield_allowed(1);
    handler_returns();
    EXPECT_EQ(context.irq_continuations.size(), 1u);

    runtime_set_multiplayer_context(nullptr);
    enter_irq_mode();
    handler_returns();
    EXPECT_EQ(context.irq_continuations.size(), 1u);
    EXPECT_EQ(runtime_call_stack_depth(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Returns, IrqReturn, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("Translated")
                                            : std::string("Interpreted");
                         });

} // namespace
