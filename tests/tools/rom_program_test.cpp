// The GBA program chain: the built image's header is checked here from first
// principles, independent of the fixer's own code.
#include "results.h"
#include "support/temp_dir.hpp"
#include "support/test_files.hpp"

#include <cstring>
#include <gtest/gtest.h>

using halvane::test::gba_program;
using halvane::test::read_file;

namespace {

// Reads a little-endian word; at + 3 must be inside `b`. The top byte is widened to unsigned
// first, so shifting it by 24 cannot overflow a signed int.
std::uint32_t word_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// Position of `marker` in `image`, or -1.
long find_marker(const std::vector<std::uint8_t>& image, const std::string& marker) {
    // Adding on the left, rather than subtracting from the image size, keeps an image shorter than
    // the marker from wrapping the bound.
    for (std::size_t i = 0; i + marker.size() <= image.size(); ++i)
        if (!std::memcmp(image.data() + i, marker.data(), marker.size()))
            return static_cast<long>(i);
    return -1;
}

} // namespace

TEST(GbaProgram, SmokeImageHasValidHeader) {
    auto image = read_file(gba_program("smoke.gba"));
    // A missing file reads as empty and stops here, before the fixed header offsets are indexed.
    ASSERT_GE(image.size(), 0xC0u) << "missing or short: " << gba_program("smoke.gba");

    EXPECT_EQ(image[0xB2], 0x96) << "fixed byte";

    unsigned sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        sum += image[i];
    // The stored byte, the sum and 0x19 must add up to 0 modulo 256.
    EXPECT_EQ(image[0xBD], static_cast<std::uint8_t>(-(sum + 0x19))) << "complement";

    std::uint32_t entry = word_at(image, 0);
    ASSERT_EQ(entry >> 24, 0xEAu) << std::hex << "entry word 0x" << entry;
    // Shifting left by 8 drops the opcode; the arithmetic shift right by 6 sign-extends the 24-bit
    // field and multiplies it by 4. For 0xEA00002E that gives 0xB8, and the 8 bytes of ARM PC lead
    // bring it to 0xC0.
    std::int32_t offset = static_cast<std::int32_t>(entry << 8) >> 6;
    EXPECT_EQ(0x08000000u + 8u + static_cast<std::uint32_t>(offset), 0x080000C0u);

    bool logo_blank = true;
    for (std::size_t i = 0x04; i < 0xA0; ++i)
        logo_blank = logo_blank && image[i] == 0;
    EXPECT_FALSE(logo_blank) << "logo area is blank";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[0xA0]), 5), "SMOKE");
    EXPECT_EQ(find_marker(image, "_V1"), -1) << "plain image carries a marker";
}

TEST(GbaProgram, VariantsCarryTheirMarkerAlignedBeforeTheEnd) {
    struct Case {
        const char* file;
        const char* marker;
    } cases[] = {
        {"smoke-sram.gba", "SRAM_V113"},       {"smoke-flash64.gba", "FLASH512_V131"},
        {"smoke-flash128.gba", "FLASH1M_V103"}, {"smoke-eeprom.gba", "EEPROM_V124"},
        {"smoke-rtc.gba", "SIIRTC_V001"},
    };
    auto plain = read_file(gba_program("smoke.gba"));
    for (const auto& c : cases) {
        auto image = read_file(gba_program(c.file));
        ASSERT_FALSE(image.empty()) << c.file;
        long at = find_marker(image, c.marker);
        // This has to stop the test, since `at` serves as an offset from here on.
        ASSERT_GE(at, 0) << c.file << ": no " << c.marker;
        EXPECT_EQ(at % 4, 0) << c.file << ": marker at " << at;
        // At least 16 bytes must follow the marker's last character.
        EXPECT_GE(static_cast<long>(image.size()) - at - static_cast<long>(strlen(c.marker)), 16)
            << c.file;
        // Same program: everything before the marker but the header matches.
        EXPECT_TRUE(std::equal(plain.begin() + 0xC0, plain.begin() + (at < (long)plain.size() ? at : plain.size()),
                               image.begin() + 0xC0))
            << c.file;
    }
}

TEST(GbaProgram, ResultsBlockFitsAtTheTopOfEwram) {
    static_assert(sizeof(test_results) == 256, "results block is 256 bytes");
    // With 256 bytes the block starts at 0x0203FF00 and ends exactly where the 256 KB of EWRAM do.
    EXPECT_EQ(RESULTS_ADDR + sizeof(test_results), 0x02040000u);
}
