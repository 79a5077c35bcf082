// Whole programs on the runner in forced-interpreter mode: our own CPU
// conformance program and the public ARM and Thumb instruction tests.
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "support/bios_files.hpp"
#include "support/guest_runner.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

// Callers adjust the stop rules, start and hooks on the returned copy before running it.
RunConfig forced(const std::string& rom) {
    RunConfig c;
    c.mode = RunMode::ForcedInterpreter;
    c.rom_path = rom;
    return c;
}

// Reads EWRAM's storage directly, without a bus access. The mask folds the address into 256 KiB,
// so 0x0203FE00 becomes offset 0x3FE00; an address from another region would silently read EWRAM,
// so the table has to lie there.
std::uint32_t word(gba::GbaBus& bus, std::uint32_t address) {
    std::uint32_t v = 0;
    std::memcpy(&v, bus.ewram + (address & 0x3FFFF), sizeof v);
    return v;
}

// The program's block: value[0] checks, value[1] failures, value[2] the
// address of a table of {case, passed, observed, expected}.
void expect_every_case_passed(GuestRunner& runner, const RunResult& r, const char* what) {
    // A failed ASSERT returns from this helper only; the calling test goes on to its own checks.
    ASSERT_EQ(r.stop, RunStop::Done) << what << ": " << r.describe();
    ASSERT_EQ(r.results.magic, RESULTS_MAGIC) << what;
    const std::uint32_t count = r.results.value[0], table = r.results.value[2];
    // With a count of zero the loop below would check nothing and still pass, so a minimum is
    // required first.
    ASSERT_GT(count, 10u) << what << ": too few records";
    std::printf("%s: %u checks\n", what, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each record is four words, so record 2 starts at table + 32 and its passed flag is at
        // table + 36.
        const std::uint32_t at = table + 16 * i;
        if (word(runner.bus(), at + 4) != 0)
            continue;
        ADD_FAILURE() << what << " case 0x" << std::hex << word(runner.bus(), at) << ": observed 0x"
                      << word(runner.bus(), at + 8) << ", expected 0x"
                      << word(runner.bus(), at + 12);
    }
    // The program's own failure count is checked as well as the records, so the two have to agree
    // on a clean run.
    EXPECT_EQ(r.results.value[1], 0u) << what << " failures";
}

TEST(Runner, CpuConformanceReachesDoneWithEveryCasePassing) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    // The runner stays in scope after the run because the case table is read from its bus memory.
    GuestRunner runner(forced(gba_program("cpu_conformance.gba")));
    const RunResult r = runner.run();
    expect_every_case_passed(runner, r, "cpu_conformance");
    EXPECT_GT(r.clk, 0u);
}

TEST(Runner, SysConformanceReachesDoneWithEveryCasePassing) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    GuestRunner runner(forced(gba_program("sys_conformance.gba")));
    const RunResult r = runner.run();
    expect_every_case_passed(runner, r, "sys_conformance");
    // 0x1F is System mode; a handler that had not returned would leave another mode here, such as
    // 0x12 for IRQ.
    EXPECT_EQ(r.cpu.cpsr & 0x1Fu, 0x1Fu) << "the interrupts all returned";
}

TEST(Runner, PublicInstructionTestsEndWithR12Zero) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    HALVANE_REQUIRE_TESTROMS();
    for (const char* rom : {"gba-tests/arm/arm.gba", "gba-tests/thumb/thumb.gba"}) {
        RunConfig c = forced(testroms_dir() + "/" + rom);
        // These programs end in a branch to themselves, so that is the stop rule, and the frame
        // limit ends a run that never gets there.
        c.stop_at_done = false;
        c.stop_at_self_branch = true;
        c.max_frames = 120;
        const RunResult r = run_guest(c);
        EXPECT_EQ(r.stop, RunStop::SelfBranch) << rom << ": " << r.describe();
        // R12 carries the number of the first failed test, and zero means none failed.
        EXPECT_EQ(r.cpu.R[12], 0u) << rom << ": first failed test " << r.cpu.R[12];
        EXPECT_GT(r.frames, 0u) << rom << ": " << r.describe();
        std::printf("%s: %s\n", rom, r.describe().c_str());
    }
}

