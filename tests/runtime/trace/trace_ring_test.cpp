// The trace ring: wrap, dump text, copies, and what the bus functions record.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rom_bus.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/trace/trace.hpp"

namespace {

// Fills the trace ring and reads it back in two ways, as dump text on standard error and as copied
// entries. runtime_trace_record stores an event whatever the switch says, while
// runtime_trace_event and runtime_trace_copy do nothing until runtime_set_event_trace(1). Cases
// that only dump therefore leave the switch alone, and cases that copy turn it on first. An entry
// also takes values from g_cpu and g_runtime_clk, so those are set before recording.
class TraceRing : public ::testing::Test {
protected:
    void SetUp() override { halvane::runtime_reset_for_tests(); }
    void TearDown() override { halvane::runtime_reset_for_tests(); }
};

// Splits at newlines without adding an empty entry for a final one: "a\nb\n" gives "a" and "b",
// and so does "a\nb".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            nl = text.size();
        out.push_back(text.substr(start, nl - start));
        // After an unterminated last piece nl equals the size, so start lands one past it and the
        // loop ends.
        start = nl + 1;
    }
    return out;
}

// The dump goes to standard error, so it has to be captured around the call.
std::string dump_text(std::uint32_t n) {
    ::testing::internal::CaptureStderr();
    runtime_trace_dump(n);
    return ::testing::internal::GetCapturedStderr();
}

TEST_F(TraceRing, WrapsAtCapacityAndDumpsTheNewestOldestFirst) {
    // 5000 events overrun the 4096 slots, so the first 904 are gone while sequence numbers keep
    // counting.
    for (std::uint32_t i = 1; i <= 5000; ++i)
        runtime_trace_record(kTraceDispatch, 0x08000000 + i * 4, i, 0, 0);
    EXPECT_EQ(runtime_trace_count(), 4096u);

    const std::vector<std::string> lines = lines_of(dump_text(10));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "runtime_trace: last 10 event(s)");
    // The newest ten of 5000 are numbers 4991 to 5000, printed in rising order after the header.
    for (std::uint32_t i = 0; i < 10; ++i) {
        const std::string want = "  #" + std::to_string(4991 + i) + " dispatch";
        // rfind with position 0 can match only at the start, so a result of 0 means "starts with".
        EXPECT_EQ(lines[i + 1].rfind(want, 0), 0u)
            << "line " << i + 1 << " expected to start with '" << want << "', got '" << lines[i + 1]
            << "'";
    }
}

TEST_F(TraceRing, DumpLineNamesCodeAndDataSymbols) {
    // Static tables stay valid even if the runtime keeps the pointers after the call.
    static const RuntimeSymbol kCode[] = {{0x08000100, 0, "gf_tfunc_08000100"},
                                          {0x08000200, 0, "gf_tfunc_08000200"}};
    static const RuntimeSymbol kData[] = {{0x03001000, 16, "gPlayer"}};
    runtime_set_code_symbols(kCode, 2);
    runtime_set_data_symbols(kData, 1);
    // A different value in each register shows up any column printed from the wrong one: r12 must
    // read 0x10C and lr 0x10E.
    for (std::uint32_t r = 0; r < 16; ++r)
        g_cpu.R[r] = 0x100 + r;
    g_cpu.cpsr = 0x6000003F;
    g_runtime_clk = 77;
    runtime_trace_record(kTraceMemWrite, 0x08000104, 0x03001008, 0xDEADBEEF, 2);
    // Type 42 has no name and must print as "unknown". Its pc lies below the first code symbol and
    // its address outside gPlayer, so neither gets a symbol.
    runtime_trace_record(42, 0x00000010, 0x0E000000, 0, 0);

    const std::vector<std::string> lines = lines_of(dump_text(96));
    ASSERT_EQ(lines.size(), 3u);
    // 96 events were asked for but two are held, and the header gives the number really printed.
    EXPECT_EQ(lines[0], "runtime_trace: last 2 event(s)");
    // The pc falls between the two code symbols and takes the lower one, 0x08000104 - 0x08000100 =
    // 0x4. The address is 8 bytes into the 16 of gPlayer.
    EXPECT_EQ(lines[1], "  #1 mem_w    pc=0x08000104 <gf_tfunc_08000100+0x4> cpsr=0x6000003F "
                        "addr=0x03001008 <gPlayer+0x8> value=0xDEADBEEF aux=0x2 r0=0x00000100 "
                        "r1=0x00000101 r2=0x00000102 r3=0x00000103 r4=0x00000104 r5=0x00000105 "
                        "r12=0x0000010C sp=0x0000010D lr=0x0000010E");
    EXPECT_EQ(lines[2], "  #2 unknown  pc=0x00000010 cpsr=0x6000003F addr=0x0E000000 "
                        "value=0x00000000 aux=0x0 r0=0x00000100 r1=0x00000101 r2=0x00000102 "
                        "r3=0x00000103 r4=0x00000104 r5=0x00000105 r12=0x0000010C "
                        "sp=0x0000010D lr=0x0000010E");
}

TEST_F(TraceRing, EmptyRingDumpsOnlyItsHeader) {
    EXPECT_EQ(dump_text(96), "runtime_trace: last 0 event(s)\n");
}

