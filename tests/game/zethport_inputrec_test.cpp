// Zethport given a damaged input trace ends with the trace's message and exit
// 1; one recording into a full device says so once and still finishes its run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"
#include "support/test_files.hpp"

namespace halvane::test {
namespace {

// Gives each test its own directory for traces and the battery save, while the ROM is read where
// it was built.
class ZethportInputTrace : public ::testing::Test {
protected:
    void SetUp() override { HALVANE_REQUIRE_BIOS_IMAGE(); }

    ZethportRun play(const std::vector<std::string>& env) {
        return run_zethport(dir,
                            {"--rom", demo_rom_path(), "--bios", bios_image_path(), "--save-path",
                             dir.file("demo.sav"), "--no-window", "--frames", "5"},
                            env);
    }

    // Takes a name inside the test directory, not a full path. The text may hold NUL bytes and
    // carriage returns, as its length comes from the string.
    void write_text(const std::string& name, const std::string& text) {
        write_file(dir.file(name), std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    TempDir dir;
};

TEST_F(ZethportInputTrace, ADamagedTraceEndsTheRunWithItsLine) {
    struct Case {
        const char* file;
        std::string text;
        std::string line;
    };
    // The cases aim at separate parsing traps: a sign, a number of 25 digits where 64 bits hold at
    // most 20, an embedded NUL, a wrong separator, and a line of 1 MiB without an end, of which
    // the message quotes only the first 120 characters.
    const Case cases[] = {
        {"negative.txt", "-5,0x3FF\n", "invalid input trace line: -5,0x3FF"},
        {"digits.txt", "1234567890123456789012345,0x3FF\n",
         "invalid input trace line: 1234567890123456789012345,0x3FF"},
        {"nul.txt", std::string("3,0x3FF\0\n", 9), "invalid input trace line: 3,0x3FF"},
        {"semicolon.txt", "12;0x3FF\n", "invalid input trace line: 12;0x3FF"},
        {"endless.txt", std::string(1 << 20, 'x'),
         "invalid input trace line: " + std::string(120, 'x')},
    };
    // The message must match as a whole line. For the NUL case this means the quoted text stops at
    // the NUL, after "3,0x3FF".
    for (const Case& c : cases) {
        write_text(c.file, c.text);
        const ZethportRun r = play({"HALVANE_INPUT_REPLAY=" + dir.file(c.file)});
        EXPECT_EQ(r.exit_code, 1) << c.file << "\n" << describe(r);
        EXPECT_TRUE(has_line(r.err, "[halvane:runtime] " + c.line)) << c.file << "\n"
                                                                    << describe(r);
    }
    // The counterpart that must pass: Windows line ends are accepted, and so are two records for
    // the same frame, since only a falling frame number is an error. Both records count, giving
    // events=2.
    write_text("crlf.txt", "# halvane-keyinput-v1\r\n0,0x03FF\r\n0,0x03FE\r\n");
    const ZethportRun ok = play({"HALVANE_INPUT_REPLAY=" + dir.file("crlf.txt")});
    EXPECT_EQ(ok.exit_code, 0) << describe(ok);
    EXPECT_NE(ok.out.find("input_replay=ENABLED path=\"" + dir.file("crlf.txt") + "\" events=2"),
              std::string::npos)
        << describe(ok);
}

TEST_F(ZethportInputTrace, ARecordingThatCannotBeWrittenLeavesTheRunWhole) {
    // On Linux /dev/full opens normally and fails each write with "no space left", so the error
    // appears only once recording is under way.
    const ZethportRun r = play({"HALVANE_INPUT_RECORD=/dev/full"});
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    const std::string line = "[halvane:runtime] could not write input trace /dev/full";
    const std::size_t first = r.err.find(line);
    EXPECT_NE(first, std::string::npos) << describe(r);
    // The second search begins one character after the first hit. If there was no hit, the
    // position wraps to 0 and this check passes, leaving the failure to the one before it.
    EXPECT_EQ(r.err.find(line, first + 1), std::string::npos) << "said twice\n" << describe(r);
    EXPECT_NE(r.out.find("final_pc="), std::string::npos) << describe(r);
}

} // namespace
} // namespace halvane::test
