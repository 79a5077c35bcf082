// Switches read once from the environment. Each case runs in its own process
// with its environment (see trace.cmake); the aborts are death tests.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rom_bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/catchup/catch_up.hpp"
#include "runtime/trace/trace.hpp"
#include "support/temp_dir.hpp"

namespace {

// Checks what the environment switches on and which recorded events end the process. SetUp keeps
// the flag left by static initialisation, resets the runtime and then calls runtime_trace_init, so
// a case can compare both readings. Most abort cases first record near misses that must pass, then
// make the fatal call inside EXPECT_DEATH, where only a child process dies. No case sets a
// variable itself, so each depends on being started with the environment named above it.
class TraceSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        // This style runs the test binary again for each death test. The child inherits the
        // environment and repeats SetUp and the lines before the fatal call, so the event numbers
        // in its dump match.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Has to be read before the reset and the init, which may both change the flag.
        enabled_before_main = g_runtime_trace_enabled;
        halvane::runtime_reset_for_tests();
        runtime_trace_init();
    }
    std::uint32_t enabled_before_main = 0;
};

// HALVANE_RUNTIME_TRACE=1, or an arming switch set even empty.
TEST_F(TraceSwitch, TracingOn) {
    EXPECT_EQ(enabled_before_main, 1u) << "static initialiser";
    EXPECT_EQ(g_runtime_trace_enabled, 1u) << "runtime_trace_init";
    EXPECT_EQ(g_runtime_insn_trace, 0u);
}

// HALVANE_RUNTIME_TRACE=0 or empty, HALVANE_INSN_TRACE=0.
TEST_F(TraceSwitch, TracingOff) {
    EXPECT_EQ(enabled_before_main, 0u) << "static initialiser";
    EXPECT_EQ(g_runtime_trace_enabled, 0u) << "runtime_trace_init";
    EXPECT_EQ(g_runtime_insn_trace, 0u);
}

// HALVANE_INSN_TRACE=1.
TEST_F(TraceSwitch, InstructionTraceOn) {
    EXPECT_EQ(g_runtime_insn_trace, 1u);
    EXPECT_EQ(g_runtime_trace_enabled, 0u);
}

// HALVANE_ABORT_AFTER_BRANCHES=0.
TEST_F(TraceSwitch, AbortAtTheFirstBranch) {
    // A write is no branch, so it passes even with an allowance of 0.
    runtime_trace_record(kTraceMemWrite, 0x08000000, 0x02000000, 0, 4);
    // The branch is stored before the abort, so the dump counts it as the second event.
    EXPECT_DEATH(runtime_trace_record(kTraceBranch, 0x08000010, 0x08000100, 0, 0),
                 "runtime_trace: branch abort at pc=0x08000010 target=0x08000100\n"
                 "runtime_trace: last 2 event\\(s\\)\n  #1 mem_w .*\n  #2 branch   pc=0x08000010");
}

// HALVANE_ABORT_AFTER_BRANCHES=2.
TEST_F(TraceSwitch, AbortAtTheThirdBranch) {
    // The value is the number of branches let through: two pass here and the third aborts.
    runtime_trace_record(kTraceBranch, 0x08000010, 0x08000100, 0, 0);
    runtime_trace_record(kTraceBranch, 0x08000020, 0x08000200, 0, 0);
    EXPECT_EQ(runtime_trace_count(), 2u) << "two branches survived";
    EXPECT_DEATH(runtime_trace_record(kTraceBranch, 0x08000030, 0x08000300, 0, 0),
                 "branch abort at pc=0x08000030 target=0x08000300\n"
                 "runtime_trace: last 3 event\\(s\\)\n");
}

// HALVANE_ABORT_ON_BRANCH_PC=0x08000020.
TEST_F(TraceSwitch, AbortAtABranchPc) {
    // The switch compares the pc of a branch, not its target, so a branch to 0x08000020 passes.
    // The write after it has the right pc but is no branch.
    runtime_trace_record(kTraceBranch, 0x08000010, 0x08000020, 0, 0);
    runtime_trace_record(kTraceMemWrite, 0x08000020, 0x02000000, 0, 4);
    EXPECT_DEATH(runtime_trace_record(kTraceBranch, 0x08000020, 0x08000400, 0, 0),
                 "runtime_trace: branch-pc abort at pc=0x08000020 target=0x08000400\n"
                 "runtime_trace: last 3 event\\(s\\)\n");
}

// HALVANE_ABORT_ON_BIOS_WRITE=1.
TEST_F(TraceSwitch, AbortOnABiosRegionWrite) {
    // 0x00004000 is the first address after the 16 KB BIOS region, so this write tests the upper
    // bound.
    runtime_trace_record(kTraceMemWrite, 0x08000010, 0x00004000, 7, 2);
    runtime_trace_record(kTraceMemRead, 0x08000010, 0x00000100, 7, 2);
    EXPECT_EQ(runtime_trace_count(), 2u) << "write above the BIOS and a BIOS read survived";
    EXPECT_DEATH(runtime_trace_record(kTraceMemWrite, 0x08000012, 0x00000100, 0xAB, 1),
                 "runtime_trace: generated BIOS-region write pc=0x08000012 addr=0x00000100 "
                 "value=0x000000AB width=1\nruntime_trace: last 3 event\\(s\\)\n");
}

