// Zethport's files when more than one run wants them, when runs are killed
// while they write, and when the named file is a link or a device.
#include <sys/stat.h>

#include <future>
#include <random>

#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

constexpr std::size_t kChip = 32768; // the demo's SRAM

struct SaveFiles : ::testing::Test {
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        write_file(dir.file("demo.gba"), read_file(demo_rom_path()));
    }

    std::vector<std::string> args(const std::string& save, const std::string& frames) const {
        return {"--rom",       dir.file("demo.gba"), "--bios", bios_image_path(),
                "--no-window", "--frames",           frames,   "--save-path",
                save};
    }

    // Three runs started at once on one save, each in a directory of its own,
    // each under `wrapper`.
    std::vector<ZethportRun> three_runs(const std::string& save, const std::string& frames,
                                        const std::vector<std::vector<std::string>>& wrappers) {
        std::vector<std::future<ZethportRun>> runs;
        for (const std::vector<std::string>& wrapper : wrappers)
            runs.push_back(std::async(std::launch::async, [&, wrapper] {
                TempDir own;
                return run_zethport_under(own, wrapper, args(save, frames));
            }));
        std::vector<ZethportRun> done;
        for (auto& r : runs)
            done.push_back(r.get());
        return done;
    }

    TempDir dir;
};

TEST_F(SaveFiles, OfThreeRunsOnOneSaveTwoRefuseNamingIt) {
    const std::string save = dir.file("shared.sav");
    const std::vector<ZethportRun> runs = three_runs(save, "1200", {{}, {}, {}});
    int ran = 0;
    int refused = 0;
    for (const ZethportRun& r : runs) {
        if (r.exit_code == 0)
            ++ran;
        else if (r.exit_code == 1 && has_line(r.err, "[halvane:runtime] save file " + save +
                                                         " is in use by another run"))
            ++refused;
        else
            ADD_FAILURE() << describe(r);
    }
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(read_file(save).size(), kChip);
}

// Every kill lands somewhere in start-up, a run or a flush (one every 60
// frames); whatever it interrupts, the save is either not there yet or whole.
TEST_F(SaveFiles, RunsKilledAtRandomNeverLeaveAShortSave) {
    const std::string save = dir.file("shared.sav");
    std::mt19937 gen(47);
    std::uniform_int_distribution<int> after_ms(20, 300);
    auto kill_after = [&] {
        return std::vector<std::string>{"timeout", "-s", "KILL",
                                        std::to_string(after_ms(gen) / 1000.0)};
    };
    int saved = 0;
    for (int trial = 0; trial < 200; ++trial) {
        three_runs(save, "1000000", {kill_after(), kill_after(), kill_after()});
        struct stat st {};
        if (::stat(save.c_str(), &st) != 0)
            continue;
        ++saved;
        ASSERT_EQ(static_cast<std::size_t>(st.st_size), kChip) << "after trial " << trial;
    }
    EXPECT_GT(saved, 0);
    // What the killed runs were staging is removed by the next run on the save.
    const ZethportRun last = run_zethport(dir, args(save, "1"));
    EXPECT_EQ(last.exit_code, 0) << describe(last);
    EXPECT_EQ(temporaries_of(save), std::vector<std::string>{});
    EXPECT_EQ(read_file(save).size(), kChip);
}

TEST_F(SaveFiles, ASymlinkedSaveKeepsItsLink) {
    ASSERT_EQ(::mkdir(dir.file("saves").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("saves/demo.sav", dir.file("demo.sav").c_str()), 0);
    const ZethportRun r = run_zethport(dir, args("demo.sav", "120"));
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.out, "save_flushed path=\"demo.sav\" size=32768")) << describe(r);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("demo.sav").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(dir.file("saves/demo.sav")).size(), kChip);
    EXPECT_TRUE(temporaries_of(dir.file("saves/demo.sav")).empty());
}

// The picture cannot land, the device stays, and the run ends as it would.
TEST_F(SaveFiles, AFramePictureOntoAFullDeviceLeavesTheDevice) {
    struct stat before {};
    ASSERT_EQ(::lstat("/dev/full", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    for (const char* option : {"--dump-png", "--dump-bmp"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> a = args(dir.file("demo.sav"), "10");
        a.insert(a.end(), {option, "/dev/full"});
        const ZethportRun r = run_zethport(dir, a);
        EXPECT_EQ(r.exit_code, 0) << describe(r);
        EXPECT_TRUE(has_line(r.err, "[halvane:runtime] failed to write /dev/full")) << describe(r);
        struct stat after {};
        ASSERT_EQ(::lstat("/dev/full", &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_TRUE(temporaries_of("/dev/full").empty());
    }
}

} // namespace
} // namespace halvane::test
