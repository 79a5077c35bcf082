// The RAM-code dispatch hook against a real bus over a ROM that holds the
// routines' sources, with twins of our own that record their calls. The
// trace switch is read once per process: its cases run in child processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/game_addresses.hpp"
#include "hook_machine.hpp"

namespace {

// One call as the twin saw it. R2 is taken at the moment of the call, which is how the tests see
// whether the copy guard changed it beforehand.
struct TwinCall {
    const char* twin;
    std::uint32_t r2;
};
std::vector<TwinCall> g_twin_calls;

void record(const char* twin) {
    g_twin_calls.push_back({twin, g_cpu.R[2]});
}

} // namespace

extern "C" {
// These definitions carry the names the hook's table links against, so row.twin points at them and
// a dispatch shows up in g_twin_calls.
void gf_tfunc_03007D64(void) {
    record("03007D64");
}
void gf_tfunc_03007CE4(void) {
    record("03007CE4");
}
void gf_tfunc_03007D48(void) {
    record("03007D48");
}
void gf_afunc_03002B70(void) {
    record("03002B70");
}
}

namespace zeth::test {
namespace {

using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Not;

// Turns a row's function pointer back into the name its twin records. Any pointer not listed comes
// out as 03002B70, so a new twin needs a branch of its own here.
const char* twin_name(const RamCodeRow& row) {
    if (row.twin == gf_tfunc_03007D64)
        return "03007D64";
    if (row.twin == gf_tfunc_03007CE4)
        return "03007CE4";
    if (row.twin == gf_tfunc_03007D48)
        return "03007D48";
    return "03002B70";
}

int g_reads = 0;
// Counts a bus read and answers 0, which lets the read go on: the ARM routine in
// ResumeMarkerPassesWithoutReadingTheBus is still recognised with this hook in place.
int count_read(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*) {
    ++g_reads;
    return 0;
}

class RamCodeHook : public HookMachine {
protected:
    void SetUp() override {
        HookMachine::SetUp();
        g_twin_calls.clear();
        g_reads = 0;
        // Each register shows its number in its value: R3 is 0x301, R13 is 0xD01, R14 is 0xE01.
        // The expected log lines below spell these out. R2 gets 0x40 instead, a count far below
        // the clamp.
        for (int r = 0; r < 16; ++r)
            g_cpu.R[r] = 0x100 * r + 1;
        g_cpu.R[2] = 0x40;
    }
    void TearDown() override {
        // The read hook is a global pointer; left set, it would go on counting in later tests.
        g_runtime_read_hook = nullptr;
        HookMachine::TearDown();
    }
    const RamCodeRow& row(const char* label) const {
        for (const RamCodeRow& r : kRamCodeRows)
            if (std::string(r.label) == label)
                return r;
        // A mistyped label fails the test by exception instead of handing back some other row.
        throw std::runtime_error(label);
    }
    void place(std::uint32_t at, const char* label) {
        const RamCodeRow& r = row(label);
        copy_from_rom(at, r.source, r.length);
    }
};

// The routine is recognised by its bytes and the mode, not by its address, so the same copy works
// in both RAM areas. The two-early case is left out because it is bound to one address.
TEST_F(RamCodeHook, EachRoutineRunsItsTwinWhereverItSits) {
    for (const char* label : {"case1-copy", "compare", "getter", "arm-rotate"}) {
        const RamCodeRow& r = row(label);
        for (std::uint32_t pc : {0x02010000u, 0x03001000u}) {
            g_twin_calls.clear();
            place(pc, label);
            EXPECT_EQ(ram_code_hook(pc, r.thumb ? 1 : 0), 1) << label << " at " << std::hex << pc;
            ASSERT_EQ(g_twin_calls.size(), 1u) << label << " at " << std::hex << pc;
            EXPECT_STREQ(g_twin_calls[0].twin, twin_name(r)) << label;
            EXPECT_EQ(g_twin_calls[0].r2, 0x40u) << label;
        }
    }
}

TEST_F(RamCodeHook, OneChangedByteFallsThrough) {
    for (const char* label : {"case1-copy", "compare", "getter", "arm-rotate"}) {
        const RamCodeRow& r = row(label);
        for (std::uint32_t at : {0u, r.length - 1}) {
            // Flipping a bit in the first and in the last byte shows that the comparison covers
            // both ends of the routine. place() writes a whole copy again for each round, so the
            // changes do not add up.
            g_twin_calls.clear();
            place(0x03001000, label);
            poke8(0x03001000 + at, static_cast<std::uint8_t>(rom_byte(r.source + at) ^ 0x01));
            EXPECT_EQ(ram_code_hook(0x03001000, r.thumb ? 1 : 0), 0) << label << " byte " << at;
            EXPECT_TRUE(g_twin_calls.empty()) << label << " byte " << at;
        }
    }
}

// The jump target lies two bytes before the routine's first byte. This is accepted at kTwoEarlyPc
// alone and runs the same twin as case1-copy.
TEST_F(RamCodeHook, CopyTwoBytesPastTheJumpTargetOnlyAtItsAddress) {
    place(kTwoEarlyPc + 2, "case1-copy");
    EXPECT_EQ(ram_code_hook(kTwoEarlyPc, 1), 1);
    ASSERT_EQ(g_twin_calls.size(), 1u);
    EXPECT_STREQ(g_twin_calls[0].twin, "03007D64");

    g_twin_calls.clear();
    place(0x03001004, "case1-copy");
    EXPECT_EQ(ram_code_hook(0x03001002, 1), 0) << "the same layout elsewhere";
    EXPECT_TRUE(g_twin_calls.empty());
}

// With R2 at 0xFFFFFFFF a Thumb call is passed on before any byte is compared, even though a
// matching routine lies there. The marker must also escape the copy guard, which would otherwise
// turn so large a count into 0.
TEST_F(RamCodeHook, ResumeMarkerPassesWithoutReadingTheBus) {
    place(0x03001000, "case1-copy");
    place(0x03002000, "arm-rotate");
    g_cpu.R[2] = 0xFFFFFFFF;
    g_runtime_read_hook = count_read;
    EXPECT_EQ(ram_code_hook(0x03001000, 1), 0);
    EXPECT_EQ(g_reads, 0);
    EXPECT_TRUE(g_twin_calls.empty());
    EXPECT_EQ(g_cpu.R[2], 0xFFFFFFFFu);

    EXPECT_EQ(ram_code_hook(0x03002000, 0), 1) << "ARM code knows no resume marker";
    EXPECT_GT(g_reads, 0);
}

// A count above 0x10000 becomes 0, not 0x10000, while 0x10000 itself passes. 0xFFFFFFFE, one below
// the resume marker, is clamped like any other large count. The compare routine also gets 0x10001
// but is not a copy, so its count stays.
TEST_F(RamCodeHook, CopyGuardClampsLargeCounts) {
    struct Case {
        const char* label;
        std::uint32_t pc, at;
        std::uint32_t r2, seen;
        bool line;
    };
    const Case cases[] = {
        {"case1-copy", 0x03001000, 0x03001000, 0x10001, 0, true},
        {"case1-copy", 0x03001000, 0x03001000, 0x10000, 0x10000, false},
        {"case1-copy", 0x03001000, 0x03001000, 0xFFFFFFFE, 0, true},
        {"case1-copy", kTwoEarlyPc, kTwoEarlyPc + 2, 0x10001, 0, true},
        {"compare", 0x03001000, 0x03001000, 0x10001, 0x10001, false},
    };
    for (const Case& c : cases) {
        g_twin_calls.clear();
        place(c.at, c.label);
        g_cpu.R[2] = c.r2;
        int answer = -1;
        const std::string err = stderr_of([&] { answer = ram_code_hook(c.pc, 1); });
        EXPECT_EQ(answer, 1) << c.label << " r2 " << std::hex << c.r2;
        ASSERT_EQ(g_twin_calls.size(), 1u) << c.label;
        EXPECT_EQ(g_twin_calls[0].r2, c.seen) << c.label << " r2 " << std::hex << c.r2;
        // Stays empty for the cases without a line, so that the comparison below then demands
        // silence. The line gives the count as it was before the clamp.
        char want[200] = "";
        if (c.line)
            std::snprintf(want, sizeof want,
                          "[zeth] copy-guard: clamped count=0x%08X r3=0x00000301 r0=0x00000001 "
                          "r1=0x00000101 pc=0x%08X\n",
                          c.r2, c.pc);
        EXPECT_EQ(err, want) << c.label << " r2 " << std::hex << c.r2;
    }
}

TEST_F(RamCodeHook, ClampLinesStopAfterThirtyTwo) {
    place(0x03001000, "case1-copy");
    for (int i = 1; i <= 33; ++i) {
        g_twin_calls.clear();
        // Set again in each round, because the clamp writes 0 over R2 before the twin runs.
        g_cpu.R[2] = 0x20000;
        const std::string err = stderr_of([&] { ram_code_hook(0x03001000, 1); });
        EXPECT_EQ(count_of(err, "copy-guard"), i <= 32 ? 1 : 0) << "clamp " << i;
        ASSERT_EQ(g_twin_calls.size(), 1u);
        EXPECT_EQ(g_twin_calls[0].r2, 0u) << "clamp " << i;
    }
}

// Matching bytes are not enough: a row also fixes the mode, as the same bytes mean different
// instructions in ARM and Thumb.
TEST_F(RamCodeHook, ModeMustMatchTheRoutine) {
    place(0x03001000, "arm-rotate");
    EXPECT_EQ(ram_code_hook(0x03001000, 1), 0) << "ARM bytes under Thumb";
    place(0x03002000, "case1-copy");
    EXPECT_EQ(ram_code_hook(0x03002000, 0), 0) << "Thumb bytes under ARM";
    EXPECT_TRUE(g_twin_calls.empty());
}

// Builds the line for the register values that SetUp leaves. The label is padded to 14 characters;
// a longer one such as resume-passthru is not cut.
std::string trace_line(const char* label, std::uint32_t pc) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "[dl] %-14s pc=%08X r2=00000040 r3=00000301 r0=00000001 r1=00000101 "
                  "sp=00000D01 lr=00000E01\n",
                  label, pc);
    return buf;
}

