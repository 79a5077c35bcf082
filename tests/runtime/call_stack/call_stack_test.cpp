// The call-return stack and the BIOS translation's whole return instructions.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "gba/bus/bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/call_stack/call_stack.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "trace_probe.hpp"

namespace {

// The first tests drive push, return, cancel and restore on the one global stack, and read its
// top, floor, low-water mark and entries directly through S. The later ones run whole BIOS return
// instructions on top of it: a target found on the stack returns natively, another is dispatched
// through a small test table. Speculative mode gathers their cycles in a counter, which is
// compared with the sum of the expected waits. Each fixture resets the runtime before and after a
// test, since all of this state is global.
RuntimeCallStack& S = g_runtime_call_stack;

// Copies everything below the top, including entries hidden under the floor.
std::vector<std::uint32_t> live() {
    return {S.entries, S.entries + S.top};
}

class CallStack : public ::testing::Test {
protected:
    void SetUp() override { halvane::runtime_reset_for_tests(); }
    void TearDown() override { halvane::runtime_reset_for_tests(); }

    // Loads n distinct return addresses through a restore, which sets both the top and the
    // low-water mark to n and leaves the floor. A test that needs another mark must set it after
    // this call.
    static void fill(std::uint32_t n) {
        std::vector<std::uint32_t> v(n);
        for (std::uint32_t i = 0; i < n; ++i)
            v[i] = 0x08100000 + 4 * i;
        runtime_call_stack_restore(v.data(), n);
    }
};

TEST_F(CallStack, PushClearsBitZeroAndAReturnFindsIt) {
    runtime_call_push_return(0x08000451);
    ASSERT_EQ(live(), std::vector<std::uint32_t>{0x08000450});
    // The lookup ignores bit 0 as well, so a Thumb address matches the stored even one. Only bit 0
    // of the result is the yes or no.
    EXPECT_EQ(runtime_call_should_return(0x08000451) & 1u, 1u);
    EXPECT_EQ(runtime_call_stack_depth(), 0u);
    EXPECT_EQ(runtime_call_should_return(0x08000450) & 1u, 0u) << "popped already";
}

TEST_F(CallStack, ReturnPastSeveralCallsCutsTheStack) {
    const std::uint32_t A = 0x08000100, B = 0x08000200, C = 0x08000300;
    for (std::uint32_t pc : {A, B, C})
        runtime_call_push_return(pc);
    // A is the oldest of three entries. Returning to it discards B and C too, as those calls are
    // no longer live, and the low-water mark ends at 0 with the top.
    EXPECT_EQ(runtime_call_should_return(A) & 1u, 1u);
    EXPECT_EQ(S.top, 0u);
    EXPECT_EQ(S.low_water, 0u);
    runtime_call_cancel_return(C);
    EXPECT_EQ(S.top, 0u) << "nothing left to cancel";

    for (std::uint32_t pc : {A, B, C})
        runtime_call_push_return(pc);
    EXPECT_EQ(runtime_call_should_return(B) & 1u, 1u);
    EXPECT_EQ(live(), std::vector<std::uint32_t>{A}) << "C and B dropped";
}

TEST_F(CallStack, CancelDropsOnlyItsOwnTopEntry) {
    const std::uint32_t A = 0x08000100, B = 0x08000200;
    const std::uint32_t saved[2] = {A, B};
    // The restore puts the mark level with the top, so dropping B has to lower both from 2 to 1.
    runtime_call_stack_restore(saved, 2); // low-water mark 2
    runtime_call_cancel_return(A);
    EXPECT_EQ(S.top, 2u) << "A is not on top";
    runtime_call_cancel_return(B | 1u);
    EXPECT_EQ(live(), std::vector<std::uint32_t>{A});
    EXPECT_EQ(S.low_water, 1u) << "the cancel lowered the low-water mark";

    // A is now the top entry at index 0, but with the floor at 1 it may not be cancelled.
    S.floor = 1;
    runtime_call_cancel_return(A);
    EXPECT_EQ(S.top, 1u) << "at the floor nothing is dropped";
}

TEST_F(CallStack, EntriesBelowTheFloorAreInvisible) {
    runtime_call_push_return(0x08000100);
    runtime_call_push_return(0x08000200);
    // Index 0 is hidden and index 1 stays visible. The failed search for the first address must
    // leave the top at 2, or the second would be lost.
    S.floor = 1;
    EXPECT_EQ(runtime_call_should_return(0x08000100) & 1u, 0u) << "below the floor";
    EXPECT_EQ(S.top, 2u);
    EXPECT_EQ(runtime_call_should_return(0x08000200) & 1u, 1u);
    EXPECT_EQ(S.top, 1u);

    // A restore below the floor leaves it; searches then see nothing.
    runtime_call_stack_restore(nullptr, 0);
    // With the floor at 3, the push lands at index 0 and raises the top only to 1. The entry
    // exists, but neither a return nor a cancel can reach it.
    S.floor = 3;
    runtime_call_push_return(0x08000300);
    EXPECT_EQ(runtime_call_should_return(0x08000300) & 1u, 0u);
    runtime_call_cancel_return(0x08000300);
    EXPECT_EQ(S.top, 1u);
}

TEST_F(CallStack, FullStackEvictsTheOldestHalfBelowTheLowWaterMark) {
    fill(1024);
    S.floor = 0;
    // Half of the 10 entries between floor 0 and this mark are evicted, so 5 go: 1024 - 5 + 1
    // leaves 1020, and the mark drops to 5.
    S.low_water = 10;
    const std::vector<std::uint32_t> before = live();
    ::testing::internal::CaptureStderr();
    runtime_call_push_return(0x08000601);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "runtime_arm: evicted 5 host-less call-return entries at return_pc=0x08000600 "
                   "(eviction #1)\n");
    EXPECT_EQ(S.top, 1020u) << "1,019 after the eviction, 1,020 after the push";
    EXPECT_EQ(S.low_water, 5u);
    EXPECT_EQ(S.evictions, 1u);
    // The survivors move down in order, with the new address on top and its bit 0 cleared.
    std::vector<std::uint32_t> want(before.begin() + 5, before.end());
    want.push_back(0x08000600);
    EXPECT_EQ(live(), want) << "the five oldest went";

