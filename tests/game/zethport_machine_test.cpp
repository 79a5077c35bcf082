// Zethport's machine start-up as a player meets it: the backend lines, the
// save chip choice and the battery save beside the ROM.
#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

// Looks for a line that begins with `start`, for output whose tail the test leaves open. rfind
// with position 0 can match only at the line's first character, so the same words further along a
// line do not count.
bool has_line_starting(const std::string& text, const std::string& start) {
    for (const std::string& l : text_lines(text))
        if (l.rfind(start, 0) == 0)
            return true;
    return false;
}

// Every test gets its own directory holding a copy of the demo ROM. The copy matters for the
// battery save, which is looked up beside the ROM: the saves a test plants sit there and not next
// to the built ROM.
class ZethportMachine : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        rom = dir.file("demo.gba");
        write_file(rom, read_file(demo_rom_path()));
    }
    // One frame is enough, as the checks read start-up lines and the exit code. `env` holds
    // NAME=value strings; calls within one test share the directory, so a later run finds the
    // files of an earlier one.
    ZethportRun run(const std::vector<std::string>& env = {},
                    const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--rom",       rom,        "--bios", bios_image_path(),
                                      "--no-window", "--frames", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_zethport(dir, args, env);
    }
    TempDir dir;
    std::string rom;
};

TEST_F(ZethportMachine, DefaultBackends) {
    const ZethportRun r = run();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    for (const char* line : {"bios_backend=LLE (recompiled BIOS)", "force_interp=DISABLED",
                             "bios_boot=LLE (real intro)"})
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << describe(r);
    for (const char* line : {"cpu_backend=static-recompiled",
                             "[halvane:runtime] resize-driven view: off (resize_view=0 opts=1 "
                             "max=448 window=0)"})
        EXPECT_TRUE(has_line(r.err, line)) << line << "\n" << describe(r);
}

TEST_F(ZethportMachine, SoftwareBiosSkipsTheIntro) {
    const ZethportRun r = run({"HALVANE_BIOS_HLE=1"});
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.out, "bios_backend=HLE (with LLE fallback)")) << describe(r);
    EXPECT_TRUE(has_line(r.out, "bios_boot=HLE (intro skipped)")) << describe(r);

    // Keeping the intro changes the boot choice only: the line still says HLE but names the real
    // intro instead of the skipped one.
    const ZethportRun kept = run({"HALVANE_BIOS_HLE=1", "HALVANE_BIOS_HLE_KEEP_INTRO=1"});
    EXPECT_TRUE(has_line(kept.out, "bios_boot=HLE (real intro)")) << describe(kept);
}

TEST_F(ZethportMachine, ForcedInterpreterAndStrictStatic) {
    const ZethportRun r = run({"HALVANE_FORCE_INTERP=1"});
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.err, "cpu_backend=interpreter (HALVANE_FORCE_INTERP)")) << describe(r);
    EXPECT_TRUE(has_line(r.out, "force_interp=ENABLED")) << describe(r);

    // With strict mode added, the same forced interpreter is refused with exit code 1; neither
    // setting quietly overrides the other.
    const ZethportRun strict = run({"HALVANE_FORCE_INTERP=1", "HALVANE_STRICT_STATIC=1"});
    EXPECT_EQ(strict.exit_code, 1) << describe(strict);
    EXPECT_TRUE(has_line(strict.err, "force_interp=REJECTED strict static mode requires the "
                                     "generated native backend"))
        << describe(strict);
}

TEST_F(ZethportMachine, SaveTypeFromTheEnvironment) {
    const ZethportRun r = run({"HALVANE_SAVE_TYPE=flash1m"});
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    // 1 Mbit is 1,048,576 bits, or 131072 bytes. The demo is detected as SRAM, so this line shows
    // the environment winning over detection. The text after "SRAM " is left open.
    EXPECT_TRUE(has_line_starting(r.out, "save_config source=environment type=Flash 128KB (1 "
                                         "Mbit) size=131072 (detected=SRAM "))
        << describe(r);

    // An unknown name ends the run; it does not fall back to the detected chip.
    const ZethportRun bogus = run({"HALVANE_SAVE_TYPE=bogus"});
    EXPECT_EQ(bogus.exit_code, 1) << describe(bogus);
    EXPECT_TRUE(has_line_starting(bogus.err, "[halvane:runtime] unknown HALVANE_SAVE_TYPE"))
        << describe(bogus);
}

TEST_F(ZethportMachine, BatterySaveBesideTheRom) {
    const std::string sav = dir.file("demo.sav");
    // This run has to come before the first write below, while no save has been planted.
    ZethportRun none = run();
    EXPECT_EQ(none.exit_code, 0) << describe(none);
    EXPECT_FALSE(has_line_starting(none.out, "save_loaded")) << describe(none);

    // 32768 bytes is exactly the SRAM size, the largest file that fits.
    write_file(sav, std::vector<std::uint8_t>(32768, 0x5A));
    ZethportRun fits = run();
    EXPECT_EQ(fits.exit_code, 0) << describe(fits);
    EXPECT_TRUE(has_line(fits.out, "save_loaded path=\"" + sav + "\" size=32768/32768"))
        << describe(fits);

    // 40000 bytes is 7232 more than the chip holds. The run stops and names both sizes instead of
    // loading the first 32768 bytes.
    write_file(sav, std::vector<std::uint8_t>(40000, 0x5A));
    ZethportRun large = run();
    EXPECT_EQ(large.exit_code, 1) << describe(large);
    EXPECT_TRUE(has_line(large.err, "[halvane:runtime] save file too large: " + sav +
                                        " (40000 bytes, SRAM is 32768 bytes)"))
        << describe(large);
}

} // namespace
} // namespace halvane::test
