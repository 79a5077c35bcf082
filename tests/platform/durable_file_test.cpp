/*
 * Checks that a durable write is all or nothing: the target ends up with the complete new bytes or
 * keeps its old state, and no temporary stays behind. The one-shot functions take the bytes in one
 * call, while DurableFileWriter takes open, then append as often as needed, then commit. A fault
 * hook, which is shared state and must be removed after use, stops a write just short of replacing
 * the target.
 */
#include "platform/durable_file.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using halvane::platform::set_durable_write_fault_for_tests;
using halvane::platform::write_file_durable;
using halvane::test::file_exists;
using halvane::test::read_file;
using halvane::test::TempDir;
using halvane::test::temporaries_of;

namespace {

// Only removes the hook, which the test installs itself. Declared before that, it also covers an
// early return from the test.
struct FaultGuard {
    ~FaultGuard() { set_durable_write_fault_for_tests(nullptr); }
};

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace

TEST(DurableWrite, CreatesAndReplacesWithoutLeavingTemp) {
    TempDir dir;
    std::string target = dir.file("save.sav");
    std::string err;
    ASSERT_TRUE(write_file_durable(target, "first", 5, &err)) << err;
    EXPECT_EQ(read_file(target), bytes("first"));
    ASSERT_TRUE(write_file_durable(target, "second!", 7, &err)) << err;
    EXPECT_EQ(read_file(target), bytes("second!"));
    EXPECT_TRUE(temporaries_of(target).empty());
}

TEST(DurableWrite, FailureBeforeRenameKeepsOldFileIntact) {
    TempDir dir;
    std::string target = dir.file("save.sav");
    // 4096 patterned bytes against 100 new ones: a target that was truncated or partly overwritten
    // could not compare equal.
    std::vector<std::uint8_t> old_bytes;
    for (int i = 0; i < 4096; ++i)
        old_bytes.push_back(static_cast<std::uint8_t>(i * 31 + 7));
    halvane::test::write_file(target, old_bytes);

    FaultGuard guard;
    // Static because the hook is a lambda without captures, which can still reach a static
    // variable.
    static std::string seen_tmp;
    set_durable_write_fault_for_tests([](const std::string& tmp) {
        seen_tmp = tmp;
        // False makes the write fail at this point.
        return false;
    });
    std::string err;
    std::vector<std::uint8_t> fresh(100, 0xAB);
    EXPECT_FALSE(write_file_durable(target, fresh.data(), fresh.size(), &err));
    EXPECT_NE(err.find("injected failure"), std::string::npos) << err;
    // The temporary sits beside the target and is named after it, the process id and a further
    // part, so its origin can be told from the name.
    EXPECT_EQ(seen_tmp.rfind(target + "." + std::to_string(::getpid()) + ".", 0), 0u) << seen_tmp;
    EXPECT_TRUE(seen_tmp.ends_with(".tmp")) << seen_tmp;
    EXPECT_EQ(read_file(target), old_bytes) << "old file changed by a failed write";
    EXPECT_TRUE(temporaries_of(target).empty()) << "temporary file left behind";
}

TEST(DurableWrite, MissingDirectoryFailsWithReason) {
    TempDir dir;
    std::string target = dir.file("no/such/dir/file.bin");
    std::string err;
    EXPECT_FALSE(write_file_durable(target, "x", 1, &err));
    // The writer does not make missing parent directories; the failure comes when the temporary is
    // to be created.
    EXPECT_NE(err.find("cannot create"), std::string::npos) << err;
    EXPECT_FALSE(file_exists(target));
}

TEST(DurableWrite, CustomTemporaryName) {
    TempDir dir;
    std::string target = dir.file("state.toml");
    std::string tmp = dir.file("state.toml.1234.tmp");
    std::string err;
    ASSERT_TRUE(halvane::platform::write_file_durable_via(target, tmp, "abc", 3, &err)) << err;
    EXPECT_EQ(read_file(target), bytes("abc"));
    EXPECT_FALSE(file_exists(tmp));
}

TEST(DurableWrite, PiecesCommitTogetherAndAnUncommittedWriterLeavesNothing) {
    TempDir dir;
    std::string target = dir.file("ring.bin");
    std::string err;
    {
        halvane::platform::DurableFileWriter out(target);
        ASSERT_TRUE(out.open(&err)) << err;
        ASSERT_TRUE(out.append("ab", 2, &err)) << err;
        ASSERT_TRUE(out.append("cde", 3, &err)) << err;
        // Appended pieces gather in the temporary; only commit gives them the target's name.
        EXPECT_FALSE(file_exists(target)) << "target visible before commit";
        ASSERT_TRUE(out.commit(&err)) << err;
    }
    EXPECT_EQ(read_file(target), bytes("abcde"));
    {
        // Leaves the scope without a commit, so the destructor has to discard the temporary and
        // leave "abcde" alone.
        halvane::platform::DurableFileWriter out(target);
        ASSERT_TRUE(out.open(&err)) << err;
        ASSERT_TRUE(out.append("zzz", 3, &err)) << err;
    }
    EXPECT_EQ(read_file(target), bytes("abcde")) << "abandoned writer changed the target";
    EXPECT_TRUE(temporaries_of(target).empty()) << "abandoned writer left its temporary file";
}
