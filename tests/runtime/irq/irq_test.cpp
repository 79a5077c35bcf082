// IRQ entry through the mini BIOS on a real bus: a handler that returns, a
// nested IRQ, and handlers that never return (abandoned at the floor, after
// VBlanks, or given up on).
#include <string>

#include <gtest/gtest.h>

#include "irq_fixture.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/break_check/break_state.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/irq/context.hpp"
#include "runtime/irq/irq_entry.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/trace/trace.hpp"

namespace halvane::test {
namespace {

// Starts with a pending VBlank IRQ and recognisable interrupted state: call stack depth 3, floor
// 1, iret marker 7. The tests check that this state is back once the IRQ is closed, however it
// ended.
class Irq : public GuestFixture {
protected:
    void SetUp() override {
        GuestFixture::SetUp();
        bus->write16(kIoIe, 1);
        bus->write16(kIoIme, 1);
        bus->io.raise_irq(1); // VBlank
        // Distinct values, R12 getting 0x100C, so that a register lost or swapped by the entry or
        // the handler is visible.
        for (std::uint32_t r : {0u, 1u, 2u, 3u, 12u})
            g_cpu.R[r] = 0x1000 + r;
        // Interrupted code inside two native calls, one of them below the floor.
        runtime_call_push_return(0x08000500);
        runtime_call_push_return(0x08000600);
        runtime_call_push_return(0x08000700);
        g_runtime_call_stack.floor = 1;
        // An IRQ return writes its own depth (1 or 2 here) into this marker. 7 can be neither, so
        // a close that forgets to restore it is caught.
        g_runtime_iret_depth = 7;
    }
    void set_vector(std::uint32_t pc) { bus->write32(kUserVector, pc); }
    // During a handler the floor is raised to the interrupted code's top, so that its returns
    // cannot match frames below it. Closing must lower it to 1 again and drop whatever the handler
    // left above depth 3.
    void expect_closed(const char* where) {
        EXPECT_EQ(g_runtime_irq_depth, 0u) << where;
        EXPECT_EQ(runtime_call_stack_floor(), 1u) << where << ": floor";
        EXPECT_EQ(runtime_call_stack_depth(), 3u) << where << ": top";
        EXPECT_EQ(g_runtime_iret_depth, 7u) << where << ": iret marker";
    }
    void expect_registers_restored(const char* where) {
        for (std::uint32_t r : {0u, 1u, 2u, 3u, 12u})
            EXPECT_EQ(g_cpu.R[r], 0x1000 + r) << where << ": R" << r;
    }
    // Delivers one IRQ and returns what the runtime printed meanwhile. ret is the address where
    // the interrupted code resumes, not the LR_irq value, which is 4 higher.
    std::string run_irq(std::uint32_t ret) {
        ::testing::internal::CaptureStderr();
        on_guest([&] { runtime_irq(ret); });
        return ::testing::internal::GetCapturedStderr();
    }
    // Puts the runaway handler on the vector with the break PC in its loop.
    void runaway() {
        set_vector(FX_RUNAWAY);
        runtime_set_break_pc(FX_RUNAWAY_LOOP);
    }
};

// The full round trip. The first half checks what the stub saw at 0x18, the second what the
// interrupted code gets back, and the end that the log recorded the source, the return address and
// the CPSR from before the entry.
TEST_F(Irq, VblankHandlerAcknowledgesAndEverythingComesBack) {
    set_vector(FX_IWRAM_HANDLER);
    const std::string err = run_irq(0x08000104);
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_fx_handler_runs, 1u);
    EXPECT_EQ(bus->io.irq_flags(), 0u) << "IF acknowledged";
    EXPECT_EQ(g_fx_irq[1].runs, 1u);
    EXPECT_EQ(g_fx_irq[1].cpsr, kIrqMode) << hex(g_fx_irq[1].cpsr);
    EXPECT_EQ(g_fx_irq[1].spsr, kSystem);
    EXPECT_EQ(g_fx_irq[1].r13, 0x03007FA0u) << "IRQ stack";
    // An ARM IRQ handler returns with LR - 4, so LR_irq must be 0x08000108 for R15 to end at
    // 0x08000104.
    EXPECT_EQ(g_fx_irq[1].r14, 0x08000108u) << "ret + 4";
    expect_closed("after the handler");
    expect_registers_restored("after the handler");
    EXPECT_EQ(g_cpu.cpsr, kSystem) << hex(g_cpu.cpsr);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(g_cpu.R[15], 0x08000104u);
    EXPECT_EQ(g_runtime_irq_entries, 1u);
    EXPECT_EQ(g_runtime_irq_max_depth, 1u);
    ASSERT_EQ(runtime_irq_log_count(), 1u);
    IrqLogRecord rec{};
    runtime_irq_log_copy(&rec, 1);
    EXPECT_EQ(rec.src, 1u);
    EXPECT_EQ(rec.ret, 0x08000104u);
    EXPECT_EQ(rec.cpsr, kSystem);
}

// The inner entry interrupts IRQ mode itself, so no stack pointer is swapped and R13 carries on
// down the same stack: 8 words below 0x03007FA0 is 0x03007F80. It also replaces SPSR_irq and
// LR_irq, yet the outer handler must still get back to System mode at the end.
TEST_F(Irq, NestedIrqReachesDepthTwoKeepsR13AndReturnsByItsOwnDepth) {
    set_vector(FX_IWRAM_HANDLER);
    g_fx_nest_once = 1;
    run_irq(0x08000104);
    EXPECT_EQ(g_fx_handler_runs, 2u);
    ASSERT_EQ(g_fx_irq[2].runs, 1u) << "the nested entry";
    // The outer stub pushed 6 words and the handler 2 on the IRQ stack.
    EXPECT_EQ(g_fx_irq[2].r13, 0x03007FA0u - 32) << hex(g_fx_irq[2].r13);
    EXPECT_EQ(g_fx_irq[2].spsr, kIrqMode) << "SPSR_irq overwritten";
    EXPECT_EQ(g_fx_irq[2].r14, 0x03000124u) << "LR_irq overwritten";
    EXPECT_EQ(g_runtime_irq_max_depth, 2u);
    EXPECT_EQ(g_runtime_irq_entries, 2u);
    expect_closed("after both handlers");
    expect_registers_restored("after both handlers");
    EXPECT_EQ(g_cpu.cpsr, kSystem) << hex(g_cpu.cpsr);
    EXPECT_EQ(g_cpu.R[13], 0x03007F00u);
    EXPECT_EQ(runtime_irq_log_count(), 2u);
}

// An abandoned handler is not undone. The IRQ's books are closed, but the guest stays in the
// handler's mode with the handler's registers, and the loop address is kept as a pending resume
// point for the next dispatch.
TEST_F(Irq, RunawayAtTheFloorIsAbandonedAfterExactlyTheLimitWithVectorAndEnablesRepaired) {
    runaway();
    // The handler now overwrites the vector word and clears IE and IME. Left that way, no later
    // IRQ could reach the handler, so the close has to put back the values from the entry.
    g_fx_runaway_spoils = 1;
    const std::string err = run_irq(0x08000104);
    // One run inside the vector's call, then the runs at the floor.
    EXPECT_EQ(g_fx_runaway_runs, 1u + kIrqAbandonAtFloorRuns);
    EXPECT_NE(err.find("runtime_irq: handler at depth 1 abandoned without an iret (ledger at "
                       "floor, pc=0x03000204) \xE2\x80\x94 closing the IRQ (flow-continuation "
                       "resume pc=0x03000204)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("runtime_irq: restore ISR vector at close: 0x03000500->0x03000200\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("runtime_irq: restore IRQ enable at close: IE 0x0000->0x0001 IME "
                       "0x0000->0x0001\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(bus->read32(kUserVector), FX_RUNAWAY);
    EXPECT_EQ(bus->read16(kIoIe), 1u);
    EXPECT_EQ(bus->read16(kIoIme), 1u);
    expect_closed("abandoned");
    EXPECT_EQ(g_runtime_abandon_resume_pc, FX_RUNAWAY_LOOP);
    EXPECT_EQ(g_runtime_abandon_resume_thumb, 0u);
    // Mode and R0-R3/R12 stay as the handler left them.
    EXPECT_EQ(g_cpu.cpsr, kIrqMode) << hex(g_cpu.cpsr);
    EXPECT_EQ(g_cpu.R[0], 0xA0u);
    EXPECT_EQ(g_cpu.R[3], 0xA3u);
    EXPECT_EQ(g_cpu.R[12], 0xACu);

    EXPECT_EQ(runtime_break() & 0xFF, 1u) << "every native frame returns";
    ::testing::internal::CaptureStderr();
    // Asks for the interrupted address, but the pending resume point wins and is used up: the loop
    // runs exactly once more, in ARM state, and the mismatch is reported as want and got.
    on_guest([] { runtime_dispatch(0x08000104); });
    const std::string resumed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_fx_runaway_runs, 2u + kIrqAbandonAtFloorRuns) << "resumed in the loop";
    EXPECT_EQ(g_runtime_abandon_resume_pc, 0u) << "consumed";
    EXPECT_EQ(g_cpu.R[15], FX_RUNAWAY_LOOP);
    EXPECT_EQ(g_cpu.cpsr & CPSR_T_BIT, 0u);
    EXPECT_NE(resumed.find("want=0x03000204 got=0x08000104 (thumb=0)"), std::string::npos)
        << resumed;
}

// Run 1000 ends at a BIOS address instead of at the loop, so the count of runs at the floor starts
// again and the full limit follows it. Without the reset the total would be 1 +
// kIrqAbandonAtFloorRuns. This needs a limit high enough that run 1000 comes first.
TEST_F(Irq, ARunInTheBiosResetsTheFloorCount) {
    runaway();
    g_fx_detour_at = 1000;
    const std::string err = run_irq(0x08000104);
    EXPECT_EQ(g_fx_bios_detour_runs, 1u);
    EXPECT_EQ(g_fx_runaway_runs, 1000u + kIrqAbandonAtFloorRuns) << "counted again after the BIOS";
    EXPECT_NE(err.find("ledger at floor"), std::string::npos) << err;
    EXPECT_EQ(err.find("restore"), std::string::npos) << "nothing to repair: " << err;
}

TEST_F(Irq, MoreThanThreeVblanksAbandonInTheInterruptedState) {
    runaway();
    // Each run counts as one VBlank. The first happens inside the vector's call and is not
    // counted, so with a limit of 3 the handler is dropped at run 1 + 3 + 1 = 5, with 4 VBlanks in
    // the message.
    g_fx_on_runaway_run = [] { ++g_runtime_vblank_starts; };
    // Thumb is set here so that the recorded resume state can be told apart from the handler's ARM
    // state.
    g_cpu.cpsr = kSystem | CPSR_T_BIT;
    const std::string err = run_irq(0x08000102);
    EXPECT_EQ(g_fx_runaway_runs, 1u + kIrqAbandonVblanks + 1) << "the fourth VBlank";
    EXPECT_NE(err.find("runtime_irq: handler at depth 1 abandoned without an iret (4 vblanks, "
                       "pc=0x03000204)"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_runtime_abandon_resume_pc, FX_RUNAWAY_LOOP);
    EXPECT_EQ(g_runtime_abandon_resume_thumb, 1u) << "the interrupted code's state";
    expect_closed("abandoned");
}

// While R15 is in the BIOS the floor rule does not apply, so only the overall cap of 4000000 runs
// ends the wait. This path differs from an abandon: no resume point is left, and R0-R3 and R12 are
// restored.
TEST_F(Irq, AHandlerThatStaysInTheBiosIsGivenUpWithoutTheAbandonSteps) {
    runaway();
    g_fx_detour_at = 1;
    g_fx_stay_in_bios = 1;
    const std::string err = run_irq(0x08000104);
    EXPECT_EQ(g_fx_bios_detour_runs, kIrqGiveUpRuns - 1) << "runs after the vector's";
    EXPECT_NE(err.find("runtime_irq: handler at depth 1 did not iret after 4000000 dispatches "
                       "(R15=0x00000100, cpsr=0x00000092) \xE2\x80\x94 abandoning\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_runtime_abandon_resume_pc, 0u);
    expect_closed("given up");
    expect_registers_restored("given up");
}

// With a context set, runtime_irq does not run the handler itself. It saves the interrupted state
// in a continuation and leaves for the driver, by a throw when yielding is not allowed and by the
// unwinding flag when it is.
TEST_F(Irq, WithAMultiplayerContextTheDriverRunsTheHandler) {
    set_vector(FX_IWRAM_HANDLER);
    RuntimeExecutionContext ctx;
    runtime_set_multiplayer_context(&ctx);
    EXPECT_THROW(runtime_irq(0x08000104), halvane::RuntimeDispatchYield) << "yield not allowed";
    ASSERT_EQ(ctx.irq_continuations.size(), 1u);
    const IrqContinuation& c = ctx.irq_continuations[0];
    EXPECT_EQ(c.r0, 0x1000u);
    EXPECT_EQ(c.r12, 0x100Cu);
    EXPECT_EQ(c.floor, 1u);
    EXPECT_EQ(c.top, 3u);
    EXPECT_EQ(c.iret_depth, 7u);
    EXPECT_EQ(g_runtime_irq_depth, 1u) << "the handler's return closes it";
    // The handler's floor is the interrupted top, 3. The old floor of 1 survives only in the
    // continuation.
    EXPECT_EQ(runtime_call_stack_floor(), 3u);
    EXPECT_EQ(g_fx_handler_runs, 0u);

    runtime_set_yield_allowed(1);
    // The first entry is still open and left the CPU in IRQ mode. Going back to System makes the
    // second entry start like the first, and its record is added behind the other.
    g_cpu.cpsr = kSystem;
    runtime_irq(0x08000200);
    EXPECT_EQ(ctx.irq_continuations.size(), 2u);
    EXPECT_TRUE(runtime_unwinding());
    EXPECT_EQ(g_cpu.R[15], 0x18u) << "unwinds to the vector";
    EXPECT_EQ(g_fx_handler_runs, 0u);
    // The context is a local, so the runtime must let go of it before it is destroyed.
    runtime_set_multiplayer_context(nullptr);
}

} // namespace
} // namespace halvane::test
