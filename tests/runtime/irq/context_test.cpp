// Context capture and validated restore, the unwind protocol, and the
// call-return stack's attachment.
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/psr/psr.hpp"

namespace {

class Context : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        for (std::uint32_t i = 0; i < 16; ++i)
            g_cpu.R[i] = 0x500 + i;
        g_cpu.cpsr = 0x1F;
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }
};

TEST_F(Context, CaptureThenRestoreGivesTheSameLiveState) {
    runtime_call_push_return(0x08000010);
    runtime_call_push_return(0x08000020);
    g_runtime_call_stack.floor = 1;
    g_runtime_iret_depth = 3;
    g_runtime_resume_pc = 0x08000044;
    g_runtime_irq_entries = 9;
    g_runtime_swi_hook = [](std::uint32_t) { return 1; };
    RuntimeExecutionContext ctx;
    runtime_capture_context(ctx);
    ASSERT_EQ(ctx.call_stack.size(), 2u);
    EXPECT_EQ(ctx.call_stack[1], 0x08000020u);

    halvane::runtime_reset_for_tests();
    g_runtime_in_force_interp_step = 1;
    runtime_restore_context(ctx);
    EXPECT_EQ(std::memcmp(&g_cpu, &ctx.cpu, sizeof g_cpu), 0);
    EXPECT_EQ(runtime_call_stack_depth(), 2u);
    EXPECT_EQ(g_runtime_call_stack.low_water, 2u);
    EXPECT_EQ(runtime_call_stack_floor(), 1u);
    EXPECT_EQ(g_runtime_iret_depth, 3u);
    EXPECT_EQ(g_runtime_resume_pc, 0x08000044u);
    EXPECT_EQ(g_runtime_irq_entries, 9u);
    EXPECT_NE(g_runtime_swi_hook, nullptr);
    EXPECT_EQ(g_runtime_in_force_interp_step, 0u);
}

TEST_F(Context, InvalidRecordsThrowAndChangeNothing) {
    struct Case {
        const char* what;
        std::size_t entries;
        std::uint32_t floor, irq_depth;
        std::vector<IrqContinuation> continuations;
        const char* message;
    };
    const Case cases[] = {
        {"1,025 entries", 1025, 0, 0, {}, "invalid runtime execution context"},
        {"fewer entries than the floor", 2, 3, 0, {}, "invalid runtime execution context"},
        {"continuations not matching the depth",
         4,
         0,
         2,
         {{}},
         "invalid runtime execution context"},
        {"continuation top below its floor",
         4,
         0,
         1,
         {{0, 0, 0, 0, 0, 3, 2, 0}},
         "invalid IRQ continuation"},
        {"continuation top above the entries",
         4,
         0,
         1,
         {{0, 0, 0, 0, 0, 0, 5, 0}},
         "invalid IRQ continuation"},
    };
    const GbaCpuState before = g_cpu;
    runtime_call_push_return(0x08000010);
    for (const Case& c : cases) {
        RuntimeExecutionContext ctx;
        ctx.cpu.cpsr = 0x92;
        ctx.call_stack.assign(c.entries, 0x08000100);
        ctx.floor = c.floor;
        ctx.irq_depth = c.irq_depth;
        ctx.irq_continuations = c.continuations;
        try {
            runtime_restore_context(ctx);
            ADD_FAILURE() << c.what << ": no throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        EXPECT_EQ(std::memcmp(&g_cpu, &before, sizeof g_cpu), 0) << c.what << ": g_cpu changed";
        EXPECT_EQ(runtime_call_stack_depth(), 1u) << c.what;
        EXPECT_EQ(g_runtime_irq_depth, 0u) << c.what;
    }
}

TEST_F(Context, UnwindThrowsUnlessYieldingIsAllowed) {
    EXPECT_THROW(runtime_request_unwind(), halvane::RuntimeDispatchYield);
    EXPECT_FALSE(runtime_unwinding());
    runtime_set_yield_allowed(1);
    g_cpu.R[15] = 0x08000300;
    EXPECT_EQ(runtime_request_unwind(), 1u);
    g_cpu.R[15] = 0x08000400;
    EXPECT_TRUE(runtime_unwinding());
    EXPECT_EQ(g_cpu.R[15], 0x08000300u) << "put back to the unwind PC";
    runtime_set_yield_allowed(1);
    EXPECT_FALSE(runtime_unwinding()) << "the setter clears the request";

    RuntimeExecutionContext ctx;
    runtime_set_multiplayer_context(&ctx);
    EXPECT_TRUE(runtime_has_multiplayer_context());
    EXPECT_EQ(g_runtime_yield_allowed, 0u);
    runtime_set_multiplayer_context(nullptr);
    EXPECT_FALSE(runtime_has_multiplayer_context());
}

TEST_F(Context, AttachAndDetachEmptyTheStackAndRecordTheOwner) {
    runtime_call_push_return(0x08000010);
    runtime_call_push_return(0x08000020);
    g_runtime_call_stack.floor = 1;
    auto* owner = reinterpret_cast<gba::GbaBus*>(0x1000);
    runtime_call_stack_attach(owner);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(g_runtime_call_stack.low_water, 0u);
    EXPECT_EQ(runtime_call_stack_floor(), 0u);
    EXPECT_EQ(runtime_call_stack_owner(), owner);
    runtime_call_push_return(0x08000030);
    runtime_call_stack_detach();
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(runtime_call_stack_owner(), nullptr);
}

} // namespace
