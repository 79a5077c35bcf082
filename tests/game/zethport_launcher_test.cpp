// Zethport started without arguments on a display shows the launcher; what
// the player does there decides the run. Runs inside a virtual X server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "game/x_window.hpp"
#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"

namespace halvane::test {
namespace {

// No dialog program can be found, so every file choice takes the no-dialog path.
const std::vector<std::string> kNoDialogs = {"PATH=/nonexistent"};

// The launcher's window id once it is mapped, "" when it did not show up
// while the run lasted.
std::string find_launcher(ZethportProcess& run) {
    return find_window(run, "^Zethport$");
}

// Presses `key` on the window until the run ends (a press can land before
// the window takes the focus), then waits for its end.
ZethportRun press_until_exit(ZethportProcess& run, const std::string& window,
                             const std::string& key) {
    for (int tries = 0; tries < 30 && run.running(); ++tries) {
        run_xdotool({"windowfocus", "--sync", window});
        run_xdotool({"key", key});
        for (int i = 0; i < 10 && run.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return run.wait();
}

class ZethportLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_XDOTOOL();
        HALVANE_REQUIRE_DISPLAY();
    }
    TempDir dir;
};

TEST_F(ZethportLauncher, EscapeQuitsWithoutARun) {
    ZethportProcess run = start_zethport_on_display(dir, {}, kNoDialogs);
    const std::string window = find_launcher(run);
    ASSERT_FALSE(window.empty()) << describe(run.wait());
    const ZethportRun done = press_until_exit(run, window, "Escape");
    EXPECT_EQ(done.exit_code, 0) << describe(done);
    EXPECT_EQ(done.err.find("[halvane:runtime]"), std::string::npos) << describe(done);
}

TEST_F(ZethportLauncher, EnterHandsTheRememberedRomToTheRun) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    std::vector<std::uint8_t> rom = read_file(demo_rom_path());
    ASSERT_GT(rom.size(), 0x100u);
    rom[0xF0] ^= 0x01; // past the header: the run's digest check is what refuses it
    const std::string rom_path = dir.file("changed.gba");
    write_file(rom_path, rom);
    const auto line = [](const std::string& text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    write_file(dir.file("rom.cfg"), line(rom_path + "\n"));
    write_file(dir.file("bios.cfg"), line(bios_image_path() + "\n"));
    write_file(dir.file("skip_launcher_on_boot"), line("0"));

    ZethportProcess run = start_zethport_on_display(dir, {}, kNoDialogs);
    const std::string window = find_launcher(run);
    ASSERT_FALSE(window.empty()) << describe(run.wait());
    const ZethportRun done = press_until_exit(run, window, "Return");
    EXPECT_EQ(done.exit_code, 1) << describe(done);
    EXPECT_NE(done.err.find("ROM SHA-1 mismatch"), std::string::npos) << describe(done);
}

TEST_F(ZethportLauncher, NoDisplayNoLauncher) {
    const ZethportRun done = run_zethport(dir, {}, kNoDialogs);
    EXPECT_EQ(done.err.find("launcher"), std::string::npos) << describe(done);
    EXPECT_TRUE(run_xdotool({"search", "--name", "^Zethport$"}).empty());
    // The run went on by itself and asked for its files.
    EXPECT_NE(done.err.find("BIOS resolution failed"), std::string::npos) << describe(done);
    EXPECT_EQ(done.exit_code, 1) << describe(done);
}

TEST_F(ZethportLauncher, DisplayWithoutAWindowLetsTheRunGoOn) {
    std::vector<std::string> env = kNoDialogs;
    env.push_back("DISPLAY=:12345"); // no server there
    const ZethportRun done = run_zethport(dir, {}, env);
    EXPECT_TRUE(has_line(done.err, "[halvane:runtime] launcher: could not open a window; "
                                   "continuing without it"))
        << describe(done);
    EXPECT_NE(done.err.find("BIOS resolution failed"), std::string::npos) << describe(done);
}

} // namespace
} // namespace halvane::test
