// Zethport's start-up as a player meets it: the help line, the refusals (one
// line on stderr, exit 1) and the accepted launches.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

// Compared with the whole of stdout, so anything printed besides it fails the help test.
constexpr const char kUsage[] = "Zethport [--bios <path>] [--rom <path>] [game.toml]\n";

// Changes only the hex letters, so "9af0" becomes "9AF0"; used to show that the digest option
// accepts either case.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Gives each test its own directory, the demo ROM's bytes to alter, and the path of the BIOS
// image. Tests place their files with put() or put_sparse(), then launch through run().
class ZethportStartup : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        demo = read_file(demo_rom_path());
        // The tests take demo.back() and ranges from demo.begin(), which an empty ROM would make
        // undefined.
        ASSERT_FALSE(demo.empty()) << demo_rom_path();
        bios = bios_image_path();
    }

    // A file in the test directory with these bytes.
    std::string put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        write_file(dir.file(name), bytes);
        return dir.file(name);
    }

    // A sparse file of `size` zero bytes.
    std::string put_sparse(const std::string& name, off_t size) {
        const std::string path = dir.file(name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << path;
        // Growing an empty file this way makes it read as zeros without writing them, which keeps
        // the 64 MiB cases cheap to create.
        EXPECT_EQ(::ftruncate(fd, size), 0) << path;
        ::close(fd);
        return path;
    }

    // Each run keeps its battery save in its own folder: the demo ROM is shared
    // by tests running at once, and a save beside it is held by one run.
    ZethportRun run(std::vector<std::string> args) {
        // `args` is a copy, so the caller's list stays as it was. The save option lands after the
        // test's own options, including after -h.
        args.insert(args.end(), {"--save-path", dir.file("demo.sav")});
        return run_zethport(dir, args);
    }

    TempDir dir;
    std::vector<std::uint8_t> demo;
    std::string bios;
};

TEST_F(ZethportStartup, HelpPrintsUsageOnStdout) {
    // The middle case names a ROM that was not created: help has to win before the files are
    // opened.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--rom", "x", "-h"}, {"--help"}}) {
        ZethportRun r = run(args);
        EXPECT_EQ(r.exit_code, 0) << args.back() << "\n" << describe(r);
        EXPECT_EQ(r.out, kUsage) << describe(r);
        EXPECT_EQ(r.err, "") << describe(r);
    }
}

// Every refusal is exactly one line on stderr and exit 1.
void expect_refused(const ZethportRun& r, const std::string& line_start) {
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    std::vector<std::string> lines = text_lines(r.err);
    // Stops this helper before lines[0] is read from an empty list. The calling test carries on,
    // since ASSERT returns only from the function it stands in.
    ASSERT_EQ(lines.size(), 1u) << describe(r);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Callers leave out the part of a message they do not want to pin down.
    EXPECT_EQ(lines[0].rfind(line_start, 0), 0u)
        << "expected a line starting \"" << line_start << "\"\n"
        << describe(r);
}

TEST_F(ZethportStartup, PatchedRomIsRefusedByDigest) {
    std::vector<std::uint8_t> patched = demo;
    // XOR with 0xFF always changes the byte, while the size stays the same. No --rom-sha1 is
    // passed, yet the refusal must quote the demo's digest as the expected one.
    patched.back() ^= 0xFF;
    const std::string rom = put("patched.gba", patched);
    expect_refused(run({"--rom", rom, "--bios", bios}),
                   "[halvane:runtime] ROM SHA-1 mismatch: got " + sha1_of(patched) + " expected " +
                       sha1_of(demo));
}

TEST_F(ZethportStartup, ConfigWithoutRomDigestIsRefusedAfterTheBiosIsRemembered) {
    // The digest "TBD" stands where a real one belongs, while both paths are valid, so the missing
    // digest is the only ground for refusal. The configuration is named without a directory
    // because the child runs in `dir`.
    const std::string rom = put("demo.gba", demo);
    const std::string toml =
        "[rom]\npath = \"" + rom + "\"\nsha1 = \"TBD\"\n[bios]\npath = \"" + bios + "\"\n";
    put("tbd.toml", std::vector<std::uint8_t>(toml.begin(), toml.end()));
    // The mods scan runs before the files are chosen, so without a digest it
    // reports the target first and the run goes on to the refusal.
    const ZethportRun r = run({"tbd.toml"});
    // Two lines are expected here, so expect_refused, which insists on one, does not fit.
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_EQ(text_lines(r.err),
              (std::vector<std::string>{
                  "[halvane:runtime] mods unavailable: invalid GBA mod target identity",
                  "[halvane:runtime] missing expected ROM SHA-1; refusing to launch (per-game "
                  "TOML must set [rom].sha1)"}))
        << describe(r);
    // The BIOS choice is written to the run's directory even though the launch was refused.
    EXPECT_TRUE(file_exists(dir.file("bios.cfg")));
}

