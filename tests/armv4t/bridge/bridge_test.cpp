// The dispatch-miss bridge under translated callers: where it stops and what
// it leaves of the call-return stack.
#include <cstdlib>

#include <gtest/gtest.h>

#include "armv4t/bridge/interp_step.hpp"
#include "armv4t/bridge/local_returns.hpp"
#include "bridge_fixture.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/pc_hooks.h"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/irq/irq_state.hpp"
#include "runtime/psr/psr.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "support/bios_files.hpp"
#include "trace_probe.hpp"

namespace halvane::test {
namespace {

using Stack = std::vector<std::uint32_t>;

class Bridge : public BridgeMachine {
protected:
    void SetUp() override {
        BridgeMachine::SetUp();
        // Unset before the reread, so that neither the shell's value nor one left by an earlier
        // test decides what is printed.
        unsetenv("HALVANE_SELFHEAL_VERBOSE");
        bridge::reread_switches_for_tests();
    }
    // What a translated BL does: LR, the pushed return, the dispatch.
    static void call(std::uint32_t target, std::uint32_t ret) {
        g_cpu.R[14] = ret;
        runtime_call_push_return(ret);
        runtime_dispatch(target);
    }
};

TEST_F(Bridge, MissedLeafReturnsToItsCallerAndPopsExactlyItsEntry) {
    put(0x08000100, {arm::mov_r0(42), arm::kBxLr});
    set_call_stack({0x08000F00});
    call(0x08000100, 0x08000004);
    EXPECT_EQ(g_cpu.R[15], 0x08000004u);
    EXPECT_EQ(g_cpu.R[0], 42u);
    EXPECT_EQ(call_stack(), Stack({0x08000F00})) << "only the leaf's own entry goes";
    // The MOV and the BX. The bridge stops on reaching 0x08000004 and does not run what is there.
    EXPECT_EQ(coverage_interpreted_insns(), 2u);
}

TEST_F(Bridge, ReturnFromItsOwnCallIsNoFrameReturn) {
    // An outer native frame waits at the very address the missed function's
    // own call returns to.
    put(0x08000100, {arm::kPushLr, arm::branch(0x08000104, 0x08000200, true), arm::kPopPc});
    put(0x08000200, {arm::mov_r0(7), arm::kBxLr});
    // The BL at 0x08000104 returns to 0x08000108, the same address as this outer entry. The bridge
    // must see that the return belongs to a call it interpreted itself, go on to the POP, and stop
    // at 0x08000004.
    set_call_stack({0x08000108});
    call(0x08000100, 0x08000004);
    EXPECT_EQ(g_cpu.R[15], 0x08000004u) << "stopped early at the callee's return";
    EXPECT_EQ(g_cpu.R[0], 7u);
    EXPECT_EQ(call_stack(), Stack({0x08000108}));
}

TEST_F(Bridge, ReturnTwoLevelsUpCutsTheStackToThatFrame) {
    put(0x08000100, {arm::mov_r0(9), arm::kMovPcR1});
    // An empty value counts as switched off. Both passes must leave the same guest state; only the
    // message may differ.
    for (const char* verbose : {"", "1"}) {
        setenv("HALVANE_SELFHEAL_VERBOSE", verbose, 1);
        bridge::reread_switches_for_tests();
        // With the entry that call() pushes, the stack is 0xE00, 0x300, 0x004 from the outermost
        // in. The jump through R1 lands on entry 0, so that entry and the two above it go.
        set_call_stack({0x08000E00, 0x08000300});
        g_cpu.R[1] = 0x08000E00;
        ::testing::internal::CaptureStderr();
        call(0x08000100, 0x08000004);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_cpu.R[15], 0x08000E00u) << "verbose=" << verbose;
        EXPECT_EQ(call_stack(), Stack()) << "verbose=" << verbose;
        const std::string line = "runtime_arm: SELF-HEAL bridge for 0x08000100 returned past its "
                                 "frame from pc=0x08000104 to 0x08000E00 (outer frame 0 of 3, "
                                 "stop_pc=0x08000004)\n";
        // Passes when the line's presence matches the switch, so the quiet run also fails if the
        // line is printed.
        EXPECT_EQ(err.find(line) != std::string::npos, *verbose != '\0')
            << "verbose=\"" << verbose << "\", stderr:\n"
            << err;
    }
}

TEST_F(Bridge, TopLevelMissStopsAtLrOrAtTheFirstNativeEntry) {
    put(0x08000100, {arm::mov_r0(1), arm::kBxLr});
    // The call-return stack is empty here, so LR is what tells the bridge where to stop.
    g_cpu.R[14] = 0x08000040;
    runtime_dispatch(0x08000100);
    EXPECT_EQ(g_cpu.R[15], 0x08000040u);
    EXPECT_EQ(g_cpu.R[0], 1u);

    // This code branches into a translated function before it could return to LR. The bridge
    // leaves R15 at that entry for the dispatcher's caller and does not run it.
    put(0x08000500, {arm::mov_r0(2), arm::branch(0x08000504, FXB_NATIVE, false)});
    g_cpu.R[14] = 0x08000040;
    runtime_dispatch(0x08000500);
    EXPECT_EQ(g_cpu.R[15], FXB_NATIVE) << "hands over where translated code exists";
    EXPECT_EQ(g_fxb_native_runs, 0u) << "the bridge itself never calls it";
    EXPECT_EQ(call_stack(), Stack());
    ASSERT_TRUE(coverage_find(0x08000500).has_value()) << "the miss is recorded";
}

TEST_F(Bridge, MissInAnIrqHandlerStopsAtTheReturnFromIrqMode) {
    put(0x08000700, {arm::mov_r0(3), arm::kSubsPcLr4});
    set_call_stack({0x08000704}); // passed on the way, ignored in IRQ context
    g_runtime_irq_depth = 1;
    // Moves from System mode (0x1F) to IRQ mode (0x12) before R14 is written, so that the value
    // goes to the IRQ bank's LR. CPSR 0x92 is that mode with the IRQ-disable bit set.
    runtime_bank_switch(0x1F, 0x12);
    g_cpu.cpsr = 0x92;
    // SUBS PC, LR, #4 copies this saved status back to CPSR, which ends IRQ mode, and jumps to
    // 0x08000A04 - 4 = 0x08000A00.
    g_cpu.spsr_bank[2] = 0x1F;
    g_cpu.R[14] = 0x08000A04;
    // No stop PC and no limit are given, so leaving IRQ mode is what ends the run; 1 reports a
    // normal stop.
    EXPECT_EQ(runtime_interp_bridge(0x08000700, 0, 0, 0), 1u);
    EXPECT_EQ(g_cpu.R[15], 0x08000A00u);
    EXPECT_EQ(g_cpu.cpsr & 0x1Fu, 0x1Fu);
    EXPECT_EQ(g_cpu.R[0], 3u);
    EXPECT_EQ(call_stack(), Stack({0x08000704})) << "IRQ context leaves the stack alone";
    g_runtime_irq_depth = 0;
}

TEST_F(Bridge, BridgedSwiContinuesAfterTheBiosReturns) {
    // MOV keeps its destination register in bits 12 to 15, so OR-ing in 0x1000 turns the R0 form
    // into R1.
    put(0x08000800, {arm::swi(0x10), arm::mov_r0(0) | 0x1000u /* mov r1, #0 */, arm::kBxLr});
    g_cpu.R[0] = 5;
    g_cpu.R[1] = 77;
    call(0x08000800, 0x08000004);
    EXPECT_EQ(g_fxb_swi.runs, 1u);
    // The SWI sits at 0x08000800, so the LR seen by the handler is the next instruction.
    EXPECT_EQ(g_fxb_swi.r14, 0x08000804u);
    // Nothing in the ROM code writes R0, so the change from 5 to 105 was made by the BIOS routine.
    EXPECT_EQ(g_cpu.R[0], 105u);
    EXPECT_EQ(g_cpu.R[1], 0u) << "the instruction after the SWI ran";
    EXPECT_EQ(g_cpu.R[15], 0x08000004u);
    EXPECT_EQ(g_cpu.cpsr & 0x1Fu, 0x1Fu);
}

TEST_F(Bridge, ExplicitLimitAnswersZero) {
    put(0x08000900, {arm::kSelfBranch});
    g_cpu.R[14] = 0x08000040;
    // The branch never reaches the stop PC, so the limit of 10 ends the run. The answer is 0, with
    // R15 still at an instruction that can be resumed.
    EXPECT_EQ(runtime_interp_bridge(0x08000900, 0, 0x08000040, 10), 0u);
    EXPECT_EQ(g_cpu.R[15], 0x08000900u);
    EXPECT_EQ(coverage_interpreted_insns(), 10u);
}

TEST_F(Bridge, OwnCallsThatNeverReturnKeepOnlyTheNewest) {
    // Each pass calls the next instruction and never returns.
    put(0x08000B00, {arm::branch(0x08000B00, 0x08000B00, true)});
    g_cpu.R[14] = 0x08000040;
    EXPECT_EQ(runtime_interp_bridge(0x08000B00, 0, 0x08000040, 5000), 0u)
        << "a growing call chain is bounded, not a crash";
}

TEST(LocalReturns, HoldsTheNewest4096AndDropsTheOldest) {
    auto r = std::make_unique<bridge::LocalReturns>();
    // The bound is inclusive, so 4097 values go in, from 0x08000001 to 0x08004001. The first falls
    // out, and the oldest left reads back as 0x08000004 with bit 0 cleared.
    for (std::uint32_t i = 0; i <= bridge::LocalReturns::kCapacity; ++i)
        r->push(0x08000001u + 4 * i);
    EXPECT_EQ(r->size(), bridge::LocalReturns::kCapacity);
    EXPECT_EQ(r->oldest(), 0x08000004u) << "the first return was dropped";
    EXPECT_FALSE(r->contains(0x08000000u));
    EXPECT_TRUE(r->contains(0x08004001u)) << "bit 0 ignored";
    // The list is full, so this push drops another old entry and the size stays 4096. The top two
    // entries are now equal apart from bit 0, and popping both leaves 4094.
    r->push(0x08004000u);
    r->pop_all(0x08004001u);
    EXPECT_EQ(r->size(), bridge::LocalReturns::kCapacity - 2) << "both equal entries on top pop";
}

TEST_F(Bridge, HookClaimingThePcEndsTheBridge) {
    // Static because a lambda that becomes a plain function pointer cannot capture. It is set to 0
    // again for the case where the test is repeated in one process.
    static int claims = 0;
    claims = 0;
    gba_mod_register_pc_hook("bridge-test", 0x08000104, 0,
                             [](std::uint32_t, std::uint32_t, GbaCpuState* cpu) {
                                 ++claims;
                                 // A hook that returns 1 replaces the guest code at its PC, so it
                                 // must set R15 itself. Going to LR makes it act like a return,
                                 // and the caller's entry is popped as usual.
                                 cpu->R[15] = cpu->R[14];
                                 return 1;
                             });
    gba_mod_enable_plugin_hooks("bridge-test", 1);
    put(0x08000100, {arm::mov_r0(4), arm::mov_r0(5), arm::kBxLr});
    set_call_stack({0x08000F00});
    call(0x08000100, 0x08000004);
    EXPECT_EQ(claims, 1);
    EXPECT_EQ(g_cpu.R[0], 4u) << "nothing ran at the hooked PC";
    EXPECT_EQ(g_cpu.R[15], 0x08000004u);
    EXPECT_EQ(call_stack(), Stack({0x08000F00}));
}

// Bridged code stores to IO as translated code does: the hardware is caught
// up to the store first and the access counts, so a program ends alike
// whichever way its code ran.
TEST_F(Bridge, IoStoreCatchesUpAndCountsAsTranslatedCode) {
    put(0x08000C00, {arm::kStrR1R0, arm::kBxLr});
    g_cpu.R[0] = 0x04000000;
    g_cpu.R[1] = 0x0403;
    g_cpu.R[14] = 0x08000040;
    // The large budget keeps the 100 pending cycles from forcing a catch-up by themselves, so a
    // drop in the pending count comes from the store.
    g_runtime_budget = 1000000;
    g_runtime_pending = 100;
    const std::uint64_t io = g_runtime_io_accesses;
    runtime_interp_bridge(0x08000C00, 0, 0, 0);
    EXPECT_GT(g_runtime_io_accesses, io) << "the IO store was not counted";
    EXPECT_LT(g_runtime_pending, 100) << "the pending cycles were not caught up";
    // The word stored is 0x0403, and its low byte comes first.
    EXPECT_EQ(bus->io.regs[0], 0x03) << "the store itself happened";
}

TEST(RunnerTranslated, DispatchesR15ThroughTheLinkedTables) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    // This test has no fixture, so it installs the tables itself and takes them out after the run.
    runtime_set_dispatch_tables_for_test(kFxbGameRows, std::size(kFxbGameRows), kFxbBiosRows,
                                         std::size(kFxbBiosRows));
    RunConfig c;
    c.mode = RunMode::Translated;
    c.rom = std::vector<std::uint8_t>(0x100, 0);
    const RunResult r = run_guest(c);
    runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
    EXPECT_EQ(r.stop, RunStop::Done) << r.describe();
    // One dispatch reaches the end of the run, with no miss and no interpreted instruction.
    EXPECT_EQ(r.core_steps, 1u) << r.describe();
    EXPECT_EQ(r.clk, 1000u);
    EXPECT_EQ(r.misses, 0u);
    EXPECT_EQ(r.interpreted, 0u) << "nothing ran on the interpreter";
}

