// A program whose translation leaves out code reached only through computed
// addresses, run translated with self-heal into a temporary cache and
// compared with the forced interpreter after the same number of frames.
// Each case runs in a process of its own: the switches and the compiler
// probe are read once per process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gba/bios_image.hpp"
#include "heal_symbols.h"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/heal.hpp"
#include "runtime/selfheal/run_seams.hpp"
#include "runtime/selfheal/self_heal.hpp"
#include "support/bios_files.hpp"
#include "support/guest_runner.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

struct LeftOut {
    const char* name;
    std::uint32_t pc;
    bool thumb;
};
// The program's ROM functions the translation leaves out.
const LeftOut kRomMisses[] = {
    {"Thumb leaf", HEAL_heal_miss_thumb_leaf & ~1u, true},
    {"ARM function entered by BX", HEAL_heal_miss_arm_bx, false},
    {"function calling translated code", HEAL_heal_miss_calls_translated & ~1u, true},
    {"loop cut by interrupts", HEAL_heal_miss_long_loop & ~1u, true},
};
const LeftOut kRamRoutine = {"IWRAM routine replaced in place", HEAL_ram_slot, false};

RunConfig config(RunMode mode) {
    RunConfig c;
    c.mode = mode;
    c.start = RunStart::BiosReset;
    c.rom_path = HEAL_PROGRAM;
    c.max_frames = 120;
    return c;
}

// The forced interpreter's run to the program's verdict: the frame both runs
// stop at, and the state the healed run must match.
RunResult reference(std::uint64_t* frames) {
    RunResult to_done = run_guest(config(RunMode::ForcedInterpreter));
    EXPECT_EQ(to_done.stop, RunStop::Done) << to_done.describe();
    *frames = to_done.frames + 1;
    RunConfig c = config(RunMode::ForcedInterpreter);
    c.stop_at_done = false;
    c.max_frames = *frames;
    return run_guest(c);
}

struct HealedRun {
    RunResult result;
    std::string init_line; // what self-heal printed as it started
    std::uint64_t healed = 0, failed = 0, inflight = 0;
    std::vector<std::uint64_t> native; // per kRomMisses entry, then the RAM routine
    std::vector<bool> registered;
    std::string missed; // the missed PCs, for messages
};

