// A whole start-up in process, run without a slice (--steps 0): what it
// leaves in the CPU record and what it tells the game.
#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "runtime/abi/guest_memory.hpp"
#include "runtime/run/run_in_process.hpp"
#include "runtime/state/snapshot.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

// Filled by the two hooks below and read by the tests after the run. It is at file scope and so
// outlives a test, which is why SetUp assigns a fresh value before each one.
struct Seen {
    int frame_hooks = 0;
    GameFrameContext context{};
    int margin_calls = 0;
    std::uint32_t left = 0, right = 0;
} g_seen;

void record_frame(const GameFrameContext* c) {
    ++g_seen.frame_hooks;
    // Copied by value, because the tests look at the context after the run has returned.
    g_seen.context = *c;
}

void record_margins(std::uint32_t left, std::uint32_t right) {
    ++g_seen.margin_calls;
    g_seen.left = left;
    g_seen.right = right;
}

class RunMachineInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        g_seen = Seen{};
        // The accepted hash is taken from the demo ROM itself, so the file passed with --rom
        // matches it whatever the demo holds.
        options.rom_sha1 = test::sha1_of(test::read_file(test::demo_rom_path()));
        options.max_view_width = 448;
        options.extended_view_opt_in = 1;
        options.frame_hook = record_frame;
        options.view_margins_changed = record_margins;
    }

    // Options in extra follow the fixed ones. The output is stored before returning, so a failed
    // check on the exit code can print it.
    int run(std::vector<std::string> extra) {
        std::vector<std::string> args{dir.file("Zethport"),
                                      "--rom",
                                      test::demo_rom_path(),
                                      "--bios",
                                      test::bios_image_path(),
                                      "--no-window",
                                      "--save-path",
                                      dir.file("demo.sav"),
                                      "--steps",
                                      "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        test::InProcessRun r = test::run_game_in_process(args, options);
        out = r.out;
        err = r.err;
        return r.exit_code;
    }

    test::TempDir dir;
    RunOptions options;
    std::string out, err;
};

TEST_F(RunMachineInProcess, CpuIsInItsPowerOnStateAtTheSplit) {
    // Dirties two registers first: zeros found after the run then prove a reset, not just
    // untouched static storage.
    g_cpu.R[3] = 0x12345678;
    g_cpu.spsr_bank[2] = 0x1F;
    ASSERT_EQ(run({}), 0) << out << err;
    // Supervisor mode (0x13) with IRQ (0x80) and FIQ (0x40) masked: 0x80 + 0x40 + 0x13 = 0xD3. R13
    // must therefore equal the Supervisor bank's entry checked further down.
    EXPECT_EQ(g_cpu.cpsr, 0xD3u);
    EXPECT_EQ(g_cpu.R[13], 0x03007FE0u);
    EXPECT_EQ(g_cpu.R[15], 0u);
    EXPECT_EQ(g_cpu.r13_bank[0], 0x03007F00u) << "User/System";
    EXPECT_EQ(g_cpu.r13_bank[2], 0x03007FA0u) << "IRQ";
    EXPECT_EQ(g_cpu.r13_bank[3], 0x03007FE0u) << "Supervisor";
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(g_cpu.R[i], 0u) << "R" << i;
    EXPECT_EQ(g_cpu.R[14], 0u);
    // The banks that get no stack pointer of their own must still be cleared.
    for (int b : {1, 4, 5})
        EXPECT_EQ(g_cpu.r13_bank[b], 0u) << "bank " << b;
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(g_cpu.r14_bank[b], 0u) << "bank " << b;
        EXPECT_EQ(g_cpu.spsr_bank[b], 0u) << "bank " << b;
    }

    // The run let go of the machine it built.
    EXPECT_EQ(runtime_current_bus(), nullptr);
    EXPECT_EQ(runtime_current_ppu(), nullptr);
    EXPECT_EQ(snapshot_sources_template().bus, nullptr);
}

TEST_F(RunMachineInProcess, GameHearsOfTheFrameAndTheWidenedView) {
    ASSERT_EQ(run({"--view-width", "448"}), 0) << out << err;
    // The widened view adds 448 - 240 = 208 columns, split into 104 on each side.
    EXPECT_EQ(g_seen.margin_calls, 1);
    EXPECT_EQ(g_seen.left, 104u);
    EXPECT_EQ(g_seen.right, 104u);
    // No steps are run, so the single call can only come from start-up. The assertion is fatal
    // because the context below means nothing without a call.
    ASSERT_EQ(g_seen.frame_hooks, 1) << "called once at start-up";
    EXPECT_EQ(g_seen.context.view_width, 448u);
    EXPECT_EQ(g_seen.context.left_margin, 104u);
    EXPECT_EQ(g_seen.context.view_height, 160u);
    EXPECT_EQ(g_seen.context.io_size, 1024u);
    EXPECT_EQ(g_seen.context.state_epoch, g_runtime_state_epoch);
    EXPECT_NE(err.find("[halvane:runtime] extended view ON: requested=448x160 effective=448x160 "
                       "margins=104/104; set --view-width 240 for the faithful view\n"),
              std::string::npos)
        << err;
}

TEST_F(RunMachineInProcess, LoadStateSuppressesTheBootLine) {
    // The file is never created, so the run ends with 1. The boot line must be missing from
    // standard output as well.
    ASSERT_EQ(run({"--load-state", dir.file("absent.state")}), 1) << out << err;
    EXPECT_EQ(out.find("bios_boot="), std::string::npos) << out;
}

} // namespace
} // namespace halvane
