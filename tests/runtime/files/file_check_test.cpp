/*
 * Checks the verification step alone, without dialogs or remembered paths. verify_file reads a
 * file, compares its size and digests with the request, and reports a difference as a warning or
 * an error; verify_selected_file first rejects paths that are empty or not regular files. Both are
 * run over tables of rows with the exact texts they must produce, using the three bytes "abc",
 * whose digests are fixed constants rather than computed by the test.
 */
#include "runtime/files/file_check.hpp"

#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace halvane {
namespace {

// "abc": a well-known SHA-1 and CRC-32.
const std::vector<std::uint8_t> kAbc{'a', 'b', 'c'};
constexpr const char kAbcSha1[] = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr std::uint32_t kAbcCrc = 0x352441C2;
// Appended only when a mismatch is let through as a warning.
const std::string kProceed =
    "\n\nThis is not the recompiled-against image. Behavior is undefined; proceeding anyway.";

TEST(VerifyFile, DigestsSizesAndTexts) {
    test::TempDir dir;
    const std::string path = dir.file("abc.gba");
    test::write_file(path, kAbc);
    // Reported in lower case whatever the case of the expected digest, which is compared without
    // regard to case.
    const std::string got_sha = std::string("  SHA-1 got ") + kAbcSha1;

    // A size of 0, an empty SHA-1 and a CRC of 0 each mean that nothing is compared. Once either
    // digest differs, the text lists both, with an "expected" line only for those the request
    // names. The 39-character row guards against comparing just the length of the expected string.
    struct Row {
        const char* what;
        std::uint64_t size;
        std::string sha1;
        std::uint32_t crc;
        std::uint8_t strict;
        bool ok;
        std::string warning, error;
    } rows[] = {
        {"nothing expected", 0, "", 0, 0, true, "", ""},
        {"both match", 3, kAbcSha1, kAbcCrc, 0, true, "", ""},
        {"upper-case SHA-1", 0, "A9993E364706816ABA3E25717850C26C9CD0D89D", 0, 0, true, "", ""},
        {"SHA-1 differs, CRC 0 not compared", 0, "ABCDEF", 0, 0, true,
         "ROM hash mismatch:\n" + got_sha + "\n        expected ABCDEF\n  CRC32 got 352441C2" +
             kProceed,
         ""},
        {"CRC differs, no SHA-1 expected", 0, "", 0x1234ABCD, 0, true,
         "ROM hash mismatch:\n" + got_sha + "\n  CRC32 got 352441C2\n        expected 1234ABCD" +
             kProceed,
         ""},
        {"SHA-1 prefix is no match", 0, std::string(kAbcSha1).substr(0, 39), 0, 0, true,
         "ROM hash mismatch:\n" + got_sha + "\n        expected " +
             std::string(kAbcSha1).substr(0, 39) + "\n  CRC32 got 352441C2" + kProceed,
         ""},
        {"strict: mismatch refuses without the closing paragraph", 3,
         "0000000000000000000000000000000000000000", kAbcCrc, 1, false, "",
         "ROM hash mismatch:\n" + got_sha +
             "\n        expected 0000000000000000000000000000000000000000\n  CRC32 got "
             "352441C2\n        expected 352441C2"},
        {"strict: match accepted", 0, kAbcSha1, 0, 1, true, "", ""},
        {"size differs", 4, kAbcSha1, 0, 0, false, "",
         "ROM size mismatch: got 3 bytes, expected 4 bytes."},
    };
    for (const Row& row : rows) {
        FileCheckRequest q;
        q.label = "ROM";
        q.expected_size = row.size;
        q.expected_sha1 = row.sha1;
        q.expected_crc32 = row.crc;
        q.mismatch_is_error = row.strict;
        FileCheckResult r = verify_file(q, path);
        EXPECT_EQ(r.ok, row.ok ? 1 : 0) << row.what << " (error: " << r.error << ")";
        // Comparing both texts in every row also proves that an accepted file leaves the error
        // empty and a refused one leaves the warning empty.
        EXPECT_EQ(r.warning, row.warning) << row.what;
        EXPECT_EQ(r.error, row.error) << row.what;
        EXPECT_EQ(r.path, path) << row.what;
        // The size-mismatch row is left out, so nothing is claimed here about digests or bytes
        // after a refusal by size.
        if (row.ok || row.strict) {
            EXPECT_EQ(r.sha1, kAbcSha1) << row.what;
            EXPECT_EQ(r.crc32, kAbcCrc) << row.what;
            EXPECT_EQ(r.bytes, kAbc) << row.what;
        }
    }
}

TEST(VerifyFile, EmptyFileIsAReadFailure) {
    test::TempDir dir;
    test::write_file(dir.file("empty"), {});
    FileCheckRequest q;
    q.label = "GBA BIOS";
    // With 0 the size is not compared, yet the empty file still fails. With 16384 the read failure
    // must be reported ahead of a size mismatch.
    for (std::uint64_t size : {0ull, 16384ull}) {
        q.expected_size = size;
        FileCheckResult r = verify_file(q, dir.file("empty"));
        EXPECT_FALSE(r.ok) << "expected size " << size;
        EXPECT_EQ(r.error, "read failed: " + dir.file("empty")) << "expected size " << size;
        // An empty digest shows that no SHA-1 of zero bytes was reported.
        EXPECT_EQ(r.sha1, "") << "expected size " << size;
    }
}

TEST(VerifySelectedFile, PathChecksBeforeReading) {
    test::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    test::write_file(dir.file("abc"), kAbc);
    FileCheckRequest q;
    q.label = "Asset";
    // A folder and a missing file share one message that starts with the label. The result keeps
    // the path even when it is refused.
    struct Row {
        std::string path;
        bool ok;
        std::string result_path, error;
    } rows[] = {
        {"", false, "", "Asset: no file selected."},
        {dir.file("folder"), false, dir.file("folder"),
         "Asset: file is missing or is not a regular file."},
        {dir.file("none"), false, dir.file("none"),
         "Asset: file is missing or is not a regular file."},
        {dir.file("abc"), true, dir.file("abc"), ""},
    };
    for (const Row& row : rows) {
        FileCheckResult r = verify_selected_file(row.path, q);
        EXPECT_EQ(r.ok, row.ok ? 1 : 0) << "path '" << row.path << "'";
        EXPECT_EQ(r.path, row.result_path) << "path '" << row.path << "'";
        EXPECT_EQ(r.error, row.error) << "path '" << row.path << "'";
    }
}

} // namespace
} // namespace halvane
