// A runtime yield unwinds through frames of translated C to the C++ host loop.
#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/dispatch_yield.hpp"
#include "yield_fixture.h"

namespace {

// Throws from a C++ callee beneath two C frames and checks that the C++ caller catches it, with
// the marker and two registers showing how far the frames got. Those are globals, so a test resets
// them before its run.
extern "C" void throwing_callee(void) {
    runtime_throw_dispatch_yield();
}

extern "C" void returning_callee(void) {}

TEST(DispatchYield, UnwindsThroughTranslatedFrames) {
    halvane::runtime_reset_for_tests();
    g_yield_marker = 0;
    yield_fixture_set_callee(throwing_callee);
    bool caught = false;
    try {
        yield_fixture_outer();
    } catch (const halvane::RuntimeDispatchYield&) {
        caught = true;
    }
    EXPECT_TRUE(caught) << "the yield did not reach the C++ caller";
    // 0x5 is 1 | 4: both frames were entered and neither went on.
    EXPECT_EQ(g_yield_marker, 0x5u) << "bits: 1 inner entered, 2 inner went on, 4 outer entered, "
                                       "8 outer went on";
    EXPECT_EQ(g_cpu.R[0], 0u) << "the statement after the throwing call ran";
    EXPECT_EQ(g_cpu.R[1], 0u) << "the statement after the nested call ran";
}

TEST(DispatchYield, FixtureRunsThroughWithoutAThrow) {
    halvane::runtime_reset_for_tests();
    g_yield_marker = 0;
    yield_fixture_set_callee(returning_callee);
    yield_fixture_outer();
    EXPECT_EQ(g_yield_marker, 0xFu);
    EXPECT_EQ(g_cpu.R[0], 1u);
    EXPECT_EQ(g_cpu.R[1], 1u);
    // This run leaves R0 and R1 at 1 in the global g_cpu.
    halvane::runtime_reset_for_tests();
}

} // namespace
