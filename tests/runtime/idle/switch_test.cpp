// Switches read once from the environment: each case runs only as its own
// process with its environment (see idle.cmake). The watchdog reads a test
// clock that the cases move; nothing here waits for time to pass except the
// sampler case, which waits for its thread's first samples.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "cwd_guard.hpp"
#include "idle_fixture.hpp"
#include "platform/clock.hpp"
#include "runtime/break_check/break_state.hpp"
#include "runtime/watchdog/sampler.hpp"
#include "runtime/watchdog/watchdog.hpp"

namespace halvane::test {
namespace {

constexpr std::uint64_t kSecond = 1000000000ull;
constexpr std::uint32_t kCheckEvery = 1u << 20;
constexpr std::uint32_t kVcount = 0x04000006;

class SwitchFixture : public IdleFixture {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        IdleFixture::SetUp();
        platform::set_default_clock(&clock);
        g_cpu.R[0] = 0x02000100;
    }
    void TearDown() override {
        platform::set_default_clock(nullptr);
        IdleFixture::TearDown();
    }
    static void checks(std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i)
            runtime_break();
    }
    // A RAM spin that moves the test clock by `ns` at its 1,000th visit.
    void spin(std::uint32_t visits, std::uint64_t ns) {
        on_visit([this, ns](bool after) {
            if (after && g_fx_visits == 999)
                clock.advance_ns(ns);
        });
        run_loop(fx_poll, visits);
    }
    platform::ManualClock clock{0};
};

using IdleSwitch = SwitchFixture;
using HangSwitch = SwitchFixture;
using SampleSwitch = SwitchFixture;

// HALVANE_IDLE_ELISION=0
TEST_F(IdleSwitch, ElisionOffRecordsNothing) {
    EXPECT_FALSE(runtime_idle_elision_on());
    run_loop(fx_poll, 300);
    EXPECT_EQ(runtime_idle_site_count(), 0u);
    std::uint64_t iterations = 1, cycles = 1, ops = 1;
    runtime_idle_stats(&iterations, &cycles, &ops);
    EXPECT_EQ(iterations, 0u);
    EXPECT_EQ(cycles, 0u);
    EXPECT_EQ(ops, 0u);
}

// HALVANE_VCOUNT_SPIN_ELISION=0
TEST_F(IdleSwitch, VcountSpinOffMakesPlainVisits) {
    g_cpu.R[0] = kVcount;
    g_cpu.R[2] = 100;
    run_loop(fx_vcount, 0);
    EXPECT_EQ(g_cpu.R[1], 100u) << "the loop still ends at its line";
    EXPECT_EQ(g_runtime_vcount_spin_elisions, 0u);
    std::uint64_t ops = 0;
    runtime_idle_stats(nullptr, nullptr, &ops);
    EXPECT_EQ(ops, 0u) << "its own VCOUNT load is activity for a plain visit";

    for (const std::uint64_t rise : {0u, 1u}) {
        restart();
        g_runtime_last_io = {FX_VCOUNT, 2, kVcount};
        for (int v = 0; v < 3; ++v) {
            g_runtime_clk += 12;
            g_runtime_io_accesses += v > 0 ? rise : 0;
            g_runtime_budget = 1000;
            runtime_idle_backedge(FX_VCOUNT);
        }
        runtime_idle_stats(nullptr, nullptr, &ops);
        EXPECT_EQ(ops, rise == 0 ? 1u : 0u) << "a plain visit with a rise of " << rise;
        EXPECT_EQ(g_runtime_vcount_spin_elisions, 0u) << "rise " << rise;
    }
}