TEST_F(TraceRing, CopyAnswersNothingWhileTracingIsOff) {
    for (std::uint32_t i = 1; i <= 20; ++i)
        runtime_trace_record(kTraceBranch, i, i + 1000, 0, 0);
    RuntimeTraceEntry out[8] = {};
    // The switch hides the entries from the copy but does not drop them: the same 20 are read back
    // below.
    runtime_set_event_trace(0);
    EXPECT_EQ(runtime_trace_copy(out, 8), 0u) << "tracing off, 20 entries held";

    runtime_set_event_trace(1);
    EXPECT_EQ(runtime_trace_copy(nullptr, 8), 0u);
    EXPECT_EQ(runtime_trace_copy(out, 0), 0u);
    ASSERT_EQ(runtime_trace_copy(out, 8), 8u);
    // The last 8 of 20 events are numbers 13 to 20, and slot 0 holds the oldest of them.
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(out[i].seq, 13 + i) << "copy slot " << i;
    RuntimeTraceEntry all[64] = {};
    EXPECT_EQ(runtime_trace_copy(all, 64), 20u) << "n above the fill count";
    EXPECT_EQ(all[0].seq, 1u);
    // Slot 19 is event 20, whose address was recorded as 20 + 1000.
    EXPECT_EQ(all[19].addr, 1020u);
}

TEST_F(TraceRing, EventRecordsOnlyWhileTracingIsOn) {
    runtime_trace_event(kTraceCall, 1, 2, 3, 4);
    EXPECT_EQ(runtime_trace_count(), 0u);
    runtime_set_event_trace(1);
    g_cpu.R[13] = 0x03007F00;
    // Larger than 32 bits can hold, so a cycle field cut to 32 bits would fail the check below.
    g_runtime_clk = 12345678901ull;
    runtime_trace_event(kTraceCall, 1, 2, 3, 4);
    RuntimeTraceEntry e = {};
    ASSERT_EQ(runtime_trace_copy(&e, 1), 1u);
    EXPECT_EQ(e.seq, 1u);
    EXPECT_EQ(e.cycles, 12345678901ull);
    EXPECT_EQ(e.type, kTraceCall);
    EXPECT_EQ(e.value, 3u);
    EXPECT_EQ(e.aux, 4u);
    EXPECT_EQ(e.sp, 0x03007F00u);
}

TEST_F(TraceRing, InitClearsTheRingAndClock) {
    runtime_trace_record(kTraceSwi, 1, 2, 3, 4);
    g_runtime_clk = 99;
    runtime_trace_init();
    EXPECT_EQ(runtime_trace_count(), 0u);
    EXPECT_EQ(g_runtime_clk, 0u);
    runtime_trace_record(kTraceSwi, 1, 2, 3, 4);
    // The record above was stored with the switch untouched; the copy needs it on.
    runtime_set_event_trace(1);
    RuntimeTraceEntry e = {};
    ASSERT_EQ(runtime_trace_copy(&e, 1), 1u);
    EXPECT_EQ(e.seq, 1u) << "sequence numbers start again after init";
}

TEST_F(TraceRing, CurrentPcIsR15) {
    g_cpu.R[15] = 0x080001C4;
    EXPECT_EQ(runtime_current_pc(), 0x080001C4u);
}

// Loads on a real bus: the save-memory region records a mem_r event, ROM none.
TEST_F(TraceRing, BusLoadsRecordOpenBusReadsOnly) {
    // The destructor detaches the bus when the body ends, before TearDown resets the runtime.
    const halvane::test::AttachedRomBus bus;
    runtime_set_event_trace(1);
    // The load passes only an address, so the event takes its pc from r15.
    g_cpu.R[15] = 0x08000120;

    bus_read_u8(0x080000C4);
    EXPECT_EQ(runtime_trace_count(), 0u) << "ROM load at 0x080000C4 recorded an event";
    const std::uint8_t v = bus_read_u8(0x0E000010);
    ASSERT_EQ(runtime_trace_count(), 1u) << "SRAM load recorded nothing";
    RuntimeTraceEntry e = {};
    ASSERT_EQ(runtime_trace_copy(&e, 1), 1u);
    EXPECT_EQ(e.type, kTraceMemRead);
    EXPECT_EQ(e.pc, 0x08000120u);
    EXPECT_EQ(e.addr, 0x0E000010u);
    // No fixed value is assumed for this region; the event must hold whatever the load returned.
    EXPECT_EQ(e.value, v);
    // For a memory event aux is the access width in bytes.
    EXPECT_EQ(e.aux, 1u);
}

TEST(TraceRingDeathTest, UnimplementedOpPrintsTheNewest96Events) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This case has no fixture, so it does the reset itself. The threadsafe style starts the
    // binary again for the child, which repeats these lines and fills its own ring.
    halvane::runtime_reset_for_tests();
    for (std::uint32_t i = 1; i <= 100; ++i)
        runtime_trace_record(kTraceBranch, 0x08000000 + i, 0, 0, 0);
    // Of 100 events the newest 96 are #5 to #100, and the last pc is 0x08000000 + 100 =
    // 0x08000064.
    EXPECT_DEATH(runtime_unimplemented_op("swp", 0x08000200),
                 "unimplemented op swp at pc=0x08000200.*\n"
                 "runtime_trace: last 96 event\\(s\\)\n  #5 branch .*\n(  #[0-9]+ .*\n)*"
                 "  #100 branch   pc=0x08000064 ");
}

} // namespace
