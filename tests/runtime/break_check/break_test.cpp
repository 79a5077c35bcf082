// The break check: present in place with and without a callback, deferral
// out of exception modes, the sticky stop, a halted CPU, the break PC, and
// the switch parsers.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/irq/irq_entry.hpp"

namespace {

// Each test sets the guest globals by hand (CPSR, R15, VBlank count, handler depth), calls the
// break check through brk() and compares its answer and side effects. False lets the guest run on
// in place; true makes it leave. SetUp starts each fixture test from a reset runtime in System
// mode and ARM state at 0x08000100, so a test changes only what it is about. The parser tests at
// the end use no guest state and run without the fixture.
class Break : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        g_cpu.cpsr = 0x1F;
        g_cpu.R[15] = 0x08000100;
    }
    void TearDown() override { halvane::runtime_reset_for_tests(); }
    // Only the low byte of the result is the answer here; higher bits are dropped before the
    // comparison.
    static bool brk() { return (runtime_break() & 0xFF) != 0; }
    // The callback's return value is the stop request: false continues in place, true ends the
    // run.
    void count_presents(bool stop = false) {
        runtime_set_present_callback([this, stop] {
            ++presents;
            return stop;
        });
    }
    int presents = 0;
};

TEST_F(Break, PresentsOncePerVblankCountInUserOrSystemOnly) {
    count_presents();
    EXPECT_FALSE(brk());
    EXPECT_EQ(presents, 0) << "no VBlank yet";
    // No hardware runs in this test, so writing the count stands for a VBlank having begun.
    g_runtime_vblank_starts = 1;
    EXPECT_FALSE(brk()) << "continues in place";
    EXPECT_EQ(presents, 1);
    EXPECT_FALSE(brk());
    EXPECT_EQ(presents, 1) << "once per count";

    g_cpu.cpsr = 0x10; // User
    g_runtime_vblank_starts = 2;
    EXPECT_FALSE(brk());
    EXPECT_EQ(presents, 2) << "User mode presents too";
}

TEST_F(Break, PresentIsDeferredOutOfIrqAndSupervisorAndShownOnce) {
    count_presents();
    struct Case {
        const char* what;
        std::uint32_t cpsr, irq_depth;
    };
    // Neither test of state is enough alone: Supervisor mode has depth 0, and the last case is
    // System mode with depth 1. 0x92 is IRQ mode 0x12 with the IRQ disable bit 0x80.
    const Case deferred[] = {
        {"IRQ mode", 0x92, 1},
        {"Supervisor mode", 0x13, 0},
        {"System mode inside a handler", 0x1F, 1},
    };
    for (const Case& c : deferred) {
        g_cpu.cpsr = c.cpsr;
        g_runtime_irq_depth = c.irq_depth;
        // The count reaches 1, 2 and 3 with nothing shown. The first check back in System mode
        // then presents once and records 3, rather than catching up one by one.
        ++g_runtime_vblank_starts;
        EXPECT_FALSE(brk()) << c.what;
        EXPECT_EQ(presents, 0) << c.what;
    }
    g_cpu.cpsr = 0x1F;
    g_runtime_irq_depth = 0;
    EXPECT_FALSE(brk());
    EXPECT_FALSE(brk());
    EXPECT_EQ(presents, 1) << "three VBlanks meanwhile, shown once";
    EXPECT_EQ(g_runtime_last_presented_vblank, 3u);
}

// With no callback to call, the check hands the present to its caller by answering true. That
// answer also uses up the count, so the next check is false until another VBlank.
TEST_F(Break, WithoutACallbackTrueOncePerNewCount) {
    EXPECT_FALSE(brk());
    g_runtime_vblank_starts = 1;
    EXPECT_TRUE(brk()) << "the host loop presents";
    EXPECT_FALSE(brk());
    g_runtime_vblank_starts = 2;
    EXPECT_TRUE(brk());
    EXPECT_FALSE(brk());
}

TEST_F(Break, StopIsStickyUntilACallbackIsSetAgain) {
    count_presents(true);
    g_runtime_vblank_starts = 1;
    EXPECT_TRUE(brk());
    EXPECT_EQ(g_runtime_stop_requested, 1u);
    // The VBlank count stays at 1, already presented, so these answers come from the stop flag and
    // the callback does not run again.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(brk()) << "check " << i << " after the stop";
    EXPECT_EQ(presents, 1);
    // Setting a callback clears the stop even when it is null. Count 1 is already shown, so the
    // check is then false.
    runtime_set_present_callback(nullptr);
    EXPECT_EQ(g_runtime_stop_requested, 0u);
    EXPECT_FALSE(brk());
}

