// Whole programs on the bare machine: our conformance program and the public
// ARM and Thumb CPU tests.
#include "results.h"
#include "support/bare_machine.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using halvane::test::BareMachine;

// Enough for either public test to reach its idle loop many times over.
constexpr std::uint64_t kPublicTestStepLimit = 20'000'000;

// The public programs report through R12: zero when every test passed, otherwise the number of the
// first failed one. The ASSERT macros return from the enclosing function, so this helper has to
// return void, and nothing after a failed assertion runs.
void run_public_test(const std::string& relative) {
    HALVANE_REQUIRE_TESTROMS();
    std::string path = halvane::test::testroms_dir() + "/" + relative;
    auto machine = std::make_unique<BareMachine>();
    std::string error;
    ASSERT_TRUE(machine->load_rom_file(path, &error)) << error;
    BareMachine::Outcome out = machine->run_until_self_branch(kPublicTestStepLimit);
    std::printf("r12=%u\n", machine->cpu.r[12]);
    // How the run ended is settled before R12 is judged. A program stopped by the step limit or by
    // an unhandled instruction could still hold zero in R12 and would otherwise count as a pass.
    ASSERT_EQ(out.stop, BareMachine::Stop::SelfBranch)
        << relative << ": stopped by " << halvane::test::stop_name(out.stop) << " ("
        << armv4t::step_result_name(out.last) << ") at pc=0x" << std::hex << out.pc << " after "
        << std::dec << out.steps << " steps";
    EXPECT_EQ(machine->cpu.r[12], 0u)
        << relative << ": first failed test is " << machine->cpu.r[12];
}

// The conformance program finishes in well under a million instructions.
constexpr std::uint64_t kConformanceStepLimit = 5'000'000;

TEST(CpuConformance, EveryCasePasses) {
    std::string path = halvane::test::gba_program("cpu_conformance.gba");
    auto machine = std::make_unique<BareMachine>();
    std::string error;
    ASSERT_TRUE(machine->load_rom_file(path, &error)) << error;
    BareMachine::Outcome out = machine->run_until_done(kConformanceStepLimit);
    ASSERT_EQ(out.stop, BareMachine::Stop::Done)
        << "stopped by " << halvane::test::stop_name(out.stop) << " ("
        << armv4t::step_result_name(out.last) << ") at pc=0x" << std::hex << out.pc << " after "
        << std::dec << out.steps << " steps";
    gba::GbaBus& bus = machine->bus();
    // The magic word is checked first, because the counts and the table address beside it mean
    // nothing unless the program filled in the block.
    ASSERT_EQ(bus.read32(RESULTS_ADDR), RESULTS_MAGIC);
    std::uint32_t count = bus.read32(RESULTS_ADDR + 12);
    std::uint32_t failures = bus.read32(RESULTS_ADDR + 16);
    std::uint32_t table = bus.read32(RESULTS_ADDR + 20);
    ASSERT_GT(count, 100u) << "too few records: the program stopped early";
    std::uint32_t failed_seen = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Records are 16 bytes: case number, pass flag, observed value, expected value. Record 2
        // therefore starts at table + 32, and its flag is at table + 36.
        std::uint32_t at = table + 16 * i;
        std::uint32_t number = bus.read32(at);
        if (bus.read32(at + 4) != 0)
            continue;
        ++failed_seen;
        // The low half of the number is the case and a nonzero high half selects r1, so 0x00010007
        // prints as "case 7 (r1)". The number goes out before std::hex, which keeps it decimal.
        ADD_FAILURE() << "case " << (number & 0xFFFF) << ((number >> 16) ? " (r1)" : " (r0)")
                      << ": observed 0x" << std::hex << bus.read32(at + 8) << ", expected 0x"
                      << bus.read32(at + 12);
    }
    // The program's own failure total must agree with the zero flags counted in its table.
    EXPECT_EQ(failures, failed_seen);
    std::printf("cpu_conformance: %u checks, %u failed\n", count, failures);
}

TEST(PublicCpuTests, ArmProgramPasses) {
    run_public_test("gba-tests/arm/arm.gba");
}

TEST(PublicCpuTests, ThumbProgramPasses) {
    run_public_test("gba-tests/thumb/thumb.gba");
}

} // namespace
