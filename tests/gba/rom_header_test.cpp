// The cartridge header check and the save-marker scan, on synthetic headers and
// on the project's own GBA programs as the header fixer leaves them.
#include "gba/rom_header.hpp"
#include "support/temp_dir.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using halvane::test::gba_program;
using halvane::test::read_file;

namespace {

// The header complement is the negated sum of bytes 0xA0..0xBC plus 0x19, cut to 8 bits. If all
// those bytes were zero it would be 0xE7. The result is stored at 0xBD, just past the summed
// range, so storing it doesn't change the sum.
std::uint8_t complement_of(const std::vector<std::uint8_t>& img) {
    unsigned sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        sum += img[i];
    return static_cast<std::uint8_t>(-(sum + 0x19));
}

// A header that passes every check: B to 0x080000C0, a non-blank logo, title
// "HDR", fixed byte 0x96, unit code 0 and a matching complement.
std::vector<std::uint8_t> valid_image(std::size_t size = 0x200) {
    // The size must be at least 0xC0, because header fields are written without a check.
    std::vector<std::uint8_t> img(size, 0);
    // A branch counts from its own address plus 8, in words: 0x08000000 + 8 + 0x2E * 4 =
    // 0x080000C0, the first byte after the header.
    const std::uint32_t entry = 0xEA00002E;
    std::memcpy(img.data(), &entry, 4);
    // Any varied pattern passes as a logo here. None of these bytes comes out as zero, so a case
    // that clears 140 of them has exactly 140 zeros.
    for (std::size_t i = 0x04; i < 0xA0; ++i)
        img[i] = static_cast<std::uint8_t>(i * 3);
    std::memcpy(&img[0xA0], "HDR", 3);
    std::memcpy(&img[0xAC], "AHDE", 4);
    std::memcpy(&img[0xB0], "01", 2);
    img[0xB2] = 0x96;
    img[0xBC] = 2;
    // This has to come last, since the title, codes, fixed byte and version above are all part of
    // the sum.
    img[0xBD] = complement_of(img);
    return img;
}

// Writes the low byte first, the order in which the header stores its entry word.
void put_word(std::vector<std::uint8_t>& img, std::size_t at, std::uint32_t w) {
    for (int i = 0; i < 4; ++i)
        img[at + i] = static_cast<std::uint8_t>(w >> (8 * i));
}

// Copies the text without its terminator and doesn't grow the image, so the text must fit. Inside
// the header it also leaves the complement stale.
void put_text(std::vector<std::uint8_t>& img, std::size_t at, const char* text) {
    std::memcpy(&img[at], text, std::strlen(text));
}

gba::RomHeaderInfo parse(const std::vector<std::uint8_t>& img) {
    return gba::parse_rom_header(img.data(), img.size());
}

TEST(RomHeader, SizeBoundary) {
    auto img = valid_image(0xC0);
    put_text(img, 0xA0, "SRAM_V"); // would be found if the scan ran
    // The buffer really holds 0xC0 bytes; only the size passed is one short.
    auto small = gba::parse_rom_header(img.data(), 0xBF);
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.error, "rom smaller than header (need at least 0xC0 bytes)");
    EXPECT_EQ(small.save_type, gba::kSaveUnknown);
    // The image has a nonzero entry word, so 0 here proves that parsing stopped before reading it.
    EXPECT_EQ(small.entry_word, 0u) << "nothing else is filled";

    // A null image gives the same error as a short one, even when the size given is large enough.
    auto null = gba::parse_rom_header(nullptr, 0x1000);
    EXPECT_EQ(null.error, "rom smaller than header (need at least 0xC0 bytes)");

    auto exact = parse(valid_image(0xC0));
    EXPECT_TRUE(exact.ok) << exact.error;
    EXPECT_EQ(exact.title, "HDR");
    EXPECT_EQ(exact.game_code, "AHDE");
    EXPECT_EQ(exact.maker_code, "01");
    EXPECT_EQ(exact.version, 2);
    EXPECT_TRUE(exact.complement_ok);
    EXPECT_TRUE(exact.logo_ok);
}