using BridgeDeath = Bridge;

TEST_F(BridgeDeath, UndefinedInstructionPrintsItsLineAndTheTrace) {
    const bool dump = trace_dump_prints_events();
    put(0x08000D00, {arm::mov_r0(1), arm::kUndefined});
    g_cpu.R[14] = 0x08000040;
    // The statement runs in a child process, so the event trace it turns on does not carry over to
    // later tests. The expected text is a regular expression, hence the escaped dots. The PC
    // reported is that of the second instruction, after the MOV has run.
    EXPECT_DEATH(
        {
            runtime_set_event_trace(1);
            runtime_interp_bridge(0x08000D00, 0, 0, 0);
        },
        "runtime_arm: SELF-HEAL bridge hit interpreter Undefined at pc=0x08000D04 while "
        "bridging dispatch miss 0x08000D00\\. The reference interpreter cannot execute this op; "
        "add its lowering in src/armv4t/interpreter\\.\n" +
            dump_of_96(dump));
}

TEST_F(BridgeDeath, NoBusIsFatal) {
    // SetUp attached a bus, so it is taken away here. The bridge must stop with a message before
    // it tries to fetch an instruction.
    runtime_attach_bus(nullptr);
    EXPECT_DEATH(runtime_interp_bridge(0x08000100, 0, 0, 0),
                 "runtime_arm: bridge interpret for pc=0x08000100 with no active bus \xE2\x80\x94 "
                 "cannot bridge\\.");
}

} // namespace
} // namespace halvane::test
