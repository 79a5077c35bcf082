// The battery-save flush and the slot and suspend file names.
#include <gtest/gtest.h>

#include <filesystem>

#include "fault_child.hpp"
#include "gba/bus/bus.hpp"
#include "platform/durable_file.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/state/battery_save.hpp"
#include "support/temp_dir.hpp"

namespace {

using halvane::BatterySaveFlush;
using halvane::LaunchConfig;
using halvane::test::file_exists;
using halvane::test::read_file;
using halvane::test::TempDir;
using halvane::test::temporaries_of;
using halvane::test::write_file;

// Drives flush_battery_save against a real temporary directory and checks the file, the dirty
// flag, the error text and the printed output. Flush owns a bus and a config and gives ctx raw
// pointers to both; ctx.config points into the object itself, so a Flush has to stay where it was
// built. It starts with SRAM configured, one byte written and dirty set, and a test alters that
// before run(). Some failure cases install a durable-write hook, which stays in force until it is
// cleared. The last tests check the file names derived from the launch config.
struct Flush {
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    LaunchConfig config;
    BatterySaveFlush ctx;

    explicit Flush(const std::string& save_path) {
        config.save_path = save_path;
        config.quiet = 1;
        ctx.bus = bus.get();
        ctx.config = &config;
        bus->save.configure_sram(32768);
        bus->save.sram_write(3, 0x42);
        // Set outright so a flush is pending whatever sram_write does to the flag.
        bus->save.dirty = 1;
    }
    bool run() { return halvane::flush_battery_save(ctx); }
};

TEST(BatterySave, WritesTheChipImageAndClearsDirty) {
    TempDir dir;
    Flush f(dir.file("g.sav"));
    // The success line is printed only with quiet off; the constructor turns it on.
    f.config.quiet = 0;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(f.run()) << f.ctx.error;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "save_flushed path=\"" + dir.file("g.sav") + "\" size=32768\n");
    EXPECT_EQ(read_file(dir.file("g.sav")), f.bus->save.export_sram());
    EXPECT_EQ(f.bus->save.dirty, 0);
    // The image goes to a temporary beside the save and is then renamed over it, so a finished
    // flush leaves no temporary.
    EXPECT_TRUE(temporaries_of(dir.file("g.sav")).empty());
}

// All three cases return true, so true means "no failure", not "a file was written". The unnamed
// case also keeps dirty at 1: the change is still unsaved and the flag must go on saying so.
TEST(BatterySave, NothingToDo) {
    TempDir dir;
    Flush clean(dir.file("clean.sav"));
    clean.bus->save.dirty = 0;
    EXPECT_TRUE(clean.run());
    EXPECT_FALSE(file_exists(dir.file("clean.sav")));
    Flush unnamed("");
    EXPECT_TRUE(unnamed.run());
    EXPECT_EQ(unnamed.bus->save.dirty, 1);
    Flush off(dir.file("off.sav"));
    // With SRAM off and no other chip configured there is no image to export, so dirty alone does
    // not create a file.
    off.bus->save.sram_enabled = 0;
    EXPECT_TRUE(off.run());
    EXPECT_FALSE(file_exists(dir.file("off.sav")));
}