TEST(RomHeader, EntryWord) {
    struct Case {
        // The targets follow from address + 8 + 4 * offset: an offset of 0 gives 0x08000008, and
        // 0xFFFFFE, which is -2, gives 0x08000000. Branches count with the "always" condition
        // alone, so BNE and BLX are refused and their target stays 0.
        std::uint32_t word;
        bool branch;
        std::uint32_t target;
    } cases[] = {
        {0xEA00002E, true, 0x080000C0}, // B
        {0xEB000000, true, 0x08000008}, // BL
        {0xEAFFFFFE, true, 0x08000000}, // B to itself: negative offset
        {0x1A00002E, false, 0},         // BNE
        {0xE1A00000, false, 0},         // MOV r0, r0
        {0xFA00002E, false, 0},         // BLX immediate (condition 0xF)
    };
    for (const auto& c : cases) {
        auto img = valid_image();
        // The entry word lies outside the complement's range, so changing it leaves the rest of
        // the header valid and the branch check alone decides `ok`.
        put_word(img, 0, c.word);
        auto info = parse(img);
        EXPECT_EQ(info.entry_word, c.word) << std::hex << c.word;
        EXPECT_EQ(info.entry_is_branch, c.branch) << std::hex << c.word;
        EXPECT_EQ(info.entry_target, c.target) << std::hex << c.word;
        EXPECT_EQ(info.ok, c.branch) << std::hex << c.word << ": " << info.error;
        EXPECT_EQ(info.error, c.branch ? "" : "entry word is not an ARM B/BL")
            << std::hex << c.word;
    }
}