// HALVANE_HANG_WATCHDOG=1 HALVANE_HANG_SECONDS=1
TEST_F(HangSwitch, RamSpinFiresOnce) {
    InTempCwd cwd;
    ::testing::internal::CaptureStderr();
    spin(400000, kSecond + kSecond / 2);
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(runtime_hang_watchdog_fired()) << err;
    EXPECT_EQ(count_of(err, "\n[hang-watchdog] guest has not HALTed"), 1u) << err;
    EXPECT_EQ(count_of(err, "[hang-watchdog] wrote "), 2u) << err;
    EXPECT_NE(err.find("wrote hang_trace.csv (0 mem-write/branch records"), std::string::npos)
        << err;
    for (const char* name : {"hang_dump.log", "hang_fp_tail.csv", "hang_trace.csv"})
        EXPECT_TRUE(file_exists(cwd.file(name))) << name;
    EXPECT_EQ(text_of(cwd.file("hang_trace.csv")),
              "seq,cycles,kind,pc,addr,value,aux,r0,r1,r2,r3,r4,r5,r12,sp,lr\n")
        << "tracing off: the header only";
    for (const char* name : {"hang_dump.log", "hang_fp_tail.csv", "hang_trace.csv"})
        std::remove(cwd.file(name).c_str());

    ::testing::internal::CaptureStderr();
    spin(800000, 10 * kSecond);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[hang-watchdog]"), std::string::npos) << "a later spin adds nothing\n"
                                                              << err;
    EXPECT_FALSE(file_exists(cwd.file("hang_dump.log")));
}

// HALVANE_HANG_WATCHDOG=1 HALVANE_HANG_SECONDS=1
TEST_F(HangSwitch, HaltingEveryFrameNeverFires) {
    InTempCwd cwd;
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 10; ++frame) {
        bus->io.halted = 1;
        runtime_break();
        bus->io.halted = 0;
        ++g_runtime_vblank_starts;
        clock.advance_ns(kSecond - kSecond / 10);
        checks(kCheckEvery + 1);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(runtime_hang_watchdog_fired());
    EXPECT_EQ(err, "");
}

// HALVANE_HANG_WATCHDOG=0 HALVANE_HANG_SECONDS=1
TEST_F(HangSwitch, OffNeverFires) {
    EXPECT_FALSE(runtime_hang_watchdog_on());
    runtime_break();
    clock.advance_ns(10 * kSecond);
    checks(2 * kCheckEvery);
    EXPECT_FALSE(runtime_hang_watchdog_fired());
}

// HALVANE_HANG_WATCHDOG set and HALVANE_HANG_SECONDS "0", "abc" or unset
TEST_F(HangSwitch, LimitIsFourSeconds) {
    EXPECT_EQ(runtime_hang_seconds(), 4u);
    InTempCwd cwd;
    ::testing::internal::CaptureStderr();
    runtime_break(); // the progress time starts here
    clock.advance_ns(4 * kSecond - 1);
    checks(kCheckEvery);
    const bool early = runtime_hang_watchdog_fired();
    clock.advance_ns(1);
    checks(kCheckEvery);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(early) << "just under 4 s";
    EXPECT_TRUE(runtime_hang_watchdog_fired()) << "at 4 s\n" << err;
}

// HALVANE_SAMPLE=1
TEST_F(SampleSwitch, ExitReportAfterTheRun) {
    g_cpu.R[15] = 0x08000100;
    // Samples taken before the first check has published R15 count at 0.
    EXPECT_EXIT(
        {
            runtime_attach_bus(bus.get()); // a second attach starts nothing more
            platform::SystemClock real;
            const std::uint64_t give_up = real.now_ns() + 20 * kSecond;
            runtime_break(); // publishes R15 for the samples that follow
            const std::uint64_t first = runtime_pc_sampler_total();
            while (runtime_pc_sampler_total() < first + 3 && real.now_ns() < give_up)
                runtime_break();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "\\[sample\\] exit samples=[0-9]+ current_pc=0x08000100 cpsr=0x0000001F cycles=0 "
        "ppu_frame=0 vcount=0\n(.*\n)*  0x08000100 +[0-9.]+%  \\([0-9]+\\)\n");
}

} // namespace
} // namespace halvane::test
