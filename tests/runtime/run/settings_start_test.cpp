// The machine's settings record at start-up: the "config.ini" beside the
// program, with the command line's values winning where both are read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/zethport_runner.hpp"
#include "host/ini/ini_test_files.hpp"
#include "runtime/run/machine.hpp"
#include "runtime/run/run_guard.hpp"
#include "runtime/run/run_state.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

// The section and key names mix upper and lower case on purpose to the reader's advantage:
// LCD_BOOST must still arrive in lcd_boost. Each value differs from its default, so a line that
// was not read shows up.
const char* const kStoredSettings = "[Menu]\n"
                                    "scale = 5\n"
                                    "view = fixed\n"
                                    "view_width = 448\n"
                                    "enabled = no\n"
                                    "[video]\n"
                                    "LCD_BOOST = 2.5\n";

class SettingsAtStart : public testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        options.rom_sha1 = test::sha1_of(test::read_file(test::demo_rom_path()));
        options.max_view_width = 448;
    }

    // Start-up and the machine, up to the mode split, for a program in `dir`.
    void start(const std::vector<std::string>& extra) {
        std::vector<std::string> args{dir.file("Zethport"),
                                      "--rom",
                                      test::demo_rom_path(),
                                      "--bios",
                                      test::bios_image_path(),
                                      "--no-window",
                                      "--save-path",
                                      dir.file("demo.sav"),
                                      "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        // These pointers refer to the strings in args, which therefore must not change from here
        // on.
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        // Both stages run inside the capture and their results are only judged after it ends. A
        // fatal assertion in between would leave the streams captured for later tests.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const std::optional<int> start_exit =
            run_start_up(run, static_cast<int>(argv.size()), argv.data(), options);
        // If start-up already asked to exit, its code is passed on and no machine is built. One
        // check then covers both stages.
        const std::optional<int> machine_exit =
            start_exit ? start_exit : build_machine(machine, run, options);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        // A fatal failure here returns from start() but not from the test that called it, so the
        // checks after the call still run.
        ASSERT_FALSE(machine_exit.has_value()) << out << err;
    }

    test::TempDir dir;
    RunOptions options;
    // Members are destroyed in reverse order: the machine first, then the start-up record it was
    // built from, then the guard, with the options outliving them. Keep that order when adding
    // members.
    RunExitGuard guard;
    RunStart run;
    RunMachine machine;
};

TEST_F(SettingsAtStart, ConfigBesideTheProgramFillsTheRecord) {
    // Has to be written before start(), which reads it.
    test::write_text(dir.file("config.ini"), kStoredSettings);
    start({});
    EXPECT_EQ(machine.config_dir, dir.path());
    EXPECT_EQ(machine.settings.scale, 5);
    EXPECT_EQ(machine.settings.audio_enabled, 0);
    EXPECT_FLOAT_EQ(machine.settings.lcd_boost, 2.5f);
    // "view = fixed" becomes mode 2, and the stored view_width supplies the width.
    EXPECT_EQ(machine.view.view_mode, 2);
    EXPECT_EQ(machine.view.adaptive_width, 448);
}

TEST_F(SettingsAtStart, CommandLineWinsOverTheStoredView) {
    test::write_text(dir.file("config.ini"), kStoredSettings);
    start({"--view-width", "240"});
    EXPECT_EQ(machine.settings.view_width, 448) << "the record keeps what the file says";
    // A width of 240 on the command line means the native view, mode 0, and not a fixed view that
    // happens to be 240 wide. The stored settings and the decided view are separate records, so
    // only the second changes.
    EXPECT_EQ(machine.view.view_mode, 0);
    EXPECT_EQ(machine.view.adaptive_width, 240);
}

TEST_F(SettingsAtStart, NoFileKeepsTheDefaults) {
    start({});
    EXPECT_EQ(machine.settings.scale, 3);
    EXPECT_EQ(machine.settings.audio_enabled, 1);
    EXPECT_EQ(machine.view.view_mode, 0);
    // With no width given anywhere, the view falls back to 285. The mode stays 0, so that width is
    // held ready and not shown.
    EXPECT_EQ(machine.view.adaptive_width, 285);
}

TEST(DirectoryOfProgram, IsThePathsDirectoryOrTheWorkingOne) {
    EXPECT_EQ(directory_of_program("/opt/game/Zethport"), "/opt/game");
    // A program in the root keeps the slash, since cutting the path before it would leave an empty
    // directory. A name without a slash, or no name, means the working directory.
    EXPECT_EQ(directory_of_program("/Zethport"), "/");
    EXPECT_EQ(directory_of_program("Zethport"), ".");
    EXPECT_EQ(directory_of_program(""), ".");
}

} // namespace
} // namespace halvane
