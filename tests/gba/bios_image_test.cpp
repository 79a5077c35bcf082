// Loading the BIOS dump: every refusal with its message, and the bounded reads.
#include "gba/bios_image.hpp"
#include "gba/digest/sha1.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using halvane::test::TempDir;
using halvane::test::write_file;

namespace {

// The i >> 8 term keeps the 256-byte pages distinct, since i * 13 alone repeats every 256 bytes:
// byte 0 is 0x5A and byte 0x100 is 0x5B. The refusal tests also need byte 0 to be non-zero,
// because they take a zero read there as proof that no image is exposed.
std::vector<std::uint8_t> bios_bytes(std::size_t n = gba::BiosImage::kSize) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8) + 0x5A);
    return b;
}

std::string digest_of(const std::vector<std::uint8_t>& b) {
    return gba::sha1_hex(gba::sha1_compute(b.data(), b.size()));
}

// The lambda takes unsigned char because std::toupper is undefined for negative values other than
// EOF.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

class BiosImageLoad : public ::testing::Test {
protected:
    // This has to stay declared before good: members are initialized in declaration order, and
    // good asks dir for its path.
    TempDir dir;
    std::string good = dir.file("bios.bin");
    std::vector<std::uint8_t> bytes = bios_bytes();
    void SetUp() override { write_file(good, bytes); }
};

TEST_F(BiosImageLoad, RefusesWithExactMessage) {
    write_file(dir.file("short.bin"), bios_bytes(16383));
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    // A plain blocking open of a FIFO for reading waits for a writer, so a loader that opened it
    // that way would hang here instead of refusing.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    {
        int fd = ::open(dir.file("sparse.bin").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // The size is 2^32 + 16384, whose low 32 bits are exactly 16384, so a size narrowed to 32
        // bits would pass the check. The off_t(1) keeps the shift from being done in int.
        ASSERT_EQ(::ftruncate(fd, (off_t(1) << 32) + 16384), 0);
        ::close(fd);
    }
    std::string wrong(40, '0');

    // The last case expects a case-sensitive digest comparison, and it can only mismatch if the
    // digest contains at least one letter.
    struct Case {
        std::string path, expected, message;
    } cases[] = {
        {dir.file("short.bin"), "", "BIOS size mismatch: expected 16384 bytes, got 16383"},
        {dir.file("missing.bin"), "", "open failed: " + dir.file("missing.bin")},
        {dir.file("folder"), "", "open failed: " + dir.file("folder")},
        {dir.file("fifo"), "", "open failed: " + dir.file("fifo")},
        {dir.file("sparse.bin"), "", "BIOS size mismatch: expected 16384 bytes, got 4294983680"},
        {good, wrong, "BIOS SHA-1 mismatch: got " + digest_of(bytes) + " expected " + wrong},
        {good, upper(digest_of(bytes)),
         "BIOS SHA-1 mismatch: got " + digest_of(bytes) + " expected " + upper(digest_of(bytes))},
    };
    for (const auto& c : cases) {
        auto bios = std::make_unique<gba::BiosImage>();
        std::string error;
        EXPECT_FALSE(bios->load(c.path, c.expected, &error)) << c.path;
        EXPECT_FALSE(bios->loaded) << c.path;
        EXPECT_EQ(error, c.message) << c.path;
        // Byte 0 of the good file is 0x5A, so a zero shows that a digest mismatch hides the data
        // even though the file could be read.
        EXPECT_EQ(bios->read8(0), 0) << c.path;
        // A null error pointer is allowed and still refuses.
        EXPECT_FALSE(bios->load(c.path, c.expected, nullptr)) << c.path;
    }
}

TEST_F(BiosImageLoad, LoadsWithEmptyOrExactDigest) {
    for (const std::string& expected : {std::string(), digest_of(bytes)}) {
        auto bios = std::make_unique<gba::BiosImage>();
        std::string error;
        EXPECT_TRUE(bios->load(good, expected, &error)) << "expected '" << expected << "'";
        EXPECT_TRUE(bios->loaded);
        EXPECT_EQ(error, "");
        // The digest is stored even when the caller gave none to compare with.
        EXPECT_EQ(bios->sha1_hex, digest_of(bytes));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), bios->data)) << "data differs";
    }
}

TEST_F(BiosImageLoad, MismatchKeepsComputedDigestAndAFailedReloadUnloads) {
    auto bios = std::make_unique<gba::BiosImage>();
    ASSERT_TRUE(bios->load(good, "", nullptr));
    EXPECT_FALSE(bios->load(good, std::string(40, 'f'), nullptr));
    EXPECT_FALSE(bios->loaded);
    EXPECT_EQ(bios->sha1_hex, digest_of(bytes));
    EXPECT_EQ(bios->read32(0), 0u) << "reads must stop once a reload failed";
    // Nothing is hashed when the open fails, so the digest left by the mismatch above has to be
    // cleared rather than kept.
    EXPECT_FALSE(bios->load(dir.file("missing.bin"), "", nullptr));
    EXPECT_EQ(bios->sha1_hex, "");
}

TEST_F(BiosImageLoad, ReadsAreBoundedAndLittleEndian) {
    auto bios = std::make_unique<gba::BiosImage>();
    struct Read {
        int width;
        std::uint32_t offset;
        std::uint32_t value;
    };
    // Goes from the highest byte down, so the byte at the given offset ends up lowest: le(1, 2)
    // takes 0x74, then 0x67, giving 0x7467.
    auto le = [&](std::uint32_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | bytes[at + i];
        return v;
    };
    // An access must fit in the image as a whole: a halfword at 0x3FFE is the last one, and at
    // 0x3FFF it gives 0, not a partial value. Offsets near 2^32 catch a wrapping bounds check, as
    // 0xFFFFFFFE + 4 becomes 2 in 32 bits. Offsets 1 and 3 are read unaligned, without rounding
    // down.
    const Read loaded_reads[] = {
        {8, 0, bytes[0]},
        {8, 0x3FFF, bytes[0x3FFF]},
        {8, 0x4000, 0},
        {16, 0x3FFE, le(0x3FFE, 2)},
        {16, 0x3FFF, 0},
        {16, 1, le(1, 2)},
        {32, 0x3FFC, le(0x3FFC, 4)},
        {32, 0x3FFD, 0},
        {32, 3, le(3, 4)},
        {16, 0xFFFFFFFF, 0},
        {32, 0xFFFFFFFE, 0},
        {8, 0xFFFFFFFF, 0},
    };
    auto read = [&](const Read& r) -> std::uint32_t {
        return r.width == 8    ? bios->read8(r.offset)
               : r.width == 16 ? bios->read16(r.offset)
                               : bios->read32(r.offset);
    };
    for (const auto& r : loaded_reads)
        EXPECT_EQ(read(r), 0u) << "read" << r.width << " before load at 0x" << std::hex << r.offset;
    ASSERT_TRUE(bios->load(good, "", nullptr));
    for (const auto& r : loaded_reads)
        EXPECT_EQ(read(r), r.value) << "read" << r.width << " at 0x" << std::hex << r.offset;
}

} // namespace
