// Zethport fed damaged input as a new player might: BIOS images of zeros and
// of noise, savestates with one section of noise, a CPU in no mode at all, a
// guest that never comes back from an exception mode. Each run must end by
// itself, without a crash; `timeout` only guards against a hang.
#include <algorithm>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "platform/guest_thread.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/state/snapshot.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

// Far beyond any of these runs, also under the sanitizers.
const std::vector<std::string> kHangGuard = {"timeout", "-s", "KILL", "300"};

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::uint8_t> noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> bytes(n);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(gen());
    return bytes;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The demo's state at frame 30, written in process by the game's frame hook.
struct StateAt30 {
    std::string path;
    std::string error;
    bool saved = false;
} g_state;

void save_at_frame_30(const GameFrameContext* frame) {
    if (frame->frame == 30 && !g_state.saved)
        g_state.saved =
            snapshot_save_file(g_state.path, snapshot_sources_template(), &g_state.error);
}

class ZethportRobust : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        rom_bytes = read_file(demo_rom_path());
        ASSERT_FALSE(rom_bytes.empty()) << demo_rom_path();
        rom = dir.file("demo.gba");
        write_file(rom, rom_bytes);
    }

    ZethportRun play(const std::string& bios, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {
            "--rom", rom, "--bios", bios, "--no-window", "--save-path", dir.file("demo.sav")};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_zethport_under(dir, kHangGuard, args);
    }

    // The demo's own state, made once per test.
    std::vector<std::uint8_t> demo_state() {
        g_state = StateAt30{};
        g_state.path = dir.file("f30.state");
        RunOptions options;
        options.rom_sha1 = sha1_of(rom_bytes);
        options.frame_hook = save_at_frame_30;
        const std::vector<std::string> args = {
            dir.file("Zethport"), "--rom",    rom,  "--bios",      bios_image_path(),
            "--no-window",        "--frames", "30", "--save-path", dir.file("state.sav")};
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        platform::run_on_guest_thread(
            [&] { run_game(static_cast<int>(args.size()), argv.data(), options); });
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(g_state.saved) << g_state.error;
        return read_file(g_state.path);
    }

    TempDir dir;
    std::vector<std::uint8_t> rom_bytes;
    std::string rom;
};

// Ended by itself: an exit code of its own, not a signal or the guard's kill.
::testing::AssertionResult ended(const ZethportRun& r) {
    if (r.exit_code == 0 || r.exit_code == 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "did not end by itself: " << describe(r);
}

// Their IRQs that never return once nested the native stack until it broke
// (the zero BIOS's by frame 600).
TEST_F(ZethportRobust, DamagedBiosImagesEndAtTheFrameLimit) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> image;
        const char* frames;
    };
    const std::vector<Case> cases = {
        {"zeros", std::vector<std::uint8_t>(16384, 0), "60"},
        {"zeros, long", std::vector<std::uint8_t>(16384, 0), "600"},
        {"noise 1", noise(16384, 1), "60"},
        {"noise 2", noise(16384, 2), "60"},
        {"noise 3", noise(16384, 3), "600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir.file("bios.bin"), c.image);
        const ZethportRun r = play(dir.file("bios.bin"), {"--frames", c.frames});
        EXPECT_EQ(r.exit_code, 0) << describe(r);
        EXPECT_TRUE(has_text(r.out, "\nfinal_pc=0x")) << describe(r);
        EXPECT_TRUE(has_text(r.err, "[halvane:runtime] GBA BIOS hash mismatch:\n  SHA-1 got "))
            << describe(r);
    }
}

// The demo's own state, switched to IRQ mode with interrupts off: the guest
// never comes back to User or System.
TEST_F(ZethportRobust, AGuestParkedInIrqModeStopsTwoFramesPastTheLimit) {
    std::vector<std::uint8_t> state = demo_state();
    ASSERT_GT(state.size(), 52u + 8 + 68);
    state[52 + 8 + 64] = 0x92; // CPU0 comes first; the CPSR follows R0-R15
    write_file(dir.file("irq.state"), state);
    const ZethportRun r = play(bios_image_path(), {"--load-state", "irq.state", "--frames", "60"});
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] frame limit reached in IRQ mode; stopping"))
        << describe(r);
    EXPECT_TRUE(has_text(r.out, " ppu_frames=92 ")) << describe(r);
}

TEST_F(ZethportRobust, NoiseInAnyOneSectionOfAStateEndsTheRun) {
    const std::vector<std::uint8_t> good = demo_state();
    ASSERT_GT(good.size(), 52u);
    std::size_t at = 52;
    for (std::uint32_t i = 0, count = le32(good, 48); i < count; ++i) {
        const std::string tag(good.begin() + at, good.begin() + at + 4);
        const std::uint32_t length = le32(good, at + 4);
        SCOPED_TRACE(tag);
        std::vector<std::uint8_t> bad = good;
        const std::vector<std::uint8_t> payload = noise(length, i + 7);
        std::copy(payload.begin(), payload.end(), bad.begin() + at + 8);
        if (tag == "CPU0") {
            bad[at + 8 + 64] = 0x1F; // a mode, so the noise runs
            const std::uint32_t depth = 0;
            std::copy_n(reinterpret_cast<const std::uint8_t*>(&depth), 4,
                        bad.begin() + at + 8 + 180);
            bad.resize(at + 8 + 184);
            std::copy(good.begin() + at + 8 + length, good.end(), std::back_inserter(bad));
            const std::uint32_t cut = 184;
            std::copy_n(reinterpret_cast<const std::uint8_t*>(&cut), 4, bad.begin() + at + 4);
        }
        write_file(dir.file("bad.state"), bad);
        const ZethportRun r =
            play(bios_image_path(), {"--load-state", "bad.state", "--frames", "60"});
        EXPECT_TRUE(ended(r));
        at += 8 + std::size_t{length};
    }
}

TEST_F(ZethportRobust, ACpuInNoModeIsRefused) {
    std::vector<std::uint8_t> state = demo_state();
    ASSERT_GT(state.size(), 52u + 8 + 68);
    state[52 + 8 + 64] = 0x0F; // CPU0 comes first; the CPSR follows R0-R15
    write_file(dir.file("mode.state"), state);
    const ZethportRun r = play(bios_image_path(), {"--load-state", "mode.state", "--frames", "5"});
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] --load-state \"mode.state\" failed: snapshot: "
                                "invalid CPU mode in section CPU0"))
        << describe(r);
}

// Ended from outside as at its limit: the save flushed, the report printed.
TEST_F(ZethportRobust, SigtermEndsTheRunWithItsSaveAndReport) {
    std::vector<std::string> args = {"--rom",           rom,           "--bios",
                                     bios_image_path(), "--no-window", "--frames",
                                     "100000000",       "--save-path", dir.file("demo.sav")};
    const ZethportRun r =
        run_zethport_under(dir, {"timeout", "--preserve-status", "-s", "TERM", "3"}, args);
    EXPECT_EQ(r.exit_code, 128 + 15) << describe(r);
    EXPECT_TRUE(has_text(r.out, "\nfinal_pc=0x")) << describe(r);
    EXPECT_TRUE(has_text(r.out, "save_flushed path=\"" + dir.file("demo.sav") + "\" size=32768"))
        << describe(r);
    EXPECT_EQ(read_file(dir.file("demo.sav")).size(), 32768u);
}

} // namespace
} // namespace halvane::test