TEST(Runner, BiosCallsProgramLeavesTheExpectedBlock) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    GuestRunner runner(forced(gba_program("bios_calls.gba")));
    const RunResult r = runner.run();
    ASSERT_EQ(r.stop, RunStop::Done) << r.describe();
    struct Want {
        const char* what;
        std::uint32_t value;
    };
    // Entries are matched to the block by index, so their order is part of the check. The quotient
    // is -123 and the remainder -4 in two's complement. Words are little-endian: 0x41434241 is the
    // bytes 41 42 43 41, and bytes 8-11 continue the same three-byte pattern at its third byte, 43
    // 41 42 43.
    const Want want[] = {
        {"Div quotient", 0xFFFFFF85},
        {"Div remainder", 0xFFFFFFFC},
        {"Div absolute quotient", 123},
        {"CpuFastSet sum", 0x78787878},
        {"LZ77 bytes 0-3", 0x41434241},
        {"LZ77 bytes 8-11", 0x43424143},
        {"LZ77 leaves byte 12", 0xEE},
        {"VBlankIntrWait saw a VBlank", 1},
        {"VBlankIntrWait took its flag", 0},
        {"timer interrupt during a loop", 1},
        {"IntrWait saw the timer", 1},
        {"IntrWait took its flag", 0},
        {"Halt ended by an interrupt", 1},
        {"Stop ended by an interrupt", 1},
        {"RegisterRamReset cleared the palette", 0},
        {"RegisterRamReset blanked the display", 0x80},
        {"RegisterRamReset left EWRAM", 0x5A5A5A5A},
        {"SoftReset cleared 0x03007E10", 0},
        {"SoftReset cleared the handler pointer", 0},
        {"SoftReset left EWRAM", 0x5A5A5A5A},
    };
    // The count must match before the loop, or entries the program did not write would be
    // compared.
    ASSERT_EQ(r.results.count, std::size(want)) << r.describe();
    for (std::uint32_t i = 0; i < std::size(want); ++i)
        EXPECT_EQ(r.results.value[i], want[i].value)
            << "value " << i << " (" << want[i].what << ")";
    EXPECT_EQ(r.cpu.cpsr & 0x1Fu, 0x1Fu) << "back in System mode after the reset";
    EXPECT_GT(r.halted_steps, 0u) << "the waits, Halt and Stop halted the CPU";
    // Bank 3 is Supervisor and bank 2 is IRQ, here and in the stack checks.
    EXPECT_EQ(r.cpu.r14_bank[3], 0u) << "SoftReset cleared the Supervisor LR";
    EXPECT_EQ(r.cpu.r14_bank[2], 0u) << "SoftReset cleared the IRQ LR";
    EXPECT_EQ(r.cpu.r13_bank[3], 0x03007FE0u) << "Supervisor stack";
    EXPECT_EQ(r.cpu.r13_bank[2], 0x03007FA0u) << "IRQ stack";
}

// Halting by SWI and by HALTCNT, also with IME off (the halt still ends on
// IE & IF), one instruction at a time; the keypad part takes the keys the
// program asks for.
TEST(Runner, KeysAndHaltProgramPasses) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    RunConfig c = forced(gba_program("keys_halt.gba"));
    // The hook runs at each core step, so a new key request takes effect while the program waits
    // for it. Requests use 1 for pressed and the key register uses 0, hence the inversion: a
    // request of 0x001 is passed on as 0x3FE.
    c.on_step = [](gba::GbaBus& bus) {
        const std::uint32_t want = bus.read32(0x0203FE00) & 0x3FF;
        bus.io.set_automation_keys(static_cast<std::uint16_t>(~want & 0x3FF));
    };
    const RunResult r = run_guest(c);
    ASSERT_EQ(r.stop, RunStop::Done) << r.describe();
    // Values 0 to 3 are read below, so the block has to hold at least four.
    ASSERT_GE(r.results.count, 4u) << r.describe();
    EXPECT_EQ(r.results.value[0], 0u)
        << "case 0x" << std::hex << r.results.value[0] << " got 0x" << r.results.value[1]
        << ", expected 0x" << r.results.value[2];
    EXPECT_GT(r.results.value[3], 0u) << "no checks ran";
}

TEST(Runner, PublicBiosTestEndsWithR12Zero) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    HALVANE_REQUIRE_TESTROMS();
    RunConfig c = forced(testroms_dir() + "/gba-tests/bios/bios.gba");
    c.start = RunStart::BiosReset; // it reads back the BIOS's open bus after boot
    c.stop_at_done = false;
    c.stop_at_self_branch = true;
    // The BIOS boot runs before the program here and takes frames of its own.
    c.max_frames = 600;
    const RunResult r = run_guest(c);
    EXPECT_EQ(r.stop, RunStop::SelfBranch) << r.describe();
    EXPECT_EQ(r.cpu.R[12], 0u) << "first failed test " << r.cpu.R[12] << ": " << r.describe();
}

// No BIOS image is required, as the run ends at loading. The error has to name the path that
// failed.
TEST(Runner, MissingRomIsReportedNotRun) {
    RunConfig c = forced("/nonexistent/x.gba");
    const RunResult r = run_guest(c);
    EXPECT_EQ(r.stop, RunStop::LoadFailed);
    EXPECT_NE(r.error.find("/nonexistent/x.gba"), std::string::npos) << r.error;
}

} // namespace
} // namespace halvane::test