TEST_F(ZethportStartup, RomSizesOutsideTheLimitsAreRefused) {
    // One byte under the smallest accepted size, 192. The file's own digest is passed, so a digest
    // mismatch cannot be the reason for the refusal.
    const std::vector<std::uint8_t> small(demo.begin(), demo.begin() + 191);
    const std::string rom = put("small.gba", small);
    expect_refused(run({"--rom", rom, "--bios", bios, "--rom-sha1", sha1_of(small)}),
                   "[halvane:runtime] invalid ROM size: 191 bytes");

    // 64 MiB is 67,108,864 bytes, so this file is one byte over the limit.
    const std::string big = put_sparse("big.gba", (off_t{64} << 20) + 1);
    expect_refused(run({"--rom", big, "--bios", bios, "--rom-sha1", sha1_of(read_file(big))}),
                   "[halvane:runtime] invalid ROM size: 67108865 bytes");
}

TEST_F(ZethportStartup, LargestRomPassesTheSizeCheckAndFailsAtTheHeader) {
    // Exactly at the limit, so the size check lets it through; its zero bytes then fail as a
    // header. Together with the case one byte larger this fixes the boundary.
    const std::string big = put_sparse("zeros.gba", off_t{64} << 20);
    expect_refused(run({"--rom", big, "--bios", bios, "--rom-sha1", sha1_of(read_file(big))}),
                   "[halvane:runtime] invalid ROM header: ");
}

TEST_F(ZethportStartup, BrokenHeaderIsRefused) {
    std::vector<std::uint8_t> broken = demo;
    // Only the header may be at fault, so the digest passed below is that of the altered bytes.
    broken[0xB2] = 0x00; // the fixed byte
    const std::string rom = put("broken.gba", broken);
    expect_refused(run({"--rom", rom, "--bios", bios, "--rom-sha1", sha1_of(broken)}),
                   "[halvane:runtime] invalid ROM header: ");
}

TEST_F(ZethportStartup, ConfigurationThatCannotBeReadIsRefused) {
    // A directory exists under the name but cannot be read as a text file.
    ASSERT_EQ(::mkdir(dir.file("settings").c_str(), 0755), 0);
    expect_refused(run({"settings"}), "[halvane:runtime] ");
}

TEST_F(ZethportStartup, OptionErrorsAreRefused) {
    expect_refused(run({"--bogus"}), "[halvane:runtime] ");
    // 70000 is above 65535, the highest TCP port.
    expect_refused(run({"--tcp", "70000"}), "[halvane:runtime] ");
}

// Accepted: exit 0 with both loaded lines on stdout.
void expect_accepted(const ZethportRun& r, const std::string& sha1, std::size_t size) {
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_NE(r.out.find("bios_loaded sha1="), std::string::npos) << describe(r);
    // The trailing space ends the number, so a size of 192 does not match a printed 1920.
    EXPECT_NE(r.out.find("rom_loaded sha1=" + sha1 + " size=" + std::to_string(size) + " "),
              std::string::npos)
        << describe(r);
}

TEST_F(ZethportStartup, BuiltGameTomlLaunches) {
    // No --rom is given, so the demo has to be found through the configuration.
    expect_accepted(run({built_game_toml()}), sha1_of(demo), demo.size());
}

TEST_F(ZethportStartup, FilesAndUpperCaseDigestFromTheCommandLineLaunch) {
    const std::string sha1 = upper(sha1_of(demo));
    // The digest goes in as upper case, but the loaded line must show it as sha1_of writes it.
    expect_accepted(run({"--rom", demo_rom_path(), "--bios", bios, "--rom-sha1", sha1}),
                    sha1_of(demo), demo.size());
    // absent.toml is not created: a missing configuration is no obstacle when the command line
    // supplies the files and the digest.
    expect_accepted(run({"--config", "absent.toml", "--rom", demo_rom_path(), "--bios", bios,
                         "--rom-sha1", sha1}),
                    sha1_of(demo), demo.size());
}

TEST_F(ZethportStartup, SmallestRomWithItsDigestLaunches) {
    // 192 bytes is the header alone, and one byte less is refused above.
    const std::vector<std::uint8_t> head(demo.begin(), demo.begin() + 192);
    const std::string rom = put("head.gba", head);
    expect_accepted(run({"--rom", rom, "--bios", bios, "--rom-sha1", sha1_of(head)}), sha1_of(head),
                    192);
}

} // namespace
} // namespace halvane::test
