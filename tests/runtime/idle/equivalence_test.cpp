// Elision must not change what the guest sees: a main loop waiting for a
// flag that its VBlank handler sets runs in two child processes, elision on
// (switch unset) and off ("0"), and both report the same registers, EWRAM
// and VBlank count at the same clock at every flag they see.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gba/digest/crc32.hpp"
#include "idle_fixture.hpp"
#include "platform/process.hpp"

namespace halvane::test {
namespace {

constexpr std::uint32_t kFrames = 6;
constexpr std::uint32_t kIoDispstat = 0x04000004;

class IdleChild : public IdleFixture {};

// Run only by the test below, in a child process.
TEST_F(IdleChild, DISABLED_WaitForVblankFlag) {
    bus->write32(kUserVector, FX_VBLANK_HANDLER);
    bus->write16(kIoDispstat, 0x0008);
    bus->write16(kIoIe, 1);
    bus->write16(kIoIme, 1);
    g_cpu.R[0] = FX_FLAG_WORD;
    g_cpu.R[5] = kFrames;
    g_fx_on_flag = [] {
        const gba::GbaBus& b = *runtime_current_bus();
        std::printf("checkpoint clk=%llu vblanks=%llu ewram=%08X cpsr=%08X",
                    static_cast<unsigned long long>(g_runtime_clk),
                    static_cast<unsigned long long>(g_runtime_vblank_starts),
                    static_cast<unsigned>(gba::crc32_compute(b.ewram, sizeof b.ewram)),
                    static_cast<unsigned>(g_cpu.cpsr));
        for (std::uint32_t r : g_cpu.R)
            std::printf(" %08X", static_cast<unsigned>(r));
        std::printf("\n");
    };
    on_guest([] { fx_wait_flag(); });
    std::uint64_t iterations = 0, cycles = 0, ops = 0;
    runtime_idle_stats(&iterations, &cycles, &ops);
    std::printf("stats iterations=%llu cycles=%llu ops=%llu r4=%u\n",
                static_cast<unsigned long long>(iterations),
                static_cast<unsigned long long>(cycles), static_cast<unsigned long long>(ops),
                static_cast<unsigned>(g_cpu.R[4]));
    std::fflush(stdout);
    std::exit(0); // the exit reports see the run's totals (a teardown would clear them)
}

struct ChildRun {
    std::vector<std::string> checkpoints;
    std::string stats;
    bool idle_line = false;
    std::string output;
};

ChildRun run_child(const char* elision) {
    if (elision != nullptr)
        setenv("HALVANE_IDLE_ELISION", elision, 1);
    else
        unsetenv("HALVANE_IDLE_ELISION");
    platform::ProcessOptions options;
    options.child_stderr = platform::ChildStderr::kCapture;
    platform::ProcessResult result;
    std::string error;
    const bool started =
        platform::run_process({"/proc/self/exe", "--gtest_also_run_disabled_tests",
                               "--gtest_filter=IdleChild.DISABLED_WaitForVblankFlag"},
                              options, &result, &error);
    unsetenv("HALVANE_IDLE_ELISION");
    ChildRun run;
    run.output = result.output;
    EXPECT_TRUE(started) << error;
    EXPECT_TRUE(result.succeeded()) << "child exit " << result.exit_code << "\n" << result.output;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("checkpoint ", 0) == 0)
            run.checkpoints.push_back(line);
        else if (line.rfind("stats ", 0) == 0)
            run.stats = line;
        else if (line.rfind("[idle] ", 0) == 0)
            run.idle_line = true;
    }
    return run;
}

TEST(IdleEquivalence, ElisionChangesNothingTheGuestSees) {
    const ChildRun on = run_child(nullptr);
    const ChildRun off = run_child("0");
    ASSERT_EQ(on.checkpoints.size(), kFrames) << on.output;
    ASSERT_EQ(off.checkpoints.size(), kFrames) << off.output;
    for (std::size_t i = 0; i < kFrames; ++i)
        EXPECT_EQ(on.checkpoints[i], off.checkpoints[i]) << "flag " << i + 1;
    EXPECT_NE(on.stats.find("ops="), std::string::npos) << on.output;
    EXPECT_EQ(on.stats.find("ops=0 "), std::string::npos) << "elision on skipped: " << on.stats;
    EXPECT_TRUE(on.idle_line) << "the exit report with elision on\n" << on.output;
    EXPECT_EQ(off.stats, "stats iterations=0 cycles=0 ops=0 r4=6") << "elision off";
    EXPECT_FALSE(off.idle_line) << "no [idle] line with elision off\n" << off.output;
}

} // namespace
} // namespace halvane::test
