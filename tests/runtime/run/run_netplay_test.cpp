// The netplay hand-off: a link that is active takes the run over once the
// files are verified, and only with this build's ROM and BIOS.
#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "runtime/run/run_in_process.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

using test::sha1_of;

// The link's run function is a stub that returns 7. A refused run gives 1 and an ordinary one 0,
// so the exit code alone tells who ended the run.
class RunNetplay : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        demo = test::read_file(test::demo_rom_path());
        options.title = "Zethport";
        options.rom_sha1 = sha1_of(demo);
        options.netplay = std::make_shared<NetplayLink>();
        options.netplay->active = true;
        options.netplay->run = [this](NetplayLink&, const NetplayConfig& c) {
            ++runs;
            seen = c;
            // The size is read during the call, with 0 for a null rom, so no test has to follow
            // the copied pointer once the run is over.
            seen_rom_size = c.rom ? c.rom->size() : 0;
            return 7;
        };
    }

    // An empty rom selects the demo ROM. No --save-path is passed, which leaves the save path to
    // be derived from the ROM's path.
    int run(std::vector<std::string> extra, std::string rom = "") {
        std::vector<std::string> args{dir.file("Zethport"), "--rom",
                                      rom.empty() ? test::demo_rom_path() : rom, "--bios",
                                      test::bios_image_path()};
        args.insert(args.end(), extra.begin(), extra.end());
        test::InProcessRun r = test::run_game_in_process(args, options);
        err = r.err;
        return r.exit_code;
    }

    test::TempDir dir;
    std::vector<std::uint8_t> demo;
    RunOptions options;
    int runs = 0;
    NetplayConfig seen;
    std::size_t seen_rom_size = 0;
    std::string err;
};

TEST_F(RunNetplay, ActiveLinkTakesTheRunOver) {
    EXPECT_EQ(run({"--frames", "5"}), 7) << err;
    ASSERT_EQ(runs, 1);
    EXPECT_EQ(seen_rom_size, demo.size());
    EXPECT_EQ(seen.rom_sha1, sha1_of(demo));
    EXPECT_EQ(seen.title, "Zethport");
    EXPECT_EQ(seen.frame_limit, 5);
    EXPECT_EQ(seen.save.save_type, gba::kSaveSram) << "from the demo's signature";
    // The ROM path's last four characters, its extension, give way to ".sav".
    EXPECT_EQ(seen.save_path,
              test::demo_rom_path().substr(0, test::demo_rom_path().size() - 4) + ".sav");
    EXPECT_EQ(seen.exe_dir, dir.path());
    // Nothing on the command line sets scale or volume, so the link receives the defaults.
    EXPECT_EQ(seen.scale, 3);
    EXPECT_EQ(seen.volume, 100u);
}

TEST_F(RunNetplay, InactiveLinkIsPassedOver) {
    options.netplay->active = false;
    EXPECT_EQ(run({}), 0) << err;
    EXPECT_EQ(runs, 0);
}

TEST_F(RunNetplay, RefusedWithoutThisBuildsRomOrAFrameLimit) {
    const std::string requirement =
        "[halvane:netplay] netplay requires this build's original ROM and the quillrom BIOS (the "
        "build default; every linked machine must run identical BIOS bytes)\n";
    // A shortened ROM is passed together with its own hash. It gets through the hash check that
    // way, and the refusal comes from the netplay rule alone.
    const std::vector<std::uint8_t> head(demo.begin(), demo.begin() + 192);
    const std::string other = dir.file("head.gba");
    test::write_file(other, head);
    EXPECT_EQ(run({"--rom-sha1", sha1_of(head)}, other), 1);
    EXPECT_EQ(err, requirement);

    // An active link without a run function is refused with the same text as a foreign ROM.
    options.netplay->run = nullptr;
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(err, requirement);

    // This replacement does not count its calls, so the later check on runs says nothing about it.
    // Its return value does: a hand-over would exit with 0, not 1.
    options.netplay->run = [](NetplayLink&, const NetplayConfig&) { return 0; };
    EXPECT_EQ(run({"--frames", "0"}), 1);
    EXPECT_EQ(err, "[halvane:netplay] invalid netplay frame limit\n");
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace halvane
