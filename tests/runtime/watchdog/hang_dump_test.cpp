// The hang report written directly: its standard-error block, "hang_dump.log"
// and the two CSV tails, the object line's length bound, nothing without a
// bus, and the watchdog's switch parsers.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "cwd_guard.hpp"
#include "idle_fixture.hpp"
#include "runtime/abi/fast_gate.h"
#include "runtime/trace/trace.hpp"
#include "runtime/watchdog/watchdog.hpp"

namespace halvane::test {
namespace {

// Puts known values into the registers, an object in guest memory, the clock and the frame count,
// then calls runtime_hang_dump and compares what it prints and writes. The object address goes
// into r0, which the report follows to print the words there. The files are written to the current
// directory, so each dumping case enters a temporary one first. The trace and instruction records
// must exist before the dump, because the CSV tails are taken from them. The last test needs none
// of this and calls the two switch parsers directly.
constexpr std::uint32_t kObject = 0x03000400;
constexpr const char* kReason = "guest has not HALTed for several seconds \xE2\x80\x94 likely a "
                                "busy-spin freeze (MC-HP-002 class)";

class HangDump : public IdleFixture {
protected:
    void SetUp() override {
        // Runs first because the inherited bus is written to below.
        IdleFixture::SetUp();
        for (std::uint32_t r = 0; r < 16; ++r)
            g_cpu.R[r] = 0x100 + r;
        // Replaces the 0x100 the loop put in r0; the loop has to come before it.
        g_cpu.R[0] = kObject;
        g_cpu.R[15] = 0x08000400;
        // 24 words, each holding its own index: the word at offset 0x5C is number 23, so it reads
        // 0xA0000017.
        for (std::uint32_t i = 0; i < 0x60 / 4; ++i)
            bus->write32(kObject + 4 * i, 0xA0000000u + i);
        g_runtime_clk = 123456;
        g_runtime_vblank_starts = 7;
    }
    std::string dump() {
        ::testing::internal::CaptureStderr();
        runtime_hang_dump();
        return ::testing::internal::GetCapturedStderr();
    }
    // Builds the expected register text from g_cpu as it stands at the call, so the registers must
    // not change between the dump and this. Each entry ends in a space, the last one too.
    static std::string regs_line() {
        std::string s;
        for (std::uint32_t r = 0; r < 16; ++r) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "r%u=0x%08X ", r, static_cast<unsigned>(g_cpu.R[r]));
            s += buf;
        }
        return s;
    }
};

TEST_F(HangDump, WritesTheBlockTheLogAndBothTails) {
    InTempCwd cwd;
    // Without this the event copy returns nothing and hang_trace.csv would have no rows.
    runtime_set_event_trace(1);
    runtime_trace_record(kTraceMemWrite, 0x08000410, 0x02000000, 0x55, 4);
    runtime_trace_record(kTraceBranch, 0x08000414, 0x08000400, 0, 0);
    runtime_set_insn_trace(1);
    // Three calls give the "3 records" of the message and the three rows under the CSV header.
    for (int i = 0; i < 3; ++i)
        runtime_insn_fp();
    const std::string err = dump();

    const std::string object = "obj@r0=0x03000400  *(r0+0x5c)=0xA0000017  obj[0x00..0x60]:";
    // No sound pointer is stored by this setup, so the report finds 0 and gives a reason in place
    // of sound data.
    const std::string sound = "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x00000000 "
                              "out of RAM\",\"sound_info\":0}";
    const std::string head = std::string("\n[hang-watchdog] ") + kReason +
                             "\n  pc=0x08000400 cpsr=0x0000001F cycles=123456 vblank_starts=7\n  " +
                             regs_line() + "\n  " + object;
    // Only the start of the block is compared, up to the colon before the object's words; the
    // checks below look for later parts on their own.
    EXPECT_EQ(err.rfind(head, 0), 0u) << err;
    EXPECT_NE(err.find(" A0000000 A0000001"), std::string::npos) << err;
    EXPECT_NE(err.find("\n  m4a=" + sound + "\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[hang-watchdog] wrote hang_fp_tail.csv (3 records); arm "
                       "HALVANE_INSN_TRACE=1 if 0.\n"),
              std::string::npos)
        << err;
    EXPECT_NE(
        err.find("[hang-watchdog] wrote hang_trace.csv (2 mem-write/branch records \xE2\x80\x94 "
                 "frozen at spin onset; find the corrupt-value writer here).\n"),
        std::string::npos)
        << err;

    const std::string log = text_of(cwd.file("hang_dump.log"));
    // The log holds the same values as the block, but with one key per line and no indent.
    const std::string want_log_head = std::string("reason=") + kReason +
                                      "\npc=0x08000400\ncpsr=0x0000001F\ncycles=123456\n"
                                      "vblank_starts=7\nregs=" +
                                      regs_line() + "\n" + object;
    EXPECT_EQ(log.rfind(want_log_head, 0), 0u) << log;
    EXPECT_NE(log.find("\nm4a=" + sound + "\n"), std::string::npos) << log;

    const std::string fp = text_of(cwd.file("hang_fp_tail.csv"));
    EXPECT_EQ(fp.rfind("idx,cycles,pc,cpsr,", 0), 0u) << fp;
    EXPECT_EQ(count_of(fp, "\n"), 4u) << "header and three records\n" << fp;

    const std::string trace = text_of(cwd.file("hang_trace.csv"));
    // Kind 4 is the memory write and 5 the branch. Both rows show the registers from SetUp, with
    // r0 as the object address.
    const std::string want_trace =
        "seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n"
        "1,123456,4,0x08000410,0x02000000,0x00000055,0x4,0x03000400,0x00000101,0x00000102,"
        "0x00000103,0x00000104,0x00000105,0x0000010C,0x0000010D,0x0000010E\n"
        "2,123456,5,0x08000414,0x08000400,0x00000000,0x0,0x03000400,0x00000101,0x00000102,"
        "0x00000103,0x00000104,0x00000105,0x0000010C,0x0000010D,0x0000010E\n";
    EXPECT_EQ(trace, want_trace);
    // Each file must be in place under its final name with no temporary left beside it.
    for (const char* name : {"hang_dump.log", "hang_fp_tail.csv", "hang_trace.csv"})
        EXPECT_TRUE(halvane::test::temporaries_of(cwd.file(name)).empty()) << name;
}