TEST(RomHeader, TitleTrimsOnlyTrailingNulsAndSpaces) {
    struct Case {
        std::vector<std::uint8_t> bytes; // the 12 title bytes
        // The length is given explicitly for the title that starts with a NUL, since a plain C
        // string would end before its first character.
        std::string title;
    } cases[] = {
        {{'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "AB"},
        {{'A', ' ', 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, "A B"},
        {{0, 'X', 0, ' ', 0, 0, 0, 0, 0, 0, 0, 0}, std::string("\0X", 2)},
        {{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0}, ""},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'}, "ABCDEFGHIJKL"},
    };
    for (const auto& c : cases) {
        auto img = valid_image();
        // This makes the stored complement wrong, but that check is advisory and the title is
        // filled in regardless.
        std::copy(c.bytes.begin(), c.bytes.end(), img.begin() + 0xA0);
        EXPECT_EQ(parse(img).title, c.title) << "title of length " << c.title.size();
    }
}

TEST(RomHeader, FailingChecksAndAdvisoryOnes) {
    struct Case {
        const char* name;
        // Each edit starts from a valid header. Changing 0xB2 or 0xB3 also breaks the complement,
        // because both bytes are in its sum; changing the logo doesn't, because the logo lies
        // before the sum.
        void (*edit)(std::vector<std::uint8_t>&);
        bool ok;
        const char* error;
        bool complement_ok, logo_ok;
    } cases[] = {
        {"valid", [](std::vector<std::uint8_t>&) {}, true, "", true, true},
        {"fixed byte", [](std::vector<std::uint8_t>& i) { i[0xB2] = 0x97; }, false,
         "fixed byte 0xB2 != 0x96", false, true},
        {"unit code", [](std::vector<std::uint8_t>& i) { i[0xB3] = 1; }, false,
         "main unit code != 0", false, true},
        {"entry before fixed byte",
         [](std::vector<std::uint8_t>& i) {
             // Both checks would fail here, and the error shows that the entry word is tested
             // first.
             put_word(i, 0, 0);
             i[0xB2] = 0;
         },
         false, "entry word is not an ARM B/BL", false, true},
        {"wrong complement", [](std::vector<std::uint8_t>& i) { i[0xBD] ^= 1; }, true, "", false,
         true},
        {"blank logo", [](std::vector<std::uint8_t>& i) { std::fill(&i[4], &i[0xA0], 0); }, true,
         "", true, false},
        {"erased logo", [](std::vector<std::uint8_t>& i) { std::fill(&i[4], &i[0xA0], 0xFF); },
         true, "", true, false},
        // 140 zero bytes is still a logo; 141 is not.
        {"140 zeros", [](std::vector<std::uint8_t>& i) { std::fill(&i[4], &i[4 + 140], 0); }, true,
         "", true, true},
        {"141 zeros", [](std::vector<std::uint8_t>& i) { std::fill(&i[4], &i[4 + 141], 0); }, true,
         "", true, false},
    };
    for (const auto& c : cases) {
        auto img = valid_image();
        // Taken before the edit, because one case changes this very byte.
        std::uint8_t stored = img[0xBD];
        c.edit(img);
        auto info = parse(img);
        EXPECT_EQ(info.ok, c.ok) << c.name << ": " << info.error;
        EXPECT_EQ(info.error, c.error) << c.name;
        EXPECT_EQ(info.complement_ok, c.complement_ok) << c.name;
        EXPECT_EQ(info.logo_ok, c.logo_ok) << c.name;
        // This field reports the byte found in the image, right or wrong; the recomputed value is
        // kept separately.
        EXPECT_EQ(info.complement, img[0xBD]) << c.name;
        // Cases that alter summed bytes have a different correct complement, so the comparison
        // with the original holds only where the check passes.
        if (c.complement_ok) {
            EXPECT_EQ(info.computed_complement, stored) << c.name;
        }
    }
}

TEST(SaveMarkers, ScanRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, const char*>> texts;
        std::size_t size;
        gba::SaveType type;
        std::uint32_t offset;
        // The marker is reported without the version digits: FLASH1M_V103 comes back as FLASH1M_V.
        // Sizes 17 and 16 test the limit at offset 0, where 0 + 16 < 17 holds and 0 + 16 < 16
        // doesn't.
        const char* marker;
    } cases[] = {
        {"none", {}, 0x400, gba::kSaveUnknown, 0, ""},
        {"aligned", {{0x100, "FLASH1M_V103"}}, 0x400, gba::kSaveFlash128, 0x100, "FLASH1M_V"},
        {"unaligned", {{0x102, "FLASH1M_V103"}}, 0x400, gba::kSaveUnknown, 0, ""},
        {"plain flash", {{0x200, "FLASH_V123"}}, 0x400, gba::kSaveFlash64, 0x200, "FLASH_V"},
        {"flash512", {{0x200, "FLASH512_V131"}}, 0x400, gba::kSaveFlash64, 0x200, "FLASH512_V"},
        {"sram", {{0x1F0, "SRAM_V113"}}, 0x400, gba::kSaveSram, 0x1F0, "SRAM_V"},
        {"earliest wins",
         {{0x100, "EEPROM_V124"}, {0x200, "SRAM_V113"}},
         0x400,
         gba::kSaveEeprom,
         0x100,
         "EEPROM_V"},
        {"earliest wins, not table order",
         {{0x100, "SRAM_V113"}, {0x200, "EEPROM_V124"}},
         0x400,
         gba::kSaveSram,
         0x100,
         "SRAM_V"},
        // off + 16 < size: the last position tested is size - 20 for an aligned size.
        {"last tested position",
         {{0x400 - 20, "SRAM_V"}},
         0x400,
         gba::kSaveSram,
         0x400 - 20,
         "SRAM_V"},
        {"in the last 16 bytes", {{0x400 - 16, "SRAM_V"}}, 0x400, gba::kSaveUnknown, 0, ""},
        {"marker at 0", {{0, "SRAM_V"}}, 17, gba::kSaveSram, 0, "SRAM_V"},
        {"16 bytes", {{0, "SRAM_V"}}, 16, gba::kSaveUnknown, 0, ""},
    };
    for (const auto& c : cases) {
        // The filler is not a letter found in any marker, so a match can only come from the texts
        // placed below.
        std::vector<std::uint8_t> img(c.size, 0x11);
        for (const auto& [at, text] : c.texts)
            put_text(img, at, text);
        // These start values show whether the outputs were written: when no marker is found, both
        // must keep them.
        std::uint32_t offset = 0xDEADBEEF;
        std::string marker = "untouched";
        auto type = gba::detect_save_type(img.data(), img.size(), &offset, &marker);
        EXPECT_EQ(type, c.type) << c.name;
        bool found = c.type != gba::kSaveUnknown;
        EXPECT_EQ(offset, found ? c.offset : 0xDEADBEEF) << c.name;
        EXPECT_EQ(marker, found ? c.marker : "untouched") << c.name;
        // Both outputs are optional, and leaving them out must not change the type found.
        EXPECT_EQ(gba::detect_save_type(img.data(), img.size(), nullptr, nullptr), c.type)
            << c.name << " without outputs";
        EXPECT_EQ(gba::detect_save_type_checked(img.data(), img.size(), nullptr, nullptr), c.type)
            << c.name << " checked";
    }
    // Null data is tried with the checked variant alone; this test makes no such promise for the
    // plain one.
    EXPECT_EQ(gba::detect_save_type_checked(nullptr, 0x1000, nullptr, nullptr), gba::kSaveUnknown);
}

TEST(SaveMarkers, HeaderCarriesTheScan) {
    auto img = valid_image(0x400);
    // The marker lies well past the header, so parsing has to scan the whole image. The reported
    // offset counts from the start of the image.
    put_text(img, 0x300, "EEPROM_V124");
    auto info = parse(img);
    EXPECT_EQ(info.save_type, gba::kSaveEeprom);
    EXPECT_EQ(info.save_marker_offset, 0x300u);
    EXPECT_EQ(info.save_marker, "EEPROM_V");
}

TEST(SaveMarkers, Names) {
    struct Case {
        // Plain numbers are used instead of the enum names, so the test also pins the value of
        // each save type. Values past the last one must give "?" rather than read outside a table.
        std::uint32_t type;
        const char* name;
    } cases[] = {{0, "unknown"},
                 {1, "SRAM"},
                 {2, "Flash 64KB (512 Kbit)"},
                 {3, "Flash 128KB (1 Mbit)"},
                 {4, "EEPROM"},
                 {5, "?"},
                 {0xFFFFFFFF, "?"}};
    for (const auto& c : cases)
        EXPECT_STREQ(gba::save_type_name(static_cast<gba::SaveType>(c.type)), c.name) << c.type;
}

TEST(RomHeader, FixedProgramsPassWithTheirMarker) {
    // FLASH512_V and FLASH_V both mean 64 KB flash, so the marker is checked as well as the type.
    struct Case {
        const char* file;
        gba::SaveType type;
        const char* marker;
    } cases[] = {
        {"smoke.gba", gba::kSaveUnknown, ""},
        {"smoke-sram.gba", gba::kSaveSram, "SRAM_V"},
        {"smoke-flash64.gba", gba::kSaveFlash64, "FLASH512_V"},
        {"smoke-flash128.gba", gba::kSaveFlash128, "FLASH1M_V"},
        {"smoke-eeprom.gba", gba::kSaveEeprom, "EEPROM_V"},
        {"smoke-rtc.gba", gba::kSaveUnknown, ""},
    };
    for (const auto& c : cases) {
        auto img = read_file(gba_program(c.file));
        // Stops at a missing program, where the checks below would only report a header that is
        // too small.
        ASSERT_FALSE(img.empty()) << "missing: " << gba_program(c.file);
        auto info = parse(img);
        EXPECT_TRUE(info.ok) << c.file << ": " << info.error;
        EXPECT_TRUE(info.complement_ok) << c.file;
        EXPECT_TRUE(info.logo_ok) << c.file;
        // The fixed programs start right behind the 0xC0-byte header, like the synthetic image
        // above.
        EXPECT_EQ(info.entry_target, 0x080000C0u) << c.file;
        EXPECT_EQ(info.title, "SMOKE") << c.file;
        EXPECT_EQ(info.save_type, c.type) << c.file;
        EXPECT_EQ(info.save_marker, c.marker) << c.file;
    }
}

} // namespace
