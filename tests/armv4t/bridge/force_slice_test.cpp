// A forced-interpreter core step may stand for a slice of steps; the machine
// must not be able to tell. Each program runs twice on the same stop rules:
// once with a step hook (every core step is then one instruction, as before
// slices existed) and once in slices, and the two runs must end at the same
// instruction in the same state, clock and step count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/guest_runner.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

struct Case {
    const char* program;
    std::uint64_t frames;
    bool stop_at_self_branch;
    bool cartridge;
};

// What each shows: a CPU-bound program (IO only in its VBlank handler), the
// same ending in a branch to itself, a loop polling VCOUNT, halts and
// interrupts, DMA and timers, a save chip, and programs that end by marking
// their results block done.
constexpr Case kCases[] = {
    {"bench.gba", 12, false, false},
    {"bench_stop.gba", 80, true, false},
    {"vcount_spin.gba", 20, false, false},
    {"keys_halt.gba", 60, false, false},
    {"irq.gba", 60, false, false},
    {"dma.gba", 60, false, false},
    {"timers.gba", 60, false, false},
    {"save-sram.gba", 60, false, true},
    {"cpu_conformance.gba", 120, false, false},
};

RunResult run(const Case& c, bool single_steps) {
    RunConfig config;
    config.rom_path = gba_program(c.program);
    config.max_frames = c.frames;
    config.stop_at_self_branch = c.stop_at_self_branch;
    config.cartridge = c.cartridge;
    if (single_steps)
        config.on_step = [](gba::GbaBus&) {};
    return run_guest(config);
}

std::string hex(std::uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

TEST(ForceInterpSlice, EndsWhereSingleStepsEndInTheSameMachine) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.program);
        const RunResult one = run(c, true);
        const RunResult sliced = run(c, false);
        ASSERT_NE(one.stop, RunStop::LoadFailed) << one.error;
        EXPECT_EQ(sliced.stop, one.stop)
            << "single: " << one.describe() << "\nsliced: " << sliced.describe();
        EXPECT_EQ(sliced.clk, one.clk) << "cycle clock";
        EXPECT_EQ(sliced.frames, one.frames) << "VBlank starts";
        EXPECT_EQ(sliced.core_steps, one.core_steps) << "steps";
        EXPECT_EQ(sliced.halted_steps, one.halted_steps) << "halted steps";
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(hex(sliced.cpu.R[i]), hex(one.cpu.R[i])) << "R" << i;
        EXPECT_EQ(hex(sliced.cpu.cpsr), hex(one.cpu.cpsr)) << "CPSR";
        EXPECT_EQ(std::memcmp(&sliced.cpu, &one.cpu, sizeof one.cpu), 0)
            << "banked registers or SPSRs differ";
        EXPECT_TRUE(sliced.hashes == one.hashes) << "memory or IO hashes differ";
        EXPECT_EQ(hex(sliced.picture), hex(one.picture)) << "last published frame";
        EXPECT_EQ(sliced.save, one.save) << "save chip contents";
        EXPECT_EQ(std::memcmp(&sliced.results, &one.results, sizeof one.results), 0)
            << "results blocks differ: count " << sliced.results.count << " vs "
            << one.results.count;
    }
}

} // namespace
} // namespace halvane::test
