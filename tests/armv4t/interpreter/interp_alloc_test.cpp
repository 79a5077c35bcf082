// The interpreter runs on every instruction of forced-interpreter mode and
// of dispatch misses: executing must not allocate. This program replaces the
// global allocator to count, so it is its own test executable.
#include "support/alloc_counter.hpp"
#include "support/bare_machine.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(InterpAlloc, RunningAWholeProgramDoesNotAllocate) {
    auto machine = std::make_unique<halvane::test::BareMachine>();
    std::string error;
    ASSERT_TRUE(machine->load_rom_file(halvane::test::gba_program("cpu_conformance.gba"), &error))
        << error;
    const long before = halvane::test::allocation_count();
    halvane::test::BareMachine::Outcome out = machine->run_until_done(5'000'000);
    const long after = halvane::test::allocation_count();
    ASSERT_EQ(out.stop, halvane::test::BareMachine::Stop::Done);
    EXPECT_GT(out.steps, 10'000u);
    EXPECT_EQ(after - before, 0) << "allocations while executing " << out.steps << " instructions";
}

} // namespace