TEST_F(HangDump, ObjectLineEndsWithAWholeWordBeforeItsLimit) {
    InTempCwd cwd;
    const std::string err = dump();
    const std::size_t at = err.find("  obj@r0=");
    ASSERT_NE(at, std::string::npos) << err;
    // Skips the two spaces of indent and stops before the newline, so the size is that of the
    // object line alone.
    const std::string line = err.substr(at + 2, err.find('\n', at) - at - 2);
    EXPECT_LT(line.size(), 256u) << line;
    EXPECT_GE(line.size(), 252u - 9) << "filled to near its limit: " << line;
    // The text before the words is 58 characters and each word takes 9. 21 words make 247; a 22nd
    // would make 256 and break the limit. The words count from 0, so the 21st is A0000014.
    EXPECT_EQ(line.substr(line.size() - 9), " A0000014") << "21 whole words: " << line;
}

TEST_F(HangDump, WithTracingOffTheTailsHoldTheirHeadersOnly) {
    InTempCwd cwd;
    const std::string err = dump();
    EXPECT_NE(err.find("wrote hang_fp_tail.csv (0 records)"), std::string::npos) << err;
    EXPECT_NE(err.find("wrote hang_trace.csv (0 mem-write"), std::string::npos) << err;
    // The whole file is compared, so a single stray row would fail it.
    EXPECT_EQ(text_of(cwd.file("hang_trace.csv")),
              "seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n");
    EXPECT_EQ(text_of(cwd.file("hang_fp_tail.csv")),
              "idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15\n");
}

TEST_F(HangDump, DoesNothingWithoutABus) {
    InTempCwd cwd;
    // Detached after SetUp has filled everything, so the missing bus is the only reason for
    // silence.
    runtime_attach_bus(nullptr);
    EXPECT_EQ(dump(), "");
    EXPECT_FALSE(file_exists(cwd.file("hang_dump.log")));
}

TEST(HangSwitches, Parsers) {
    struct On {
        const char* value;
        bool want;
    };
    // Only the first character counts: "0x1" is off because it starts with 0, and " 0" is on
    // because it starts with a space.
    for (const On& c : {On{nullptr, false}, On{"", false}, On{"0", false}, On{"0x1", false},
                        On{"1", true}, On{"yes", true}, On{" 0", true}})
        EXPECT_EQ(runtime_parse_hang_watchdog(c.value), c.want)
            << "HALVANE_HANG_WATCHDOG \"" << (c.value != nullptr ? c.value : "(unset)") << "\"";
    struct Seconds {
        const char* value;
        std::uint64_t want;
    };
    // Leading digits are enough, so "7s" gives 7. Unset, empty, zero, negative and non-numeric
    // text all fall back to 4.
    for (const Seconds& c :
         {Seconds{nullptr, 4}, Seconds{"", 4}, Seconds{"0", 4}, Seconds{"abc", 4}, Seconds{"-2", 4},
          Seconds{"1", 1}, Seconds{"10", 10}, Seconds{"7s", 7}})
        EXPECT_EQ(runtime_parse_hang_seconds(c.value), c.want)
            << "HALVANE_HANG_SECONDS \"" << (c.value != nullptr ? c.value : "(unset)") << "\"";
}

} // namespace
} // namespace halvane::test