TEST(BatterySave, QuietPrintsNothingAndMissingDirectoriesAreMade) {
    TempDir dir;
    Flush f(dir.file("a/b/g.sav"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(f.run()) << f.ctx.error;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(file_exists(dir.file("a/b/g.sav")));
}

TEST(BatterySave, FlashWinsOverEeprom) {
    TempDir dir;
    Flush f(dir.file("g.sav"));
    f.bus->save.sram_enabled = 0;
    f.bus->save.configure_eeprom(512);
    f.bus->save.configure_flash(65536);
    // Cleared again after the configure calls, so that SRAM is out of the choice whatever they
    // set; only EEPROM and flash compete.
    f.bus->save.sram_enabled = 0;
    f.bus->save.dirty = 1;
    EXPECT_TRUE(f.run()) << f.ctx.error;
    EXPECT_EQ(read_file(dir.file("g.sav")), f.bus->save.export_flash());
}

// Each failure: message, the old save byte for byte, dirty still set.
TEST(BatterySave, FailuresKeepTheOldSaveAndTheDirtyFlag) {
    TempDir dir;
    const std::vector<std::uint8_t> old = {7, 7, 7};

    {
        // The target is checked before any data is written, hence the "not a regular file" text
        // instead of a rename error.
        SCOPED_TRACE("a directory in the save's place");
        const std::string target = dir.file("dir.sav");
        std::filesystem::create_directory(target);
        write_file(target + "/old", old);
        Flush f(target);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(f.run());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.ctx.error,
                  "could not open save file for write " + target + ": not a regular file");
        // The constructor left quiet at 1, so this also shows that quiet does not silence
        // failures. The stderr line is ctx.error with a prefix.
        EXPECT_EQ(err, "[halvane:runtime] " + f.ctx.error + "\n");
        EXPECT_EQ(read_file(target + "/old"), old);
        EXPECT_TRUE(temporaries_of(target).empty());
        EXPECT_EQ(f.bus->save.dirty, 1);
    }
    {
        SCOPED_TRACE("a directory put in the save's place before the rename");
        // The hook lambda captures nothing, so the path must be static for it to reach. It is
        // assigned separately because a static initialiser runs once, and a repeated test would
        // keep the path of an earlier temporary directory.
        static std::string target;
        target = dir.file("late.sav");
        Flush f(target);
        // The hook runs after the target check and before the rename. Returning true lets the
        // write go on, so the new directory is met only by the rename.
        halvane::platform::set_durable_write_fault_for_tests([](const std::string&) {
            std::filesystem::create_directory(target);
            write_file(target + "/old", {7, 7, 7});
            return true;
        });
        testing::internal::CaptureStderr();
        const bool ok = f.run();
        const std::string err = testing::internal::GetCapturedStderr();
        // Cleared before the expectations and the next case; otherwise later flushes would run
        // this hook too.
        halvane::platform::set_durable_write_fault_for_tests(nullptr);
        EXPECT_FALSE(ok);
        // rfind with position 0 is a starts-with test; the rest of the message is left open.
        EXPECT_EQ(f.ctx.error.rfind("save rename failed: ", 0), 0u) << f.ctx.error;
        EXPECT_EQ(err, "[halvane:runtime] " + f.ctx.error + "\n");
        EXPECT_EQ(read_file(target + "/old"), old);
        EXPECT_TRUE(temporaries_of(target).empty());
        EXPECT_EQ(f.bus->save.dirty, 1);
    }
    {
        SCOPED_TRACE("failure at the flush");
        const std::string target = dir.file("flush.sav");
        write_file(target, old);
        Flush f(target);
        // Returning false makes the durable write fail as an input/output error.
        halvane::platform::set_durable_write_fault_for_tests(
            [](const std::string&) { return false; });
        testing::internal::CaptureStderr();
        const bool ok = f.run();
        testing::internal::GetCapturedStderr();
        halvane::platform::set_durable_write_fault_for_tests(nullptr);
        EXPECT_FALSE(ok);
        // The message names the temporary, which is the target, a dot, a varying part and ".tmp",
        // so only its two ends are compared.
        EXPECT_EQ(f.ctx.error.rfind("could not write save file " + target + ".", 0), 0u)
            << f.ctx.error;
        EXPECT_TRUE(f.ctx.error.ends_with(".tmp: Input/output error")) << f.ctx.error;
        EXPECT_EQ(read_file(target), old);
        EXPECT_EQ(f.bus->save.dirty, 1);
    }
    {
        SCOPED_TRACE("directory cannot be made");
        // A regular file stands where a parent directory is needed, so "plain/sub" cannot be
        // created.
        write_file(dir.file("plain"), old);
        Flush f(dir.file("plain/sub/g.sav"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(f.run());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(
            f.ctx.error.rfind("could not create save directory " + dir.file("plain/sub") + ": ", 0),
            0u)
            << f.ctx.error;
        EXPECT_EQ(f.bus->save.dirty, 1);
    }
    {
        SCOPED_TRACE("failure in the middle of the write");
        const std::string target = dir.file("mid.sav");
        write_file(target, old);
        Flush f(target);
        // The image is 32768 bytes and the limit 1024, so the write breaks off part way. The
        // callback reports by status number, and the files on disk are checked afterwards.
        const int status = halvane::test::run_with_file_size_limit(1024, [&] {
            std::fflush(stderr);
            if (f.run())
                return 1;
            if (f.ctx.error.rfind("could not write save file " + target + ".", 0) != 0 ||
                !f.ctx.error.ends_with(".tmp: File too large"))
                return 2;
            return f.bus->save.dirty == 1 ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << "1: flushed, 2: another message, 3: dirty cleared";
        EXPECT_EQ(read_file(target), old);
        EXPECT_TRUE(temporaries_of(target).empty());
    }
}

TEST(SidecarPaths, BesideTheRomOrInTheStateDirectory) {
    LaunchConfig c;
    c.rom_path = "/games/x.gba";
    EXPECT_EQ(halvane::state_slot_path(c, 3), "/games/x.gba.state3");
    EXPECT_EQ(halvane::state_slot_path(c, 0), "/games/x.gba.state0");
    // The slot number is appended as it is, with no range check: -1 gives ".state-1".
    EXPECT_EQ(halvane::state_slot_path(c, -1), "/games/x.gba.state-1");
    EXPECT_EQ(halvane::suspend_sidecar_path(c, ".suspend.pending"), "/games/x.gba.suspend.pending");
    // With a state directory only the ROM's file name is kept: "/games/x.gba" becomes
    // "states/x.gba" plus the suffix.
    c.state_dir = "states";
    EXPECT_EQ(halvane::suspend_sidecar_path(c, ".suspend.state"), "states/x.gba.suspend.state");
}

TEST(SidecarPaths, ClearSuspendMarker) {
    TempDir dir;
    LaunchConfig c;
    c.rom_path = dir.file("x.gba");
    write_file(dir.file("x.gba.suspend.pending"), {'1', '\n'});
    halvane::clear_suspend_marker(c);
    EXPECT_FALSE(file_exists(dir.file("x.gba.suspend.pending")));
    halvane::clear_suspend_marker(c); // already gone: nothing happens
}

} // namespace