// HALVANE_ABORT_ON_MEM_WRITE_ADDR=0x03001000, _MIN_FRAME=5, _VALUE=0x55,
// HALVANE_TRACE_DUMP_DEPTH=2.
TEST_F(TraceSwitch, MemWriteAddrWaitsForItsFrameAndValue) {
    static const RuntimeSymbol kCode[] = {{0x08000100, 0, "gf_tfunc_08000100"}};
    static const RuntimeSymbol kData[] = {{0x03001000, 0, "gFlag"}};
    runtime_set_code_symbols(kCode, 1);
    runtime_set_data_symbols(kData, 1);
    // g_runtime_vblank_starts is what the minimum frame is compared with; 4 is one short of 5, so
    // a full match on address and value is only recorded.
    g_runtime_vblank_starts = 4;
    runtime_trace_record(kTraceMemWrite, 0x08000104, 0x03001000, 0x55, 4);
    EXPECT_EQ(runtime_trace_count(), 1u) << "recorded before the minimum frame, no abort";
    g_runtime_vblank_starts = 5;
    // With the frame reached, each of these two misses by one condition: first the value, then the
    // address.
    runtime_trace_record(kTraceMemWrite, 0x08000104, 0x03001000, 0x56, 4);
    runtime_trace_record(kTraceMemWrite, 0x08000104, 0x03001004, 0x55, 4);
    EXPECT_EQ(runtime_trace_count(), 3u) << "other value, other address: no abort";
    // The width differs from the earlier writes and does not matter for the match. This is the
    // fourth event, and a depth of 2 leaves #3 and #4 in the dump. The data symbol has size 0 and
    // still names its own address.
    EXPECT_DEATH(runtime_trace_record(kTraceMemWrite, 0x08000108, 0x03001000, 0x55, 2),
                 "runtime_trace: mem-write-addr abort pc=0x08000108 <gf_tfunc_08000100\\+0x8> "
                 "addr=0x03001000 <gFlag\\+0x0> value=0x00000055 width=2 \\(vblanks=5\\)\n"
                 "runtime_trace: last 2 event\\(s\\)\n  #3 .*\n  #4 mem_w ");
}

// HALVANE_ABORT_ON_MEM_WRITE_ADDR=0x03001000 alone: any value, from frame 0.
TEST_F(TraceSwitch, MemWriteAddrAnyValue) {
    // No symbol tables are set here, so the message has bare addresses. The reset left the frame
    // count at 0, which is already enough without a minimum.
    EXPECT_DEATH(runtime_trace_record(kTraceMemWrite, 0x08000104, 0x03001000, 0x1234, 4),
                 "mem-write-addr abort pc=0x08000104 addr=0x03001000 value=0x00001234 width=4 "
                 "\\(vblanks=0\\)\nruntime_trace: last 1 event\\(s\\)\n");
}

// HALVANE_ABORT_ON_MEM_READ_HIGH=1: an SRAM load through the bus functions.
TEST_F(TraceSwitch, AbortOnAHighRead) {
    const halvane::test::AttachedRomBus bus;
    g_cpu.R[15] = 0x08000120;
    // A ROM load records no event, so there is nothing for the switch to act on.
    bus_read_u8(0x080000C4);
    EXPECT_EQ(runtime_trace_count(), 0u);
    // The pattern takes any eight upper-case hex digits, as the value read from this region is not
    // fixed by the test.
    EXPECT_DEATH(bus_read_u8(0x0E000010),
                 "runtime_trace: high mem-read abort pc=0x08000120 addr=0x0E000010 "
                 "value=0x[0-9A-F]{8} width=1\nruntime_trace: last 1 event\\(s\\)\n");
}

// HALVANE_SWI_LOG=<any>: the SWI log records and writes its CSV.
TEST_F(TraceSwitch, SwiLogRecordsWhileSet) {
    // Both records are made at the same clock, so both rows carry 64 and only seq tells them
    // apart.
    g_runtime_clk = 64;
    runtime_swi_log_record(11, 0x08000202, 1, 2, 3, 0x08000203, 0x00000001);
    runtime_swi_log_record(5, 0x03000010, 0xFFFFFFFF, 0, 0, 0, 0x80000000);
    EXPECT_EQ(runtime_swi_log_count(), 2u);
    halvane::test::TempDir dir;
    const std::string file = dir.file("swi.csv");
    ASSERT_EQ(runtime_swi_log_save_csv(file.c_str()), 2u);
    const std::vector<std::uint8_t> bytes = halvane::test::read_file(file);
    // This log numbers its rows from 0, while the trace ring starts at 1. The imm column is
    // decimal and the hex digits are lower case, unlike the dump text.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n"
              "0,64,11,0x08000202,0x00000001,0x00000002,0x00000003,0x08000203,0x00000001\n"
              "1,64,5,0x03000010,0xffffffff,0x00000000,0x00000000,0x00000000,0x80000000\n");
}

// HALVANE_SWI_LOG=<any>: an allocation failure switches the log off for the run.
TEST_F(TraceSwitch, SwiLogOffAfterAllocationFailure) {
    halvane::trace_set_alloc_failure_for_tests(true);
    runtime_swi_log_record(11, 0, 0, 0, 0, 0, 0);
    // Lifted before the second record, which could now allocate. The count still stays 0, so this
    // log does not try again as the IRQ log does.
    halvane::trace_set_alloc_failure_for_tests(false);
    runtime_swi_log_record(11, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(runtime_swi_log_count(), 0u);
}

// HALVANE_SWI_LOG unset.
TEST_F(TraceSwitch, SwiLogIdleWhenUnset) {
    runtime_swi_log_record(11, 0x08000202, 1, 2, 3, 0x08000203, 0x00000001);
    EXPECT_EQ(runtime_swi_log_count(), 0u);
}

} // namespace