    // Only power-of-two eviction counts print.
    std::string lines;
    // The eviction count carries on from 1, so these are evictions 2, 3 and 4, and the third
    // prints nothing.
    for (int i = 2; i <= 4; ++i) {
        fill(1024);
        S.low_water = 10;
        ::testing::internal::CaptureStderr();
        runtime_call_push_return(0x08000700);
        lines += ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(lines, "runtime_arm: evicted 5 host-less call-return entries at return_pc=0x08000700 "
                     "(eviction #2)\n"
                     "runtime_arm: evicted 5 host-less call-return entries at return_pc=0x08000700 "
                     "(eviction #4)\n");
}

TEST_F(CallStack, OverflowWithNothingToEvictDies) {
    const std::string dump = halvane::test::dump_of_96(halvane::test::trace_dump_prints_events());
    fill(1024);
    // With the floor level with the low-water mark there is no entry between them to evict, so a
    // push on the full stack has to end the process.
    S.floor = 4;
    S.low_water = 4;
    EXPECT_DEATH(runtime_call_push_return(0x08000601),
                 "runtime_arm: generated call-return stack overflow at return_pc=0x08000600" +
                     dump);
}

TEST_F(CallStack, RestoreKeepsAtMostTheCapacity) {
    S.floor = 7;
    // Of 2000 values the first 1024 are kept and the rest are dropped.
    std::vector<std::uint32_t> values(2000);
    for (std::uint32_t i = 0; i < values.size(); ++i)
        values[i] = 0x08000000 + 2 * i;
    runtime_call_stack_restore(values.data(), 2000);
    EXPECT_EQ(S.top, 1024u);
    EXPECT_EQ(S.low_water, 1024u);
    EXPECT_EQ(S.floor, 7u) << "a restore leaves the floor";
    EXPECT_EQ(live(), std::vector<std::uint32_t>(values.begin(), values.begin() + 1024));
    // The data pointer is the live array itself, not a copy.
    EXPECT_EQ(runtime_call_stack_data(), S.entries);
}

// Runs the return instructions against a three-entry dispatch table. The table is passed as a
// pointer into the member vector, and TearDown takes it away before that vector is destroyed.
class BiosReturns : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::runtime_reset_for_tests();
        runtime_set_dispatch_tables_for_test(game.data(), static_cast<std::uint32_t>(game.size()),
                                             nullptr, 0);
        g_runtime_speculative = 1; // the charges are counted, nothing else moves
        g_fx_last = g_fx_runs = 0;
    }
    void TearDown() override {
        runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
        halvane::runtime_reset_for_tests();
    }
    // The second field is the Thumb state. 0x08000450 is listed in both states, so a test can tell
    // which one a dispatch chose.
    const std::vector<DispatchEntry> game = {
        DispatchEntry{0x03000200, 1, 0, 0, fx_ram},
        DispatchEntry{0x08000450, 0, 0, 0, fx_arm_450},
        DispatchEntry{0x08000450, 1, 0, 0, fx_thumb_450},
    };
};

