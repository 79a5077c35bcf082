// Lazily allocated rings: what an allocation failure does, and that recording
// allocates nothing once the rings exist. Its own executable: it replaces the
// global allocator, and the failure cases need rings not yet allocated.
#include <cstdint>

#include <gtest/gtest.h>

#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/trace/trace.hpp"
#include "support/alloc_counter.hpp"

namespace {

// Runs the instruction trace and the IRQ log through a forced allocation failure, and then through
// a long run with the allocation count watched. The first case checks that both recorders answer 0
// and hold nothing, lifts the failure and records again. The second makes one record in each ring,
// then compares the count around 10,000 rounds. The resets keep switches and counts from passing
// between cases.
class TraceAlloc : public ::testing::Test {
protected:
    void SetUp() override { halvane::runtime_reset_for_tests(); }
    void TearDown() override { halvane::runtime_reset_for_tests(); }
};

TEST_F(TraceAlloc, FailedAllocationSwitchesInstructionTraceOffAndSkipsIrqRecords) {
    halvane::trace_set_alloc_failure_for_tests(true);
    runtime_set_insn_trace(1);
    EXPECT_EQ(runtime_insn_fp(), 0u) << "no ring, no record";
    EXPECT_EQ(g_runtime_insn_trace, 0u) << "instruction trace still on after a failed allocation";
    EXPECT_EQ(runtime_insn_fp_count(), 0u);
    EXPECT_EQ(runtime_irq_log_record(1, 2, 3), 0u);
    EXPECT_EQ(runtime_irq_log_count(), 0u);

    halvane::trace_set_alloc_failure_for_tests(false);
    EXPECT_EQ(runtime_irq_log_record(1, 2, 3), 1u) << "the IRQ log tries again";
    // The failed attempt cleared this switch, so it has to be set again; the IRQ log needed no
    // such step.
    runtime_set_insn_trace(1);
    EXPECT_EQ(runtime_insn_fp(), 1u) << "the fill count";
    EXPECT_EQ(runtime_insn_fp(), 2u);
    EXPECT_EQ(runtime_insn_fp_count(), 2u);
}

TEST_F(TraceAlloc, RecordingAllocatesNothingOnceTheRingsExist) {
    // These two calls make the lazy allocations before the first count is taken, so they stay out
    // of the difference.
    runtime_insn_fp();
    runtime_irq_log_record(1, 2, 3);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const long before = halvane::test::allocation_count();
    for (std::uint32_t i = 0; i < 10000; ++i) {
        g_cpu.R[15] = 0x08000000 + 2 * i;
        runtime_trace_record(kTraceBranch, g_cpu.R[15], 0x08000000, 0, 0);
        runtime_insn_fp();
        runtime_irq_log_record(1, g_cpu.R[15], 0x1F);
    }
    // Read before the captured output is fetched, since building those strings may allocate.
    const long after = halvane::test::allocation_count();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(after - before, 0) << "allocations while recording";
    EXPECT_EQ(out + err, "") << "recording printed";
    // One warm-up call plus 10000 in the loop.
    EXPECT_EQ(runtime_insn_fp_count(), 10001u);
}

} // namespace
