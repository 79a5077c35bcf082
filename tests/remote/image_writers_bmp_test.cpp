// The BMP writer read back by a strict parser, and the failures both frame
// writers share: unwritable paths, a failed write, sizes the formats cannot hold.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image_files.hpp"
#include "platform/durable_file.hpp"
#include "remote/image_writers.hpp"
#include "support/temp_dir.hpp"

namespace {

using halvane::test::image_pattern;
using halvane::test::TempDir;

// Returns an empty vector when the write fails, so a caller's size check fails before any byte is
// indexed.
std::vector<std::uint8_t> bmp_bytes(const std::vector<std::uint8_t>& rgb, std::uint32_t w,
                                    std::uint32_t h) {
    TempDir dir;
    const std::string path = dir.file("f.bmp");
    if (!halvane::write_bmp(path, rgb.data(), w, h))
        return {};
    return halvane::test::read_file(path);
}

TEST(WriteBmp, FullFrameLayout) {
    const auto rgb = image_pattern(240, 160);
    const auto file = bmp_bytes(rgb, 240, 160);
    // 54 header bytes plus 160 rows of 240 * 3 = 720 bytes; 720 is a multiple of four, so no row
    // is padded. An ASSERT, because the lines below index the file.
    ASSERT_EQ(file.size(), 115254u);
    EXPECT_EQ(halvane::test::le_field(file, 2, 4), 115254u) << "file size";
    EXPECT_EQ(halvane::test::le_field(file, 18, 4), 240u) << "width";
    EXPECT_EQ(halvane::test::le_field(file, 22, 4), 160u) << "height";
    EXPECT_EQ(halvane::test::le_field(file, 34, 4), 115200u) << "image size";
    // The first row in the file is the frame's bottom row, as blue, green, red.
    const std::size_t bottom = 159 * 720;
    for (std::size_t x = 0; x < 240; ++x) {
        const std::size_t at = 54 + x * 3;
        ASSERT_EQ(file[at], rgb[bottom + x * 3 + 2]) << "blue of pixel " << x;
        ASSERT_EQ(file[at + 1], rgb[bottom + x * 3 + 1]) << "green of pixel " << x;
        ASSERT_EQ(file[at + 2], rgb[bottom + x * 3]) << "red of pixel " << x;
    }
    EXPECT_TRUE(halvane::test::same_image(halvane::test::decode_bmp(file), rgb, 240, 160));
}

TEST(WriteBmp, RowsPadToFourBytesAndReadBack) {
    struct Case {
        std::uint32_t w, h;
        std::size_t stride;
    };
    // Rows round up to a multiple of four: 241 * 3 = 723 becomes 724, 2 * 3 = 6 becomes 8, 3 * 3 =
    // 9 becomes 12, and 4 * 3 = 12 stays.
    const Case cases[] = {
        {241, 3, 724}, {1, 1, 4}, {2, 5, 8}, {3, 2, 12}, {4, 4, 12}, {0, 0, 0}, {896, 864, 2688},
    };
    for (const Case& c : cases) {
        const auto rgb = image_pattern(c.w, c.h);
        const auto file = bmp_bytes(rgb, c.w, c.h);
        // For 0x0 the expected size is the bare 54-byte header, which a failed write cannot
        // imitate since bmp_bytes then returns nothing.
        ASSERT_EQ(file.size(), 54 + c.stride * c.h) << c.w << "x" << c.h;
        EXPECT_TRUE(halvane::test::same_image(halvane::test::decode_bmp(file), rgb, c.w, c.h));
    }
}

TEST(WritePng, OddRowWidthGetsNoPadding) {
    TempDir dir;
    const auto rgb = image_pattern(241, 3);
    const std::string path = dir.file("f.png");
    ASSERT_TRUE(halvane::write_png(path, rgb.data(), 241, 3));
    const auto file = halvane::test::read_file(path);
    // Raw rows are a filter byte plus 723 pixel bytes; one stored block holds them.
    std::vector<std::uint8_t> raw(724 * 3 + 1);
    // uncompress takes the buffer's capacity in raw_len and leaves the inflated length there. The
    // spare byte in raw lets a stream one byte too long show up as 2,173 instead of 2,172.
    uLongf raw_len = static_cast<uLongf>(raw.size());
    ASSERT_GT(file.size(), 41u);
    // The zlib stream starts at 41, after the 8-byte signature, the 25-byte IHDR chunk and the
    // IDAT length and type. Behind it come the 4-byte IDAT CRC and the 12-byte IEND chunk, which
    // are subtracted.
    ASSERT_EQ(
        uncompress(raw.data(), &raw_len, &file[41], static_cast<uLong>(file.size() - 41 - 12 - 4)),
        Z_OK);
    EXPECT_EQ(raw_len, 724u * 3u);
    EXPECT_TRUE(halvane::test::same_image(halvane::test::decode_png(path), rgb, 241, 3));
}

using Writer = bool (*)(const std::string&, const std::uint8_t*, std::uint32_t, std::uint32_t);
struct NamedWriter {
    const char* name;
    Writer write;
};
const NamedWriter kWriters[] = {{"png", halvane::write_png}, {"bmp", halvane::write_bmp}};

TEST(FrameWriters, UnwritablePathsAnswerFalse) {
    TempDir dir;
    const auto rgb = image_pattern(4, 4);
    // A regular file where plain/f needs a directory. The three paths tried are then a missing
    // parent, a parent that is not a directory, and a target that is itself a directory.
    halvane::test::write_file(dir.file("plain"), {0});
    for (const NamedWriter& w : kWriters) {
        for (const std::string& path : {dir.file("missing/f"), dir.file("plain/f"), dir.path()}) {
            EXPECT_FALSE(w.write(path, rgb.data(), 4, 4)) << w.name << " to \"" << path << "\"";
        }
        EXPECT_FALSE(halvane::test::file_exists(dir.file("missing/f"))) << w.name;
    }
}

TEST(FrameWriters, FailedWriteKeepsTheOldFile) {
    TempDir dir;
    const auto rgb = image_pattern(4, 4);
    for (const NamedWriter& w : kWriters) {
        const std::string path = dir.file(std::string("keep.") + w.name);
        halvane::test::write_file(path, {1, 2, 3});
        halvane::platform::set_durable_write_fault_for_tests(
            [](const std::string&) { return false; });
        const bool ok = w.write(path, rgb.data(), 4, 4);
        // Cleared before the checks, so the fault covers just this one write and does not leak
        // into the next writer or test.
        halvane::platform::set_durable_write_fault_for_tests(nullptr);
        EXPECT_FALSE(ok) << w.name;
        EXPECT_EQ(halvane::test::read_file(path), (std::vector<std::uint8_t>{1, 2, 3})) << w.name;
    }
}

// Sizes are refused before a pixel is read, so a small buffer stands in for
// frames far larger than it.
TEST(FrameWriters, SizesTheFormatCannotHoldWriteNothing) {
    TempDir dir;
    const auto rgb = image_pattern(4, 4);
    struct Case {
        const char* what;
        const std::uint8_t* pixels;
        std::uint32_t w, h;
        bool png, bmp; // expected results
    };
    // At three bytes a pixel, 0x7FFFFFFF x 1 needs 6,442,450,941 bytes and 40000 x 40000 needs
    // 4,800,000,000, both past 4,294,967,295. A null pointer is refused for 4x4 but accepted for
    // 0x7, where there is nothing to read and a file is still written.
    const Case cases[] = {
        {"width past 2^31 - 1", rgb.data(), 0x80000000u, 1, false, false},
        {"height past 2^31 - 1", rgb.data(), 1, 0x80000000u, false, false},
        {"largest sizes", rgb.data(), 0xFFFFFFFFu, 0xFFFFFFFFu, false, false},
        {"widest row, PNG chunk and BMP file too long", rgb.data(), 0x7FFFFFFFu, 1, false, false},
        {"BMP file past 4 GiB, PNG IDAT past 2^31 - 1", rgb.data(), 40000, 40000, false, false},
        {"no pixels given", nullptr, 4, 4, false, false},
        {"no pixels needed", nullptr, 0, 7, true, true},
    };
    for (const Case& c : cases) {
        for (const NamedWriter& w : kWriters) {
            const std::string path = dir.file(std::string("f.") + w.name);
            const bool want = w.write == halvane::write_png ? c.png : c.bmp;
            EXPECT_EQ(w.write(path, c.pixels, c.w, c.h), want)
                << w.name << ", " << c.what << " (" << c.w << "x" << c.h << ")";
            EXPECT_EQ(halvane::test::file_exists(path), want) << w.name << ", " << c.what;
            // The cases share one path per writer, so a file left here would make the next refused
            // size look as if it had written something.
            std::remove(path.c_str());
        }
    }
}

} // namespace