TEST_F(Break, HaltedIsTrueExceptAtAContinuingPresent) {
    gba::GbaBus bus;
    runtime_attach_bus(&bus);
    bus.io.halted = 1;
    count_presents();
    EXPECT_TRUE(brk());
    // A new VBlank outranks the halt for one check. With the count used up, the next check sees
    // the halted CPU again and answers true.
    g_runtime_vblank_starts = 1;
    EXPECT_FALSE(brk()) << "the present lets the guest continue";
    EXPECT_EQ(presents, 1);
    EXPECT_TRUE(brk());
    // The bus is a local that dies before TearDown runs, so it must be detached here.
    runtime_attach_bus(nullptr);
}

TEST_F(Break, BiosInstructionsLatchTheirPrefetch) {
    gba::GbaBus bus;
    runtime_attach_bus(&bus);
    g_cpu.R[15] = 0x100;
    // A marker value, so that a changed or an untouched latch can be told apart.
    bus.bios_latch = 0x12345678;
    EXPECT_FALSE(brk());
    EXPECT_EQ(bus.bios_latch, bus.open_bus_value(0x100, false));
    g_cpu.R[15] = 0x08000100;
    bus.bios_latch = 0x12345678;
    EXPECT_FALSE(brk());
    EXPECT_EQ(bus.bios_latch, 0x12345678u) << "outside the BIOS the latch stays";
    runtime_attach_bus(nullptr);
}

TEST_F(Break, BreakPcStopsAtItsPcAndZeroNever) {
    runtime_set_break_pc(0x08000100);
    EXPECT_TRUE(brk()) << "without HALVANE_BREAK_FP";
    g_cpu.R[15] = 0x08000102;
    EXPECT_FALSE(brk());
    // Zero means no break PC, so it must not match even when R15 is 0.
    runtime_set_break_pc(0);
    g_cpu.R[15] = 0;
    EXPECT_FALSE(brk());
}

TEST_F(Break, APendingAbandonResumeUnwindsOnlyOutsideHandlers) {
    g_runtime_abandon_resume_pc = 0x08000200;
    EXPECT_TRUE(runtime_pending_abandon_resume());
    g_runtime_irq_depth = 1;
    g_cpu.cpsr = 0x92;
    EXPECT_FALSE(brk()) << "inside a handler";
    // CPSR still holds IRQ mode 0x92 here; the handler depth falling to 0 is what releases the
    // unwind.
    g_runtime_irq_depth = 0;
    EXPECT_TRUE(brk());
    EXPECT_EQ(runtime_should_yield(), 1u);
}

TEST_F(Break, ForcedInterpreterPcsReturnUnlessAStepRuns) {
    g_runtime_force_interp = [](std::uint32_t pc, std::uint32_t thumb) {
        return pc == 0x08000100 && thumb == 0 ? 1 : 0;
    };
    EXPECT_TRUE(brk());
    // R15 is still a claimed PC, but while a step runs the check must let that instruction go
    // ahead.
    g_runtime_in_force_interp_step = 1;
    EXPECT_FALSE(brk());
    g_runtime_in_force_interp_step = 0;
    g_cpu.R[15] = 0x08000104;
    EXPECT_FALSE(brk());
}

TEST(BreakSwitches, DepthLimitParser) {
    struct Case {
        const char* value;
        std::uint32_t want;
    };
    // Prefixes choose the base: 0x20 and octal 040 both give 32. Results from 1 to 1023 are kept;
    // 0, 1024, negative, non-numeric and unset values fall back to 512.
    const Case cases[] = {{"0x20", 32},   {"2000", 512}, {"0", 512},     {"", 512},
                          {nullptr, 512}, {"1", 1},      {"1023", 1023}, {"1024", 512},
                          {"-1", 512},    {"040", 32},   {"x", 512}};
    for (const Case& c : cases)
        EXPECT_EQ(runtime_parse_present_depth(c.value), c.want)
            << "value \"" << (c.value != nullptr ? c.value : "(unset)") << "\"";
}

TEST(BreakSwitches, YieldAndAbortDepthParsers) {
    struct Yield {
        const char* value;
        bool want;
    };
    // Only the exact text "0" turns yielding off; "00" and "0 " leave it on.
    for (const Yield& c : {Yield{nullptr, true}, Yield{"0", false}, Yield{"00", true},
                           Yield{"", true}, Yield{"1", true}, Yield{"0 ", true}})
        EXPECT_EQ(runtime_parse_yield_on_vblank(c.value), c.want)
            << "value \"" << (c.value != nullptr ? c.value : "(unset)") << "\"";
    struct Depth {
        const char* value;
        std::uint32_t want;
    };
    // This parser reads decimal only, so "0x10" gives 0 here, unlike in the present depth parser.
    for (const Depth& c : {Depth{nullptr, 0}, Depth{"", 0}, Depth{"2", 2}, Depth{"17", 17},
                           Depth{"abc", 0}, Depth{"0x10", 0}})
        EXPECT_EQ(runtime_parse_abort_irq_depth(c.value), c.want)
            << "value \"" << (c.value != nullptr ? c.value : "(unset)") << "\"";
}

} // namespace