TEST_F(BiosReturns, BxLrReturnsNativelyToAThumbCaller) {
    g_cpu.R[14] = 0x08000451;
    runtime_call_push_return(0x08000450);
    runtime_return_bx_lr();
    // The base cost is 3, plus one non-sequential and one sequential fetch at the target. Index 8
    // is the top byte of 0x08000450, and bit 0 of LR selects the 16-bit waits.
    const std::int64_t want = 3 + g_runtime_waits.n16[8] + g_runtime_waits.s16[8];
    EXPECT_EQ(g_runtime_speculative_cycles, want);
    EXPECT_EQ(g_cpu.R[15], 0x08000450u);
    EXPECT_NE(g_cpu.cpsr & CPSR_T_BIT, 0u);
    EXPECT_EQ(S.top, 0u);
    EXPECT_EQ(g_fx_runs, 0u) << "a native return dispatches nothing";
}

// Bit 0 of LR is clear, so the return leaves Thumb state, is charged 32-bit fetches and picks the
// ARM entry at 0x08000450.
TEST_F(BiosReturns, BxLrDispatchesWithExchangeWhenNotOnTheStack) {
    g_cpu.cpsr = CPSR_T_BIT;
    g_cpu.R[14] = 0x08000450;
    runtime_return_bx_lr();
    EXPECT_EQ(g_runtime_speculative_cycles, 3 + g_runtime_waits.n32[8] + g_runtime_waits.s32[8]);
    EXPECT_EQ(g_cpu.cpsr & CPSR_T_BIT, 0u);
    EXPECT_EQ(g_fx_last, FX_ARM_450);

    g_runtime_speculative_cycles = 0;
    g_cpu.R[14] = 0x10000001; // no fetch waits above the cartridge space
    // The table has no entry for this address, so it is pushed first to make the return native.
    runtime_call_push_return(0x10000000);
    runtime_return_bx_lr();
    EXPECT_EQ(g_runtime_speculative_cycles, 3);
}

TEST_F(BiosReturns, PopsReadTheStackAndChargeEachAccess) {
    auto bus = std::make_unique<gba::GbaBus>();
    runtime_attach_bus(bus.get());
    g_cpu.cpsr = CPSR_T_BIT;
    // Only the reads are aligned. The stack pointer keeps its offset and grows by 5 words, from
    // 0x02000102 to 0x02000116.
    const std::uint32_t sp = 0x02000102; // misaligned: the words come from 0x02000100
    const std::uint32_t words[5] = {0x44, 0x55, 0x66, 0x77, 0x03000201};
    for (std::uint32_t i = 0; i < 5; ++i)
        bus->write32(0x02000100 + 4 * i, words[i]);

    g_cpu.R[13] = sp;
    runtime_return_pop_r4_r7_pc();
    // The first word is charged with a last argument of 0 and the four after it with 1. The
    // remaining cost is 4 plus the two 16-bit fetch waits of the target's region, 3.
    std::uint32_t access = runtime_mem_cycles(0x02000100, 4, 0);
    for (std::uint32_t i = 1; i < 5; ++i)
        access += runtime_mem_cycles(0x02000100 + 4 * i, 4, 1);
    EXPECT_EQ(g_runtime_speculative_cycles,
              access + 4 + g_runtime_waits.n16[3] + g_runtime_waits.s16[3]);
    EXPECT_EQ(g_cpu.R[4], 0x44u);
    EXPECT_EQ(g_cpu.R[7], 0x77u);
    EXPECT_EQ(g_cpu.R[13], sp + 20);
    EXPECT_EQ(g_cpu.R[15], 0x03000200u);
    EXPECT_EQ(g_fx_last, FX_RAM) << "not on the stack: dispatched in the unchanged Thumb state";

    // Cleared so that the second pop is measured alone.
    g_runtime_speculative_cycles = 0;
    g_fx_runs = 0;
    // The fifth word written above, 0x03000201, lies here. Bit 0 is dropped from it, so it matches
    // the pushed 0x03000200.
    g_cpu.R[13] = 0x02000110;
    runtime_call_push_return(0x03000200);
    runtime_return_pop_pc();
    EXPECT_EQ(g_runtime_speculative_cycles, runtime_mem_cycles(0x02000110, 4, 0) + 4 +
                                                g_runtime_waits.n16[3] + g_runtime_waits.s16[3]);
    EXPECT_EQ(g_cpu.R[13], 0x02000114u);
    EXPECT_EQ(g_cpu.R[15], 0x03000200u);
    EXPECT_EQ(g_fx_runs, 0u) << "on the stack: a native return";
    // The bus is freed when the test body ends, before TearDown, so it is detached first.
    runtime_attach_bus(nullptr);
}

} // namespace
