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

RunConfig forced(const std::string& rom) {
    RunConfig c;
    c.mode = RunMode::ForcedInterpreter;
    c.rom_path = rom;
    return c;
}

std::uint32_t word(gba::GbaBus& bus, std::uint32_t address) {
    std::uint32_t v = 0;
    std::memcpy(&v, bus.ewram + (address & 0x3FFFF), sizeof v);
    return v;
}

// The program's block: value[0] checks, value[1] failures, value[2] the
// address of a table of {case, passed, observed, expected}.
void expect_every_case_passed(GuestRunner& runner, const RunResult& r, const char* what) {
    ASSERT_EQ(r.stop, RunStop::Done) << what << ": " << r.describe();
    ASSERT_EQ(r.results.magic, RESULTS_MAGIC) << what;
    const std::uint32_t count = r.results.value[0], table = r.results.value[2];
    ASSERT_GT(count, 10u) << what << ": too few records";
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = table + 16 * i;
        if (word(runner.bus(), at + 4) != 0)
            continue;
        ADD_FAILURE() << what << " case 0x" << std::hex << word(runner.bus(), at) << ": observed 0x"
                      << word(runner.bus(), at + 8) << ", expected 0x"
                      << word(runner.bus(), at + 12);
    }
    EXPECT_EQ(r.results.value[1], 0u) << what << " failures";
}

TEST(Runner, CpuConformanceReachesDoneWithEveryCasePassing) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    GuestRunner runner(forced(gba_program("cpu_conformance.gba")));
    const RunResult r = runner.run();
    expect_every_case_passed(runner, r, "cpu_conformance");
    EXPECT_GT(r.clk, 0u);
}

TEST(Runner, PublicInstructionTestsEndWithR12Zero) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    HALVANE_REQUIRE_TESTROMS();
    for (const char* rom : {"gba-tests/arm/arm.gba", "gba-tests/thumb/thumb.gba"}) {
        RunConfig c = forced(testroms_dir() + "/" + rom);
        c.stop_at_done = false;
        c.stop_at_self_branch = true;
        c.max_frames = 120;
        const RunResult r = run_guest(c);
        EXPECT_EQ(r.stop, RunStop::SelfBranch) << rom << ": " << r.describe();
        EXPECT_EQ(r.cpu.R[12], 0u) << rom << ": first failed test " << r.cpu.R[12];
        EXPECT_GT(r.frames, 0u) << rom << ": " << r.describe();
        std::printf("%s: %s\n", rom, r.describe().c_str());
    }
}

TEST(Runner, MissingRomIsReportedNotRun) {
    RunConfig c = forced("/nonexistent/x.gba");
    const RunResult r = run_guest(c);
    EXPECT_EQ(r.stop, RunStop::LoadFailed);
    EXPECT_NE(r.error.find("/nonexistent/x.gba"), std::string::npos) << r.error;
}

} // namespace
} // namespace halvane::test
