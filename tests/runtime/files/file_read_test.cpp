#include "runtime/files/file_read.hpp"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/files/file_check.hpp"
#include "support/alloc_counter.hpp"
#include "support/temp_dir.hpp"

namespace halvane {
namespace {

constexpr std::size_t kSmallAllocation = 1u << 20;

void make_sparse(const std::string& path, std::uint64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
    ::close(fd);
}

struct Unreadable {
    const char* what;
    std::string path;
    std::string bytes_error;  // read_file_bytes
    std::string whole_error;  // read_whole_file
    std::string verify_error; // verify_file of a 16,384-byte request
};

class FileReadRefusals : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
        ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
        make_sparse(dir.file("huge"), 300ull << 20);
        make_sparse(dir.file("big-wrong-size"), 200ull << 20);
    }

    std::vector<Unreadable> cases() const {
        const std::string folder = dir.file("folder"), fifo = dir.file("fifo"),
                          huge = dir.file("huge"), big = dir.file("big-wrong-size"),
                          missing = dir.file("missing");
        return {
            {"directory", folder, "open failed: " + folder, "could not open " + folder,
             "open failed: " + folder},
            {"FIFO", fifo, "open failed: " + fifo, "could not open " + fifo,
             "open failed: " + fifo},
            {"missing", missing, "open failed: " + missing, "could not open " + missing,
             "open failed: " + missing},
            {"300 MiB", huge, huge + ": file too large (314572800 bytes)",
             huge + ": file too large (314572800 bytes)",
             huge + ": file too large (314572800 bytes)"},
            // Within the read limit, but not the size asked for: refused unread.
            {"200 MiB, 16 KiB asked", big, "", "",
             "BIOS size mismatch: got 209715200 bytes, "
             "expected 16384 bytes."},
        };
    }

    test::TempDir dir;
};

TEST_F(FileReadRefusals, RefusedAtOnceWithoutALargeAllocation) {
    FileCheckRequest request;
    request.label = "BIOS";
    request.expected_size = 16384;
    for (const Unreadable& c : cases()) {
        halvane::test::reset_largest_allocation();
        FileCheckResult r = verify_file(request, c.path);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.verify_error) << c.what;
        EXPECT_EQ(r.path, c.path) << c.what;
        EXPECT_TRUE(r.bytes.empty()) << c.what;
        EXPECT_LT(halvane::test::largest_allocation(), kSmallAllocation)
            << c.what << ": verify_file";

        if (c.bytes_error.empty())
            continue; // the plain readers read 200 MiB; that is allowed
        halvane::test::reset_largest_allocation();
        std::string error;
        EXPECT_TRUE(read_file_bytes(c.path, &error).empty()) << c.what;
        EXPECT_EQ(error, c.bytes_error) << c.what;
        std::vector<std::uint8_t> out{1, 2, 3};
        error.clear();
        EXPECT_FALSE(read_whole_file(c.path, out, &error)) << c.what;
        EXPECT_EQ(error, c.whole_error) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_LT(halvane::test::largest_allocation(), kSmallAllocation)
            << c.what << ": plain readers";
    }
}

TEST(FileRead, ContentsAndEmptyFile) {
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes{0, 1, 2, 0xFF, '\n', '\r', 0};
    test::write_file(dir.file("f"), bytes);
    test::write_file(dir.file("empty"), {});

    std::string error;
    EXPECT_EQ(read_file_bytes(dir.file("f"), &error), bytes);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(read_file_bytes(dir.file("empty"), &error).empty());
    EXPECT_EQ(error, "") << "an empty file is not a read error";

    std::vector<std::uint8_t> out;
    EXPECT_TRUE(read_whole_file(dir.file("f"), out, &error)) << error;
    EXPECT_EQ(out, bytes);
    EXPECT_TRUE(read_whole_file(dir.file("empty"), out, &error)) << error;
    EXPECT_TRUE(out.empty());
}

// Up to the limit is read in full, so the run driver can still name a ROM one
// byte over 64 MiB as an invalid size.
TEST(FileRead, ReadsUpToTheLimit) {
    test::TempDir dir;
    const std::uint64_t size = (64ull << 20) + 1;
    make_sparse(dir.file("rom"), size);
    std::vector<std::uint8_t> out;
    std::string error;
    ASSERT_TRUE(read_whole_file(dir.file("rom"), out, &error)) << error;
    EXPECT_EQ(out.size(), size);
}

} // namespace
} // namespace halvane
