// The PNG writer: exact layout of the stored zlib stream, a decode with libpng
// that gives back the pixels, failures, and the fixture tool.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "image_files.hpp"
#include "platform/durable_file.hpp"
#include "ppu_fixture_png.hpp"
#include "remote/image_writers.hpp"
#include "support/ppu_scene_host.hpp"
#include "support/temp_dir.hpp"

namespace {

using halvane::test::TempDir;
using Decoded = halvane::test::DecodedImage;

std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h) {
    return halvane::test::image_pattern(w, h);
}

Decoded decode(const std::string& path) {
    return halvane::test::decode_png(path);
}

// Reads four bytes, most significant first, as PNG stores its integers. The caller must make sure
// that at + 3 is inside b, since nothing is checked here. Widening before the shift keeps a top
// byte of 0x80 or more out of int's sign bit.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// A PNG chunk's CRC covers its type and data but not its length, so callers pass the offset of the
// type and 4 plus the data length.
std::uint32_t zlib_crc(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    return static_cast<std::uint32_t>(crc32(0L, &b[at], static_cast<uInt>(n)));
}

std::vector<std::uint8_t> png_bytes(const std::uint8_t* rgb, std::uint32_t w, std::uint32_t h) {
    TempDir dir;
    const std::string path = dir.file("f.png");
    if (!halvane::write_png(path, rgb, w, h))
        return {};
    return halvane::test::read_file(path);
}

TEST(WritePng, FullFrameLayout) {
    const auto rgb = pattern(240, 160);
    const auto file = png_bytes(rgb.data(), 240, 160);
    // The 8-byte signature, 25 for IHDR, 12 + 115,376 for IDAT and 12 for IEND. The IDAT data is a
    // 2-byte zlib header, two 5-byte block headers, 160 rows of 721 bytes and a 4-byte Adler-32.
    ASSERT_EQ(file.size(), 115433u);
    const std::vector<std::uint8_t> sig = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 8), sig);
    EXPECT_EQ(be32(file, 8), 13u) << "IHDR length";
    EXPECT_EQ(std::string(file.begin() + 12, file.begin() + 16), "IHDR");
    EXPECT_EQ(be32(file, 16), 240u);
    EXPECT_EQ(be32(file, 20), 160u);
    // Eight bits a sample, truecolour, then the standard compression and filter methods and no
    // interlacing.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 24, file.begin() + 29),
              (std::vector<std::uint8_t>{8, 2, 0, 0, 0}));
    EXPECT_EQ(be32(file, 29), zlib_crc(file, 12, 17)) << "CRC of IHDR";
    const std::size_t idat = 33;
    EXPECT_EQ(be32(file, idat), 115376u) << "IDAT length";
    EXPECT_EQ(std::string(file.begin() + idat + 4, file.begin() + idat + 8), "IDAT");
    const std::size_t z = idat + 8;
    EXPECT_EQ(file[z], 0x78);
    EXPECT_EQ(file[z + 1], 0x01);
    // First stored block: not final, 65,535 bytes.
    EXPECT_EQ(file[z + 2], 0);
    EXPECT_EQ(file[z + 3] | (file[z + 4] << 8), 65535);
    // A stored block gives its length and then the length's one's complement; for 65,535 that is
    // 0.
    EXPECT_EQ(file[z + 5] | (file[z + 6] << 8), 0);
    // Second: final, 49,825 bytes.
    const std::size_t b2 = z + 7 + 65535;
    EXPECT_EQ(file[b2], 1);
    // Blocks hold at most 65,535 bytes, so the 115,360 raw bytes split into 65,535 and 49,825.
    EXPECT_EQ(file[b2 + 1] | (file[b2 + 2] << 8), 49825);
    EXPECT_EQ(file[b2 + 3] | (file[b2 + 4] << 8), 0xFFFF ^ 49825);
    const std::size_t iend = file.size() - 12;
    EXPECT_EQ(be32(file, iend), 0u);
    EXPECT_EQ(std::string(file.begin() + iend + 4, file.begin() + iend + 8), "IEND");
    EXPECT_EQ(be32(file, iend + 8), 0xAE426082u) << "CRC of IEND";
    EXPECT_EQ(be32(file, iend - 4), zlib_crc(file, idat + 4, 4 + 115376)) << "CRC of IDAT";
    // The zlib stream inflates to the filtered rows.
    std::vector<std::uint8_t> raw(721 * 160 + 1);
    uLongf raw_len = static_cast<uLongf>(raw.size());
    // uncompress also verifies the Adler-32 at the end of the stream, so Z_OK covers the checksum
    // too.
    ASSERT_EQ(uncompress(raw.data(), &raw_len, &file[z], 115376), Z_OK);
    ASSERT_EQ(raw_len, 721u * 160u);
    for (std::uint32_t y = 0; y < 160; ++y) {
        // Filter type 0 stores the row unchanged, so the 720 bytes after it must equal the source
        // row.
        ASSERT_EQ(raw[y * 721], 0) << "filter byte of row " << y;
        ASSERT_TRUE(std::equal(rgb.begin() + y * 720, rgb.begin() + (y + 1) * 720,
                               raw.begin() + y * 721 + 1))
            << "row " << y;
    }
}