// Heals finish at a frame boundary, so the program's next round finds them.
void wait_for_heals() {
    for (int i = 0; i < 12000; ++i) {
        self_heal_drain_results();
        std::uint64_t inflight = 0;
        self_heal_stats(nullptr, nullptr, &inflight, nullptr);
        if (inflight == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HealedRun healed_run(std::uint64_t frames) {
    RunConfig c = config(RunMode::Translated);
    c.stop_at_done = false;
    c.max_frames = frames;
    HealedRun h;
    c.before_run = [&h](gba::GbaBus&) {
        testing::internal::CaptureStdout();
        self_heal_init("tovish_cache", "heal_rom", gba::BiosImage{});
        h.init_line = testing::internal::GetCapturedStdout();
    };
    c.on_frame = [](gba::GbaBus&) { wait_for_heals(); };
    GuestRunner runner(std::move(c));
    h.result = runner.run();
    self_heal_shutdown();
    self_heal_stats(&h.healed, nullptr, &h.inflight, &h.failed);
    for (const MissSample& m : coverage_snapshot().samples) {
        char line[32];
        std::snprintf(line, sizeof line, " %08X%s", static_cast<unsigned>(m.pc),
                      m.thumb != 0 ? "t" : "a");
        h.missed += line;
    }
    auto look = [&h](const LeftOut& f) {
        std::uint64_t calls = 0;
        h.registered.push_back(self_heal_lookup(f.pc, f.thumb, &calls));
        h.native.push_back(calls);
    };
    for (const LeftOut& f : kRomMisses)
        look(f);
    look(kRamRoutine);
    halvane::self_heal_reset_for_tests();
    return h;
}

void expect_same(const RunResult& want, const RunResult& got) {
    EXPECT_EQ(got.frames, want.frames);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(got.cpu.R[i], want.cpu.R[i]) << "R" << i;
    EXPECT_EQ(got.cpu.cpsr, want.cpu.cpsr);
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(got.cpu.r13_bank[b], want.cpu.r13_bank[b]) << "R13 bank " << b;
        EXPECT_EQ(got.cpu.r14_bank[b], want.cpu.r14_bank[b]) << "R14 bank " << b;
        if (b != 0) {
            EXPECT_EQ(got.cpu.spsr_bank[b], want.cpu.spsr_bank[b]) << "SPSR bank " << b;
        }
    }
    EXPECT_EQ(got.hashes.iwram, want.hashes.iwram) << "IWRAM";
    EXPECT_EQ(got.hashes.ewram, want.hashes.ewram) << "EWRAM";
    EXPECT_EQ(got.hashes.vram, want.hashes.vram) << "VRAM";
    EXPECT_EQ(got.hashes.palette, want.hashes.palette) << "palette";
    EXPECT_EQ(got.hashes.oam, want.hashes.oam) << "OAM";
    EXPECT_EQ(got.hashes.io, want.hashes.io) << "IO";
    EXPECT_EQ(got.clk, want.clk) << "cycle clock";
}

void expect_pass(const RunResult& r, const char* where) {
    EXPECT_EQ(r.results.done, RESULTS_DONE) << where << ": " << r.describe();
    EXPECT_EQ(r.results.value[0], 0u)
        << where << ": case 0x" << std::hex << r.results.value[0] << " got 0x" << r.results.value[1]
        << ", expected 0x" << r.results.value[2];
    EXPECT_NE(r.results.value[3], 0u) << where << ": no checks ran";
}

class HealRom : public ::testing::Test {
protected:
    void SetUp() override {
        if (bios_image_path().empty())
            GTEST_SKIP() << "no BIOS image in this build";
        setenv("HALVANE_HEAL_CACHE", cache_.path().c_str(), 1);
        unsetenv("HALVANE_SELFHEAL_RECOMPILE");
        unsetenv("HALVANE_RAM_OVERLAY_HEAL");
        unsetenv("HALVANE_SYNC_OVERLAY_HEAL");
        unsetenv("HALVANE_STRICT_STATIC");
        unsetenv("HALVANE_HEAL_BACKEND");
        unsetenv("HALVANE_HEAL_CXX");
        want_ = reference(&frames_);
        expect_pass(want_, "interpreter");
    }

    TempDir cache_;
    RunResult want_;
    std::uint64_t frames_ = 0;
};

// Run 1 compiles every left-out ROM function and calls it natively; run 2
// loads them all from the cache and compiles nothing (its compiler does not
// exist). The RAM routine is not healed without its switch: it is bridged.
TEST_F(HealRom, HealsIntoTheCacheThenWarmLoads) {
    const HealedRun first = healed_run(frames_);
    EXPECT_NE(first.init_line.find("self_heal_recompile=ENABLED backend=gcc"), std::string::npos)
        << first.init_line;
    EXPECT_NE(first.init_line.find("warm_loaded=0"), std::string::npos) << first.init_line;
    expect_pass(first.result, "healed run");
    expect_same(want_, first.result);
    // Returns into bridged code (after a call or an interrupt) miss too.
    EXPECT_GE(first.result.misses, std::size(kRomMisses) + 1) << "missed:" << first.missed;
    EXPECT_EQ(first.healed + 1, first.result.misses) << "missed:" << first.missed;
    EXPECT_EQ(first.failed, 1u) << "the RAM routine, refused without its switch";
    for (std::size_t i = 0; i < std::size(kRomMisses); ++i) {
        EXPECT_TRUE(first.registered[i]) << kRomMisses[i].name;
        EXPECT_GT(first.native[i], 0u) << kRomMisses[i].name << " never ran natively";
    }
    EXPECT_FALSE(first.registered.back());

    setenv("HALVANE_HEAL_CXX", (cache_.path() + "/no-such-compiler").c_str(), 1);
    const HealedRun second = healed_run(frames_);
    const std::string warm = "warm_loaded=" + std::to_string(first.healed) + "\n";
    EXPECT_NE(second.init_line.find(warm), std::string::npos) << second.init_line;
    expect_pass(second.result, "warm run");
    expect_same(want_, second.result);
    EXPECT_EQ(second.failed, 1u) << "a compile was tried";
    for (std::size_t i = 0; i < std::size(kRomMisses); ++i)
        EXPECT_GT(second.native[i], 0u) << kRomMisses[i].name << " never ran natively";
}

// With RAM heals on, the routine is healed; once replaced in place its heal
// is stale and the new routine is healed and gives its own result.
TEST_F(HealRom, RamRoutineReplacedInPlaceHealsAfresh) {
    setenv("HALVANE_RAM_OVERLAY_HEAL", "1", 1);
    const HealedRun run = healed_run(frames_);
    expect_pass(run.result, "RAM heal run");
    expect_same(want_, run.result);
    EXPECT_EQ(run.failed, 0u);
    EXPECT_EQ(run.healed, run.result.misses) << "missed:" << run.missed;
    EXPECT_TRUE(run.registered.back());
    EXPECT_GT(run.native.back(), 0u) << "the replaced routine never ran natively";
}

// Recompilation off: every miss is bridged and the program still passes.
TEST_F(HealRom, RecompileOffBridgesAndPasses) {
    setenv("HALVANE_SELFHEAL_RECOMPILE", "0", 1);
    const HealedRun run = healed_run(frames_);
    EXPECT_NE(run.init_line.find("self_heal_recompile=DISABLED"), std::string::npos)
        << run.init_line;
    expect_pass(run.result, "bridged run");
    expect_same(want_, run.result);
    EXPECT_EQ(run.healed, 0u);
    EXPECT_GT(run.result.interpreted, 0u);
    EXPECT_EQ(run.result.misses, std::size(kRomMisses) + 1);
}

} // namespace
} // namespace halvane::test