using RamCodeTrace = RamCodeHook;

// Each statement runs in a fresh process that reads the switch on its first
// call; stderr is what that process wrote.
class TraceDeathStyle : public ::testing::Environment {
public:
    // The threadsafe style starts the test binary anew for each statement and runs the test again
    // up to it, so the place() calls ahead of it happen in the child as well.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing here deletes it.
const auto* const g_style = ::testing::AddGlobalTestEnvironment(new TraceDeathStyle);

// The value 0 also switches the trace on, since its meaning is not looked at. A traced match
// writes two lines, enter and then the label of the row.
TEST_F(RamCodeTrace, AnyValueSwitchesItOn) {
    place(0x03008000, "case1-copy"); // 0x03008000 mirrors 0x03000000
    place(0x02001000, "case1-copy");
    EXPECT_EXIT(
        {
            setenv("ZETH_DISPATCH_LOG", "0", 1);
            ram_code_hook(0x03008000, 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        Eq(trace_line("enter", 0x03008000) + trace_line("case1-copy", 0x03008000)));
    EXPECT_EXIT(
        {
            setenv("ZETH_DISPATCH_LOG", "", 1);
            ram_code_hook(0x02001000, 1);
            std::exit(g_twin_calls.size() == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), Not(HasSubstr("[dl]")));
}

// A Thumb call that matches nothing writes enter and fall, while an ARM call that matches nothing
// writes enter alone. The window starts at 0x03002000: the resume call at 0x03001FFE leaves no
// line, the one at 0x03002000 leaves two.
TEST_F(RamCodeTrace, OutcomesInTheWindow) {
    place(kTwoEarlyPc + 2, "case1-copy");
    place(0x03002000, "arm-rotate");
    EXPECT_EXIT(
        {
            setenv("ZETH_DISPATCH_LOG", "1", 1);
            ram_code_hook(0x03004000, 1); // nothing there
            ram_code_hook(0x03004000, 0);
            ram_code_hook(kTwoEarlyPc, 1);
            ram_code_hook(0x03002000, 0);
            g_cpu.R[2] = 0xFFFFFFFF;
            ram_code_hook(0x03001FFE, 1); // just below the window
            ram_code_hook(0x03002000, 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        Eq(trace_line("enter", 0x03004000) + trace_line("fall", 0x03004000) +
           trace_line("enter", 0x03004000) + trace_line("enter", kTwoEarlyPc) +
           trace_line("case2-2early", kTwoEarlyPc) + trace_line("enter", 0x03002000) +
           trace_line("arm-rotate", 0x03002000) +
           "[dl] enter          pc=03002000 r2=FFFFFFFF r3=00000301 r0=00000001 r1=00000101 "
           "sp=00000D01 lr=00000E01\n"
           "[dl] resume-passthru pc=03002000 r2=FFFFFFFF r3=00000301 r0=00000001 r1=00000101 "
           "sp=00000D01 lr=00000E01\n"));
}

TEST_F(RamCodeTrace, UnsetWritesNothing) {
    place(0x03008000, "case1-copy");
    EXPECT_EXIT(
        {
            unsetenv("ZETH_DISPATCH_LOG");
            ram_code_hook(0x03008000, 1);
            ram_code_hook(0x03004000, 1);
            std::exit(g_twin_calls.size() == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), Not(HasSubstr("[dl]")));
}

} // namespace
} // namespace zeth::test