TEST(WritePng, EmptyImageIsOneEmptyFinalBlock) {
    const auto file = png_bytes(nullptr, 0, 0);
    const std::size_t z = 33 + 8;
    // The checks below reach as far as z + 10, the last byte of the Adler-32.
    ASSERT_GE(file.size(), z + 11);
    ASSERT_EQ(be32(file, 33), 2u + 5u + 4u);
    EXPECT_EQ(file[z + 2], 1);
    EXPECT_EQ(file[z + 3] | (file[z + 4] << 8), 0);
    EXPECT_EQ(file[z + 5] | (file[z + 6] << 8), 0xFFFF);
    EXPECT_EQ(be32(file, z + 7), 1u) << "Adler-32 of nothing";
}

TEST(WritePng, DecoderGivesThePixelsBack) {
    TempDir dir;
    struct Size {
        std::uint32_t w, h;
    };
    // With filter bytes, 896x864 makes 2,689 * 864 = 2,323,296 raw bytes, which takes 36 stored
    // blocks; 1x1 makes only 4 bytes. The sizes share one path, so a later write also has to
    // replace an existing file.
    for (Size s : {Size{240, 160}, Size{241, 3}, Size{1, 1}, Size{896, 864}}) {
        const auto rgb = pattern(s.w, s.h);
        const std::string path = dir.file("f.png");
        ASSERT_TRUE(halvane::write_png(path, rgb.data(), s.w, s.h)) << s.w << "x" << s.h;
        EXPECT_TRUE(halvane::test::same_image(decode(path), rgb, s.w, s.h));
    }
}

TEST(WritePng, FailuresAnswerFalseAndKeepTheOldFile) {
    TempDir dir;
    const auto rgb = pattern(4, 4);
    EXPECT_FALSE(halvane::write_png(dir.file("missing/dir/f.png"), rgb.data(), 4, 4));
    EXPECT_FALSE(halvane::test::file_exists(dir.file("missing/dir/f.png")));

    const std::string path = dir.file("keep.png");
    halvane::test::write_file(path, {1, 2, 3});
    halvane::platform::set_durable_write_fault_for_tests([](const std::string&) { return false; });
    const bool ok = halvane::write_png(path, rgb.data(), 4, 4);
    halvane::platform::set_durable_write_fault_for_tests(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(halvane::test::read_file(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(FixturePng, AllWritesEveryScene) {
    TempDir dir;
    // argv needs writable char pointers, so the arguments live in strings that outlast the call.
    std::string all = "--all";
    std::string out = dir.path();
    char* argv[] = {const_cast<char*>("ppu_fixture_png"), all.data(), out.data()};
    ASSERT_EQ(halvane::test::ppu_fixture_png_main(3, argv), 0);
    for (std::uint32_t s = 0; s < ppu_scene_count; ++s) {
        const std::string path = dir.file(std::string(ppu_scenes[s].name) + ".png");
        const Decoded d = decode(path);
        ASSERT_TRUE(d.ok) << path << ": " << d.error;
        // An EXPECT, so one wrong scene does not hide the ones after it; a PNG that cannot be
        // decoded ends the test at the ASSERT above.
        EXPECT_TRUE(d.rgb == halvane::test::render_scene(ppu_scenes[s], 0))
            << ppu_scenes[s].name << ": the PNG is not the composed frame";
    }
}

TEST(FixturePng, BadArgumentsAndUnknownScenes) {
    TempDir dir;
    std::string name = "no_such_scene";
    std::string out = dir.file("x.png");
    char* unknown[] = {const_cast<char*>("ppu_fixture_png"), name.data(), out.data()};
    // The tool answers 1 when the arguments are well formed but the work fails, as for an unknown
    // scene or a missing output directory, and 2 when arguments are missing.
    EXPECT_EQ(halvane::test::ppu_fixture_png_main(3, unknown), 1);
    EXPECT_FALSE(halvane::test::file_exists(out));
    char* none[] = {const_cast<char*>("ppu_fixture_png")};
    EXPECT_EQ(halvane::test::ppu_fixture_png_main(1, none), 2);
    std::string all = "--all";
    std::string missing = dir.file("missing");
    char* bad_dir[] = {const_cast<char*>("ppu_fixture_png"), all.data(), missing.data()};
    EXPECT_EQ(halvane::test::ppu_fixture_png_main(3, bad_dir), 1);
}

} // namespace
