// Whole programs on the bare machine: our conformance program and the public
// ARM and Thumb CPU tests.
#include "armv4t/bare_machine.hpp"
#include "results.h"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using halvane::test::BareMachine;

// Enough for either public test to reach its idle loop many times over.
constexpr std::uint64_t kPublicTestStepLimit = 20'000'000;

void run_public_test(const std::string& relative) {
    HALVANE_REQUIRE_TESTROMS();
    std::string path = halvane::test::testroms_dir() + "/" + relative;
    auto machine = std::make_unique<BareMachine>();
    std::string error;
    ASSERT_TRUE(machine->load_rom_file(path, &error)) << error;
    BareMachine::Outcome out = machine->run_until_self_branch(kPublicTestStepLimit);
    std::printf("r12=%u\n", machine->cpu.r[12]);
    ASSERT_EQ(out.stop, BareMachine::Stop::SelfBranch)
        << relative << ": stopped by " << halvane::test::stop_name(out.stop) << " ("
        << armv4t::step_result_name(out.last) << ") at pc=0x" << std::hex << out.pc << " after "
        << std::dec << out.steps << " steps";
    EXPECT_EQ(machine->cpu.r[12], 0u)
        << relative << ": first failed test is " << machine->cpu.r[12];
}

TEST(PublicCpuTests, ArmProgramPasses) {
    run_public_test("gba-tests/arm/arm.gba");
}

TEST(PublicCpuTests, ThumbProgramPasses) {
    run_public_test("gba-tests/thumb/thumb.gba");
}

} // namespace
