// Zethport with a mods folder beside it that the catalog cannot use: the run
// names the reason once and plays on without mods.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

namespace fs = std::filesystem;

// Every reason follows this prefix, so counting it counts the reports whatever they say.
const std::string kUnavailable = "[halvane:runtime] mods unavailable: ";

// Counts the places where `part` starts. The search resumes one character on, so overlapping
// matches count too: "aa" is found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// SetUp only works out the packages path and creates nothing; a test that needs the folder makes
// it.
class ZethportMods : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        packages = fs::path(dir.path()) / "mods/packages";
    }

    // `wrapper` is a command, with its options, that the program is started under; empty starts it
    // directly.
    ZethportRun play(const std::vector<std::string>& wrapper = {}) {
        return run_zethport_under(dir, wrapper,
                                  {built_game_toml(), "--no-window", "--frames", "5", "--save-path",
                                   dir.file("demo.sav")});
    }

    TempDir dir;
    fs::path packages;
};

TEST_F(ZethportMods, MismatchingPackageIsReportedAndTheRunGoesOn) {
    // The folder says 9.9 while the manifest below says 1.0; that disagreement is what the catalog
    // reports.
    fs::create_directories(packages / "p/9.9");
    const std::string manifest = "format_version = 1\nid = \"p\"\nversion = \"1.0\"\n"
                                 "name = \"P\"\n[[target]]\ngame_id = \"ZETH\"\n"
                                 "rom_sha1 = \"0123456789abcdef0123456789abcdef01234567\"\n"
                                 "[[feature]]\nid = \"wide\"\nname = \"Wide\"\n";
    write_file((packages / "p/9.9/manifest.toml").string(), {manifest.begin(), manifest.end()});
    const ZethportRun r = play();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    const std::string line = kUnavailable + "package directory does not match manifest: ";
    const std::size_t at = r.err.find(line);
    ASSERT_NE(at, std::string::npos) << describe(r);
    // Takes the path from the end of the message to the end of its line. It is then compared in
    // canonical form, since the program may spell the same path differently, for instance through
    // a symbolic link.
    const std::string rest =
        r.err.substr(at + line.size(), r.err.find('\n', at) - at - line.size());
    EXPECT_EQ(fs::weakly_canonical(rest), fs::weakly_canonical(packages / "p/9.9/manifest.toml"));
    EXPECT_EQ(count_of(r.err, kUnavailable), 1u) << describe(r);
    EXPECT_NE(r.out.find(" ppu_frames=5 "), std::string::npos) << describe(r);
}

TEST_F(ZethportMods, UnreadablePackageDirectoryIsAScanFailure) {
    fs::create_directories(packages / "p/1.0");
    // Only "p" is closed. The packages folder can still be listed, so the scan finds "p" and fails
    // on entering it.
    ASSERT_EQ(::chmod((packages / "p").c_str(), 0), 0);
    // Root reads anywhere unless the child loses the capabilities to.
    std::vector<std::string> wrapper;
    // Taken out of the bounding set, the two capabilities are not given back to root when the
    // program is executed. The "--" ends setpriv's own options, so the program's command can
    // follow.
    if (::geteuid() == 0)
        wrapper = {"setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
    // The mode is restored right after the run and before the checks, so the temporary directory
    // can be removed even when a check fails.
    const ZethportRun r = play(wrapper);
    ::chmod((packages / "p").c_str(), 0755);
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.err, kUnavailable + "cannot scan mods directory: Permission denied"))
        << describe(r);
}

// Nothing is created beforehand, so the folder found at the end was made by the run.
TEST_F(ZethportMods, EmptyModsFolderIsMadeAndLoadsQuietly) {
    const ZethportRun r = play();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_EQ(count_of(r.err, kUnavailable), 0u) << describe(r);
    EXPECT_TRUE(fs::is_directory(packages));
}

} // namespace
} // namespace halvane::test
