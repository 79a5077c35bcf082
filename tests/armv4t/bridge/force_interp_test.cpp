// The forced-interpreter step: what stops it before the instruction, SWI
// entry, the translated-code memory path, and the BIOS latch after a halt.
#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/pc_hooks.h"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "trace_probe.hpp"

namespace halvane::test {
namespace {

using ForceInterp = BridgeMachine;

// One mov at one address is stepped three times: under a claiming hook, under a break PC, and with
// neither. Only the last step may change R0 and R15, which shows that the first two left the
// instruction ready to run.
TEST_F(ForceInterp, ClaimingHookOrBreakPcExecutesNothing) {
    put(0x08000000, {arm::mov_r0(1)});
    gba_mod_register_pc_hook("force-test", 0x08000000, 0,
                             [](std::uint32_t, std::uint32_t, GbaCpuState*) { return 1; });
    gba_mod_enable_plugin_hooks("force-test", 1);
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[0], 0u) << "hook";
    EXPECT_EQ(g_cpu.R[15], 0x08000000u) << "hook";
    gba_mod_enable_plugin_hooks("force-test", 0);

    // The hook is off by now, so the break PC alone has to stop this step.
    runtime_set_break_pc(0x08000000);
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[0], 0u) << "break PC";
    EXPECT_EQ(g_cpu.R[15], 0x08000000u) << "break PC";
    // Zero clears the break PC; the mov at the same address then runs.
    runtime_set_break_pc(0);
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[0], 1u);
    EXPECT_EQ(g_cpu.R[15], 0x08000004u);
}

// One step covers the SWI, the vector and the return from it. R0 therefore goes from 1 to 101 and
// R15 ends just past the SWI: 0x08000104 in ARM state, 0x08000102 in Thumb.
TEST_F(ForceInterp, SwiEntersTheBiosWithTheReturnAfterIt) {
    struct Case {
        bool thumb;
        std::uint32_t step;
    };
    for (const Case c : {Case{false, 4}, Case{true, 2}}) {
        g_fxb_swi = {};
        if (c.thumb)
            put16(0x08000100, {0xDF10});
        else
            put(0x08000100, {arm::swi(0x10)});
        g_cpu.cpsr = 0x1F | (c.thumb ? CPSR_T_BIT : 0u);
        g_cpu.R[15] = 0x08000100;
        g_cpu.R[0] = 1;
        runtime_force_interp_step();
        EXPECT_EQ(g_fxb_swi.runs, 1u) << "thumb=" << c.thumb;
        EXPECT_EQ(g_fxb_swi.r14, 0x08000100u + c.step) << "thumb=" << c.thumb;
        // The mask keeps the mode bits and the T bit, so 0x13 means Supervisor mode with Thumb
        // off, even when the caller was in Thumb state.
        EXPECT_EQ(g_fxb_swi.cpsr & 0x3Fu, 0x13u) << "Supervisor, ARM; thumb=" << c.thumb;
        // The vector's return has already put the caller's CPSR back, so the live CPSR is the
        // value the saved SPSR must equal.
        EXPECT_EQ(g_fxb_swi.spsr, g_cpu.cpsr) << "thumb=" << c.thumb;
        EXPECT_EQ(g_cpu.R[15], 0x08000100u + c.step) << "thumb=" << c.thumb;
        EXPECT_EQ(g_cpu.R[0], 101u) << "thumb=" << c.thumb;
    }
}

TEST_F(ForceInterp, IoStoreCatchesUpAndCounts) {
    put(0x08000000, {arm::kStrR1R0});
    g_cpu.R[0] = 0x04000000;
    g_cpu.R[1] = 0x0403;
    // The budget is far above the 100 pending cycles, so a fall in the pending count comes from
    // the store's catch-up and not from a spent budget.
    g_runtime_budget = 1000000;
    g_runtime_pending = 100;
    const std::uint64_t io = g_runtime_io_accesses;
    runtime_force_interp_step();
    EXPECT_GT(g_runtime_io_accesses, io) << "the store (and its catch-up) count";
    EXPECT_LT(g_runtime_pending, 100) << "the pending cycles were stepped before the store";
    // The low byte of 0x0403 lands first, as the IO registers are little-endian.
    EXPECT_EQ(bus->io.regs[0], 0x03);
}

TEST_F(ForceInterp, HaltInTheBiosLatchesTheNextOpcode) {
    auto bios = std::make_unique<gba::BiosImage>();
    bios->loaded = true;
    // Neighbouring words get different bytes, so a latch taken at 0x100 can be told from one taken
    // at 0x104.
    for (std::uint32_t i = 0; i < gba::BiosImage::kSize; ++i)
        bios->data[i] = static_cast<std::uint8_t>(i * 13 + 1);
    const std::uint32_t strb = arm::kStrbR1R0;
    std::memcpy(bios->data + 0x100, &strb, 4);
    // The bus holds a plain pointer to this local image, which is why the test clears it again at
    // its end.
    bus->bios = bios.get();
    g_cpu.cpsr = 0x13;
    g_cpu.R[15] = 0x100;
    g_cpu.R[0] = 0x04000301; // HALTCNT
    // A zero written to HALTCNT has bit 7 clear, which asks for Halt and not Stop.
    g_cpu.R[1] = 0;
    runtime_force_interp_step();
    ASSERT_EQ(bus->io.halted, 1u);
    EXPECT_EQ(g_cpu.R[15], 0x104u);
    EXPECT_EQ(bus->bios_latch, bus->open_bus_value(0x104, false));
    EXPECT_NE(bus->bios_latch, bus->open_bus_value(0x100, false));
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[15], 0x104u) << "a halted CPU runs nothing";
    bus->bios = nullptr;
}

TEST_F(ForceInterp, NoBusRunsNothing) {
    runtime_attach_bus(nullptr);
    put(0x08000000, {arm::mov_r0(1)});
    runtime_force_interp_step();
    EXPECT_EQ(g_cpu.R[15], 0x08000000u);
}

using ForceInterpDeath = ForceInterp;

TEST_F(ForceInterpDeath, UndefinedInstructionPrintsItsLineAndTheTrace) {
    // The death statement runs in a child process, so what the dump will print is asked here, in
    // the parent that builds the expected text. The trace switch set inside the statement does not
    // reach the parent.
    const bool dump = trace_dump_prints_events();
    put(0x08000000, {arm::kUndefined});
    EXPECT_DEATH(
        {
            runtime_set_event_trace(1);
            runtime_force_interp_step();
        },
        "runtime_arm: FORCE-INTERP hit interpreter Undefined at pc=0x08000000\\. The reference "
        "interpreter cannot execute this op; add its lowering in src/armv4t/interpreter\\.\n" +
            dump_of_96(dump));
}

} // namespace
} // namespace halvane::test
