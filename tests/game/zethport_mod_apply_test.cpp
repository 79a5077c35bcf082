// Zethport with packages for its own ROM beside it: a selection the build
// cannot run refuses the launch and names the conflict; one it can is played
// and remembered in "state.toml".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

// The packages live under the directory handed to the run, so each test starts with no packages
// and no remembered selection.
class ZethportModApply : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        mods = fs::path(dir.path()) / "mods";
    }

    // Package "p" 1.0 for the demo ROM; `body` follows the target.
    void install(const std::string& body) {
        // The folders repeat the manifest's id and version, "p" and "1.0". The catalog rejects a
        // package whose directory and manifest disagree, so change them together.
        const fs::path at = mods / "packages/p/1.0";
        fs::create_directories(at);
        // The digest is taken from the demo ROM itself, so the package still targets it after the
        // demo is rebuilt. `body` has to open with its own table header, or its keys would fall
        // into [[target]].
        const std::string text = "format_version = 1\nid = \"p\"\nversion = \"1.0\"\n"
                                 "name = \"P\"\n[[target]]\ngame_id = \"zeth-us\"\n"
                                 "rom_sha1 = \"" +
                                 sha1_of(read_file(demo_rom_path())) + "\"\n" + body;
        write_file((at / "manifest.toml").string(), {text.begin(), text.end()});
    }

    // The save path keeps the battery save inside the test's directory.
    ZethportRun play() {
        return run_zethport(dir, {built_game_toml(), "--no-window", "--frames", "5", "--save-path",
                                  dir.file("demo.sav")});
    }

    TempDir dir;
    fs::path mods;
};

TEST_F(ZethportModApply, APluginTheBuildLacksRefusesTheLaunch) {
    // default_enabled selects the feature although no state.toml exists yet; without it the
    // missing plugin would not be part of the selection.
    install("[[feature]]\nid = \"wide\"\nname = \"Wide\"\ndefault_enabled = true\n"
            "[[plugin]]\nfeature = \"wide\"\nid = \"modapply.absent\"\n");
    const ZethportRun r = play();
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] cannot launch with selected mods: Resolve the "
                                "highlighted mod conflicts before Play."))
        << describe(r);
    // The general refusal comes with a line naming package, feature and plugin, so the player can
    // tell which one to turn off.
    EXPECT_TRUE(has_line(r.err, "[halvane:runtime] mod conflict: p/wide plugin:modapply.absent: "
                                "The executable does not provide this trusted plugin."))
        << describe(r);
    // A refused selection must not be remembered.
    EXPECT_FALSE(fs::exists(mods / "state.toml"));
}

TEST_F(ZethportModApply, APackageOfOptionsOnlyRunsAndIsRemembered) {
    // The feature names no plugin, so the build has nothing to supply, and the default of 3 lies
    // within 1 to 5.
    install("[[feature]]\nid = \"tune\"\nname = \"Tune\"\ndefault_enabled = true\n"
            "[[option]]\nfeature = \"tune\"\nid = \"speed\"\nlabel = \"Speed\"\n"
            "type = \"integer\"\ndefault = 3\nmin = 1\nmax = 5\n");
    const ZethportRun r = play();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    // The spaces on both sides make the match exact: "ppu_frames=50" would not pass for 5.
    EXPECT_NE(r.out.find(" ppu_frames=5 "), std::string::npos) << describe(r);
    const std::vector<std::uint8_t> bytes = read_file((mods / "state.toml").string());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("[[feature]]\npackage_id = \"p\"\nid = \"tune\"\nenabled = true\n"),
              std::string::npos)
        << text;
}

} // namespace
} // namespace halvane::test
