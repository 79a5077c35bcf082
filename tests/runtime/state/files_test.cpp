// Savestate files: durable replace with its failures, the checked load, and
// the one-call load into the live run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fault_child.hpp"
#include "platform/durable_file.hpp"
#include "runtime/runtime_abi.h"
#include "state_machine.hpp"
#include "support/temp_dir.hpp"

namespace {

using halvane::test::read_file;
using halvane::test::StateMachine;
using halvane::test::TempDir;
using halvane::test::write_file;

// Folds success and failure into one string, so a single EXPECT_EQ checks both the outcome and the
// exact message.
std::string load_error(StateMachine& m, const std::string& path) {
    std::string error;
    return halvane::snapshot_load_file(path, m.sources(), &error) ? "(loaded)" : error;
}

// Compares the file byte for byte with an in-memory snapshot of the same machine, then loads it
// back. The staging file is the target path plus ".tmp", and it must be gone once the save
// returns.
TEST(SnapshotFiles, SaveThenLoadRestoresTheMachine) {
    TempDir dir;
    StateMachine m;
    m.disturb(21);
    const auto expected = m.write();
    std::string error;
    ASSERT_TRUE(halvane::snapshot_save_file(dir.file("a.state1"), m.sources(), &error)) << error;
    EXPECT_FALSE(halvane::test::file_exists(dir.file("a.state1.tmp")));
    EXPECT_EQ(read_file(dir.file("a.state1")), expected);
    // Moves the machine away from the saved state; without this the last comparison would pass
    // even if the load did nothing.
    m.disturb(22);
    EXPECT_EQ(load_error(m, dir.file("a.state1")), "(loaded)");
    EXPECT_EQ(m.write(), expected);
}

// Each row stops the load at a different check: opening the file, its size at both ends, then its
// header. One digest taken before the loop and compared after it covers all five refusals.
TEST(SnapshotFiles, LoadRefusals) {
    TempDir dir;
    StateMachine m;
    write_file(dir.file("empty"), {});
    std::filesystem::create_directory(dir.file("sub"));
    { std::ofstream big(dir.file("big"), std::ios::binary); }
    // One byte over the limit is the smallest size that must be refused. Growing the file by
    // resizing saves the test from writing that much data.
    std::filesystem::resize_file(dir.file("big"), halvane::kSnapshotMaxFileBytes + 1);
    // The magic alone, with no version bytes after it; the expected message therefore reports the
    // file as v0.
    write_file(dir.file("junk"), {'G', 'B', 'A', 'S'});
    const std::string before = m.digest();
    struct Case {
        std::string path, message;
    } cases[] = {
        {dir.file("missing"), "snapshot: cannot open for read: " + dir.file("missing")},
        {dir.file("sub"), "snapshot: cannot open for read: " + dir.file("sub")},
        {dir.file("empty"), "snapshot: empty/unreadable: " + dir.file("empty")},
        {dir.file("big"), "snapshot: file too large: " + dir.file("big")},
        {dir.file("junk"), "snapshot: version mismatch (file v0, runtime v2)"},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(load_error(m, tc.path), tc.message) << tc.path;
    EXPECT_EQ(m.digest(), before);
}

TEST(SnapshotFiles, FailedReplaceKeepsTheTargetAndLeavesNoStagingFile) {
    TempDir dir;
    // Static storage lets the fault hook below use the path without capturing it.
    static std::string target;
    target = dir.file("x.state2");
    const std::uint8_t bytes[] = {9, 9};
    std::string error;
    // A directory that takes the slot's place after the staging file is written.
    halvane::platform::set_durable_write_fault_for_tests([](const std::string&) {
        // The hook runs between writing the staging file and the rename. Returning true lets the
        // write go on, so the failure comes from the rename itself, which cannot put a file over a
        // directory. The file inside shows afterwards that the directory was left alone.
        std::filesystem::create_directory(target);
        write_file(target + "/keep", {1, 2, 3});
        return true;
    });
    EXPECT_FALSE(halvane::snapshot_write_file_atomic(target, bytes, sizeof bytes, &error));
    // The hook stays installed until it is cleared, and the writes further down must run without
    // it.
    halvane::platform::set_durable_write_fault_for_tests(nullptr);
    EXPECT_EQ(error, "snapshot: replace failed: " + target);
    EXPECT_FALSE(halvane::test::file_exists(target + ".tmp"));
    EXPECT_EQ(read_file(target + "/keep"), (std::vector<std::uint8_t>{1, 2, 3}));
    // Found there at the start, it is never replaced.
    EXPECT_FALSE(halvane::snapshot_write_file_atomic(target, bytes, sizeof bytes, &error));
    EXPECT_EQ(read_file(target + "/keep"), (std::vector<std::uint8_t>{1, 2, 3}));

    // With no parent directory even the staging file cannot be created, so the message names the
    // ".tmp" path and not the target.
    EXPECT_FALSE(halvane::snapshot_write_file_atomic(dir.file("no/such/x"), bytes, 2, &error));
    EXPECT_EQ(error, "snapshot: cannot open for write: " + dir.file("no/such/x") + ".tmp");
}

// Here the hook returns false, which the writer reports as a failed flush. That happens before the
// rename, so the old three bytes must survive and the staging file must be removed.
TEST(SnapshotFiles, FailureAtTheFlushKeepsTheOldFile) {
    TempDir dir;
    const std::string target = dir.file("x.state3");
    write_file(target, {5, 5, 5});
    halvane::platform::set_durable_write_fault_for_tests([](const std::string&) { return false; });
    const std::uint8_t bytes[] = {1};
    std::string error;
    const bool ok = halvane::snapshot_write_file_atomic(target, bytes, 1, &error);
    halvane::platform::set_durable_write_fault_for_tests(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "snapshot: flush failed: " + target + ".tmp");
    EXPECT_EQ(read_file(target), (std::vector<std::uint8_t>{5, 5, 5}));
    EXPECT_FALSE(halvane::test::file_exists(target + ".tmp"));
}

// The size limit lets the write start and then fail partway, which the fault hook cannot do. It is
// set in a forked child because it would otherwise bind the whole test process; the child works on
// its own copy of the machine and reports through its exit status.
TEST(SnapshotFiles, FailureMidWriteKeepsTheOldFile) {
    TempDir dir;
    const std::string target = dir.file("x.state4");
    write_file(target, {5, 5, 5});
    StateMachine m;
    const std::string expected = "snapshot: write failed: " + target + ".tmp";
    const int status = halvane::test::run_with_file_size_limit(4096, [&] {
        std::string error;
        if (halvane::snapshot_save_file(target, m.sources(), &error))
            return 1;
        return error == expected ? 0 : 2;
    });
    // A status of -1 means that the child could not be started or did not exit normally.
    EXPECT_EQ(status, 0) << "1: the save succeeded, 2: another message";
    EXPECT_EQ(read_file(target), (std::vector<std::uint8_t>{5, 5, 5}));
}

TEST(SnapshotFiles, FlushFileByPath) {
    TempDir dir;
    write_file(dir.file("f"), {1});
    EXPECT_TRUE(halvane::flush_file_by_path(dir.file("f")));
    EXPECT_FALSE(halvane::flush_file_by_path(dir.file("missing")));
}

TEST(LoadStateIntoCore, SuccessResetsTheRunAndRaisesTheGeneration) {
    TempDir dir;
    StateMachine m;
    m.disturb(30);
    const std::string path = dir.file("s.state");
    std::string error;
    ASSERT_TRUE(halvane::snapshot_save_file(path, m.sources(), &error)) << error;

    // load_state_into_core takes only a path, so it finds the machine through this shared
    // template. The old contents are kept and put back at the end, because the pointers set here
    // die with the local machine.
    halvane::SnapshotSources& tpl = halvane::snapshot_sources_template();
    const halvane::SnapshotSources saved_tpl = tpl;
    tpl = m.sources();
    tpl.mod_states = nullptr;
    m.disturb(31);
    m.ppu->frame_count = 500;
    // A nonzero clock tells the two outcomes apart: the failed load must leave 1234, the
    // successful one must set 0.
    g_runtime_clk = 1234;
    const std::uint64_t epoch = g_runtime_state_epoch;

    EXPECT_FALSE(halvane::load_state_into_core(dir.file("missing"), &error));
    EXPECT_EQ(g_runtime_state_epoch, epoch) << "a failed load is not a generation";
    EXPECT_EQ(g_runtime_clk, 1234u);

    ASSERT_TRUE(halvane::load_state_into_core(path, &error)) << error;
    EXPECT_EQ(g_runtime_state_epoch, epoch + 1);
    EXPECT_EQ(g_runtime_clk, 0u);
    EXPECT_EQ(m.presented, m.ppu->frame_count) << "only the next VBlank counts as new";
    // Seed 30 gives R0 = 0x1E1E1E1E, while the later disturb(31) had left 0x1F1F1F1F, so this
    // value can only come from the file.
    EXPECT_EQ(g_cpu.R[0], 30u * 0x01010101u);
    tpl = saved_tpl;
}

} // namespace
