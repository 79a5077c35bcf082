/*
 * Checks the proposal file that write_miss_proposal builds from recorded misses, largely by
 * comparing whole files byte for byte. The coverage map, the identity and the durable-write fault
 * are process-wide state, so the fixture clears them and no test leans on another. A fixture test
 * records misses, writes to a path in its own temporary folder and reads the file back. The last
 * test goes through runtime_dispatch in child processes instead, and sees only what they leave on
 * disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/durable_file.hpp"
#include "runtime/abi/cpu_state.hpp"
#include "runtime/dispatch/dispatch.hpp"
#include "runtime/selfheal/coverage.hpp"
#include "runtime/selfheal/coverage_report.hpp"
#include "support/temp_dir.hpp"

namespace {

using halvane::test::file_exists;
using halvane::test::temporaries_of;
using halvane::test::read_file;
using halvane::test::TempDir;

// The golden comparisons expect this text first, so a change to the writer's wording must be made
// here too. The dash is spelled as its UTF-8 bytes, and the space after \x94 ends the escape;
// without it the A of AUTO would be read as another hex digit.
const char* const kHeader =
    "# tovish_master_misses.toml.frag \xE2\x80\x94 AUTO-GENERATED proposal.\n"
    "# These guest PCs were reached by runtime_dispatch with no generated\n"
    "# function and were bridged through the interpreter this session.\n"
    "# A HUMAN reviews these and merges the genuine ones into the binary's\n"
    "# config; this file is NEVER auto-merged (\"Never\n"
    "# auto-write game.toml\").\n"
    "#\n"
    "# Proposal shapes:\n"
    "#   [[extra_func]]  \xE2\x80\x94 a standalone missed function entry.\n"
    "#   [[jump_table]]  \xE2\x80\x94 flagged in a comment when a tight run of\n"
    "#       consecutive same-mode misses looks like a computed-jump\n"
    "#       switch's case targets. Sizing the table covers the whole\n"
    "#       switch in ONE entry; prefer it over the per-case [[extra_func]].\n"
    "# BIOS PCs (< 0x4000) belong in bios/gba_bios.toml; cart PCs in the\n"
    "# game's game.toml.\n";

const char* const kSha1 = "0123456789abcdef0123456789abcdef01234567";

std::string text_of(const std::string& path) {
    const auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// One expected block, closed by an empty line so that blocks can simply be joined in address
// order. A PC recorded twice gives "bridged x2"; the candidate remark goes inside the quotes of
// the note.
std::string entry(const char* addr, const char* mode, int bridged, bool candidate) {
    return std::string("[[extra_func]]\naddr = ") + addr + "\nmode = \"" + mode +
           "\"\nnote = \"proposed from self-heal miss-log; bridged x" + std::to_string(bridged) +
           (candidate ? "; part of a JUMP-TABLE CANDIDATE (prefer a sized [[jump_table]])" : "") +
           "\"\n\n";
}

class MissProposal : public ::testing::Test {
protected:
    void SetUp() override {
        coverage_reset();
        // A reset leaves the identity alone, so it has to be set on its own.
        coverage_set_identity("ZETHPORT", "AZEE", kSha1);
    }
    // Null strings clear the identity, which the reset would keep, and a null fault lets writes
    // through again even when a test ended early.
    void TearDown() override {
        coverage_reset();
        coverage_set_identity(nullptr, nullptr, nullptr);
        halvane::platform::set_durable_write_fault_for_tests(nullptr);
    }
    static void miss(std::uint32_t pc, bool thumb, int times = 1) {
        for (int i = 0; i < times; ++i)
            coverage_record_miss(pc, thumb);
    }
    TempDir dir;
    // Must stay below dir: members are initialized in declaration order, and this one calls
    // dir.file.
    const std::string path = dir.file("misses.toml.frag");
};

const std::string kIdentity =
    std::string("#\n# game:  ZETHPORT\n# code:  AZEE\n# sha1:  ") + kSha1 + "\n\n";

// Three thumb misses 0x40 apart make one candidate run. The banner gives the run's length and its
// first and last PC, and each entry carries the remark. The middle PC is missed twice, which
// raises its own bridged count to 2 but leaves the run at 3.
TEST_F(MissProposal, JumpTableCandidateGolden) {
    miss(0x08001000, true);
    miss(0x08001040, true, 2);
    miss(0x08001080, true);
    write_miss_proposal(path.c_str());
    const std::string expect =
        kHeader + kIdentity +
        "# \xE2\x94\x80\xE2\x94\x80 JUMP-TABLE CANDIDATE: 3 consecutive thumb misses in "
        "[0x08001000, 0x08001080] \xE2\x94\x80\xE2\x94\x80\n"
        "# Likely the case targets of a computed-jump switch the finder\n"
        "# could not size. PREFER one sized [[jump_table]] over the 3\n"
        "# [[extra_func]] below: find the abs32 table base (the\n"
        "# `ldr rT,[pc,#..]; add rT,index<<2; ldr/mov pc` dispatcher) and\n"
        "# add `[[jump_table]] addr=<base> stride=4 count=<CMP bound> format=\"abs32\" "
        "entries_mode=\"auto\"`.\n" +
        entry("0x08001000", "thumb", 1, true) + entry("0x08001040", "thumb", 2, true) +
        entry("0x08001080", "thumb", 1, true);
    EXPECT_EQ(text_of(path), expect);
}

// The cart PCs are 0x100 apart and differ in mode, so nothing joins them and no banner is written.
// Three misses of 0x08001000 are still one entry: a run counts distinct PCs, not bridges.
TEST_F(MissProposal, SeparateMissesBiosAndCart) {
    miss(0x00000200, false);
    miss(0x08001000, false, 3);
    miss(0x08001100, true);
    write_miss_proposal(path.c_str());
    EXPECT_EQ(text_of(path), kHeader + kIdentity + entry("0x00000200", "arm", 1, false) +
                                 entry("0x08001000", "arm", 3, false) +
                                 entry("0x08001100", "thumb", 1, false));
}

TEST_F(MissProposal, IdentityUnknownOrUnprintable) {
    miss(0x08001000, false);
    coverage_set_identity(nullptr, "", nullptr);
    write_miss_proposal(path.c_str());
    // The header and the literal after it are both plain pointers, so one has to become a
    // std::string before + can join them.
    EXPECT_EQ(text_of(path),
              std::string(kHeader) +
                  "#\n# game:  (unknown)\n# code:  (unknown)\n# sha1:  (unknown)\n\n" +
                  entry("0x08001000", "arm", 1, false));

    // A title cannot end the comment line and start TOML of its own.
    coverage_set_identity("BAD\ntitle = \"x\"", "A\xE9", kSha1);
    // The newline and the byte 0xE9 each turn into one question mark, while quotes, spaces and the
    // equals sign pass through unchanged.
    write_miss_proposal(path.c_str());
    const std::string text = text_of(path);
    EXPECT_NE(text.find("# game:  BAD?title = \"x\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# code:  A?\n"), std::string::npos) << text;
}

TEST_F(MissProposal, NothingToWriteTouchesNothing) {
    write_miss_proposal(path.c_str());
    EXPECT_FALSE(file_exists(path)) << "empty map";
    miss(0x08001000, false);
    // The map holds a miss by now, so it is the path alone that stops these two calls.
    write_miss_proposal(nullptr);
    write_miss_proposal("");
    EXPECT_FALSE(file_exists(path));
}

TEST_F(MissProposal, FailedReplaceKeepsTheOldProposal) {
    miss(0x08001000, false);
    write_miss_proposal(path.c_str());
    const auto before = read_file(path);
    miss(0x08002000, true);
    // A hook that returns false makes the durable write fail.
    halvane::platform::set_durable_write_fault_for_tests([](const std::string&) { return false; });
    testing::internal::CaptureStderr();
    write_miss_proposal(path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "self_heal: could not write " + path + " for the miss proposal\n");
    // The second miss was already in the map, so equal bytes mean the failed write never reached
    // the old file.
    EXPECT_EQ(read_file(path), before);
    EXPECT_TRUE(temporaries_of(path).empty());

    halvane::platform::set_durable_write_fault_for_tests(nullptr);
    // The failure did not use up the misses: the same map gives the full proposal on the next
    // call.
    write_miss_proposal(path.c_str());
    EXPECT_NE(text_of(path).find("addr = 0x08002000"), std::string::npos) << "rewritten whole";
}

TEST_F(MissProposal, UnwritableDirectoryReportsAndLeavesNothing) {
    miss(0x08001000, false);
    // The parent folder does not exist and the writer does not create it, so the failure shows up
    // as the message on stderr.
    const std::string bad = dir.file("no-such-dir/misses.frag");
    testing::internal::CaptureStderr();
    write_miss_proposal(bad.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "self_heal: could not write " + bad + " for the miss proposal\n");
}

// The switch is read at each miss: a first miss rewrites the file, so a crash
// later still leaves the proposal. The bridge then stops the process (no bus).
TEST(MissProposalSwitch, FirstMissRewritesTheNamedFile) {
    TempDir dir;
    const std::string path = dir.file("live.frag");
    halvane::runtime_reset_for_tests();
    // With empty tables no PC has a generated function, so each dispatch below is a miss.
    runtime_set_dispatch_tables_for_test(nullptr, 0, nullptr, 0);
    // The statement runs in a child process. Its environment and coverage map are lost when it
    // dies, but the file it wrote stays for this process to read.
    EXPECT_DEATH(
        {
            setenv("HALVANE_MISS_FRAG", path.c_str(), 1);
            runtime_dispatch(0x08000700);
        },
        "with no active bus");
    const std::string text = text_of(path);
    EXPECT_NE(text.find("addr = 0x08000700\nmode = \"arm\"\n"), std::string::npos) << text;

    // Another PC than before, so a write by this child would change the text compared below.
    EXPECT_DEATH(
        {
            setenv("HALVANE_MISS_FRAG", "", 1);
            runtime_dispatch(0x08000900);
        },
        "with no active bus");
    EXPECT_EQ(text_of(path), text) << "an empty switch writes nothing";
    unsetenv("HALVANE_MISS_FRAG");
    halvane::runtime_reset_for_tests();
}

} // namespace
