// Exit artefacts in process: the file id, the default and switched paths of
// the proposal and the coverage JSON, the log lines and the IWRAM dump.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gba/bus/bus.hpp"
#include "gba/rom_header.hpp"
#include "platform/durable_file.hpp"
#include "remote/exit_artifacts.hpp"
#include "remote/scoped_env.hpp"
#include "runtime/idle/cwd_guard.hpp"
#include "runtime/selfheal/coverage.hpp"

namespace halvane::test {
namespace {

// Other characters are dropped wherever they stand, and a code with nothing left becomes
// "unknown". The codes with NULs are built with an explicit length, since a plain literal would
// end at the first one: "AZ\0E" must give "AZE", not "AZ". Both UTF-8 bytes of an accented letter
// go as well.
TEST(ExitFileId, KeepsAsciiLettersAndDigits) {
    struct Case {
        std::string code;
        const char* id;
    };
    for (const Case& c : {Case{"AB-C1", "ABC1"}, Case{"", "unknown"}, Case{"--", "unknown"},
                          Case{std::string("AZ\0E", 4), "AZE"}, Case{"a\xC3\xA9Z9", "aZ9"},
                          Case{std::string("\0\0\0\0", 4), "unknown"}, Case{"BPEE", "BPEE"}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(exit_file_id(c.code), c.id);
    }
}

// Runs write_exit_artifacts in a temporary working directory and hands back what it printed. The
// coverage record is state shared by the whole process, so it is reset before and after each test.
class ExitArtifacts : public ::testing::Test {
protected:
    void SetUp() override {
        coverage_reset();
        coverage_set_identity("ZETHPORT", "AB-C1", "ab12");
        // The dash makes the file id differ from the code: default names must carry ABC1.
        header.game_code = "AB-C1";
    }
    void TearDown() override {
        coverage_reset();
        coverage_set_identity(nullptr, nullptr, nullptr);
    }
    struct Output {
        std::string out;
        std::string err;
    };
    // Captures both streams around one call, since success lines go to stdout and failures to
    // stderr.
    Output write() {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        write_exit_artifacts(header, *bus);
        Output o;
        o.out = ::testing::internal::GetCapturedStdout();
        o.err = ::testing::internal::GetCapturedStderr();
        return o;
    }

    // Default artefact names carry no directory, so this is where they land.
    InTempCwd cwd;
    gba::RomHeaderInfo header;
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
};

TEST_F(ExitArtifacts, MissesGoToTheDefaultProposalUnlessTheSwitchIsEmpty) {
    // One miss is enough to give the proposal something to hold.
    coverage_record_miss(0x08001080, true);
    {
        // Null unsets the variable, which selects the default name. The empty string further down
        // is a different setting: it turns the proposal off.
        ScopedEnv frag("HALVANE_MISS_FRAG", nullptr);
        const Output o = write();
        EXPECT_NE(o.out.find("self_heal_coverage=NOT_STATIC"), std::string::npos) << o.out;
        EXPECT_TRUE(file_exists(cwd.file("tovish_master_misses_ABC1.toml.frag")));
        EXPECT_TRUE(file_exists(cwd.file("tovish_coverage_ABC1.json")));
    }
    // Without this the file from the first half would still be there and the check below would
    // fail.
    std::remove(cwd.file("tovish_master_misses_ABC1.toml.frag").c_str());
    {
        ScopedEnv frag("HALVANE_MISS_FRAG", "");
        write();
        EXPECT_FALSE(file_exists(cwd.file("tovish_master_misses_ABC1.toml.frag")));
    }
}

TEST_F(ExitArtifacts, LogsThatLeaveNoFileAreNotReportedSaved) {
    // Three ways to end up without a file: a missing directory, a writable path with no log
    // entries, and an empty path. Each must give its own line on stderr.
    ScopedEnv fp("HALVANE_FP_SAVE", cwd.file("absent/fp.bin").c_str());
    ScopedEnv irq("HALVANE_IRQ_LOG", cwd.file("irq.csv").c_str());
    ScopedEnv swi("HALVANE_SWI_LOG", "");
    const Output o = write();
    // The success lines share this text, so one search rules them all out.
    EXPECT_EQ(o.out.find("_saved path="), std::string::npos) << o.out;
    for (const std::string& line :
         {"[halvane:runtime] fp_ring not saved to \"" + cwd.file("absent/fp.bin") +
              "\" (empty or unwritable)\n",
          "[halvane:runtime] irq_log not saved to \"" + cwd.file("irq.csv") +
              "\" (empty or unwritable)\n",
          std::string("[halvane:runtime] swi_log not saved to \"\" (empty or unwritable)\n")})
        EXPECT_NE(o.err.find(line), std::string::npos) << line << o.err;
}

TEST_F(ExitArtifacts, IwramDumpIsTheWholeAreaInAddressOrder) {
    // i * 7 alone would repeat every 256 bytes. Adding the block number makes each block differ:
    // byte 0 is 0 and byte 256 is 1, so misplaced blocks show in the comparison.
    for (std::size_t i = 0; i < sizeof bus->iwram; ++i)
        bus->iwram[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    const std::string path = cwd.file("iwram.bin");
    ScopedEnv dump("HALVANE_IWRAM_DUMP", path.c_str());
    const Output o = write();
    EXPECT_NE(o.out.find("iwram_dump_saved path=\"" + path + "\" bytes=32768\n"), std::string::npos)
        << o.out;
    EXPECT_EQ(read_file(path), std::vector<std::uint8_t>(bus->iwram, bus->iwram + 32768));
}

TEST_F(ExitArtifacts, IwramDumpThatCannotBeWrittenSaysSo) {
    // One case fails because its directory doesn't exist, the other through the fault hook, after
    // the new content was prepared but before it replaces the old file.
    struct Case {
        const char* what;
        bool fail_before_rename;
        std::string path;
    };
    for (const Case& c : {Case{"missing directory", false, cwd.file("absent/iwram.bin")},
                          Case{"failure before the rename", true, cwd.file("iwram.bin")}}) {
        SCOPED_TRACE(c.what);
        // An older dump stays whole, and no temporary is left beside it.
        if (c.fail_before_rename)
            write_file(c.path, {4, 5, 6});
        // The plus turns the lambda into a plain function pointer, so it can share a type with
        // nullptr.
        platform::set_durable_write_fault_for_tests(
            c.fail_before_rename ? +[](const std::string&) { return false; } : nullptr);
        ScopedEnv dump("HALVANE_IWRAM_DUMP", c.path.c_str());
        const Output o = write();
        // Cleared right after the call, as the hook would otherwise stay set for later writes.
        platform::set_durable_write_fault_for_tests(nullptr);
        EXPECT_NE(o.err.find("[halvane:runtime] could not write IWRAM dump \"" + c.path + "\"\n"),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(o.out.find("iwram_dump_saved"), std::string::npos) << o.out;
        if (c.fail_before_rename) {
            // The older dump must still hold its three bytes, which a write straight into the file
            // would have destroyed.
            EXPECT_EQ(read_file(c.path), (std::vector<std::uint8_t>{4, 5, 6}));
            EXPECT_TRUE(temporaries_of(c.path).empty());
        }
    }
}

} // namespace
} // namespace halvane::test
