/*
 * Checks the colour tables of the LCD profiles, the parsing of profile names, the matrix helpers
 * and the conversion of whole frames. The table tests build one or more tables, then read single
 * colours back by their 15-bit index or compare whole tables byte for byte. The conversion tests
 * use those same entries as the expected pixels, so they check the lookup and not the colour
 * maths. The raw profile is the exception throughout: it has no table, and applying it copies the
 * frame.
 */
#include "host/backend/lcd_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace halvane {
namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// An entry is three bytes, red, green and blue. The index packs five bits per channel with red
// lowest, so 0x1F is full red, 0x3E0 full green and 0x7C00 full blue. The table pointer is used
// unchecked, so this must not be called for the raw profile.
Rgb entry(const LcdTable& t, unsigned n) {
    const std::uint8_t* e = t.table.get() + n * 3;
    return {e[0], e[1], e[2]};
}

// A strength of -1.0 asks for the default, which for unlit gives the same table as 0.7.
LcdTable build(int profile, double strength = -1.0, int output_space = kLcdOutputSrgb) {
    return build_lcd_table(LcdConfig{profile, strength, output_space});
}

// Both tables must exist, since the comparison reads kLcdTableBytes from each.
bool same_table(const LcdTable& a, const LcdTable& b) {
    return std::memcmp(a.table.get(), b.table.get(), kLcdTableBytes) == 0;
}

// Black need not come out as 0, nor a pure primary as pure: unlit turns black into (66, 66, 66),
// and classic turns full red into (232, 53, 111).
struct ExpectedRow {
    const char* name;
    int profile;
    Rgb black, white, red, green, blue;
};

TEST(LcdProfile, KnownEntriesOfEveryProfile) {
    const ExpectedRow rows[] = {
        {"classic",
         kLcdClassic,
         {0, 0, 0},
         {252, 238, 242},
         {232, 53, 111},
         {111, 222, 53},
         {0, 88, 217}},
        {"unlit",
         kLcdUnlit,
         {66, 66, 66},
         {245, 245, 245},
         {236, 105, 120},
         {129, 206, 117},
         {66, 142, 212}},
        {"frontlit",
         kLcdFrontlit,
         {48, 48, 48},
         {245, 245, 245},
         {235, 96, 113},
         {123, 204, 110},
         {48, 137, 211}},
        {"backlit",
         kLcdBacklit,
         {7, 7, 7},
         {248, 248, 248},
         {243, 50, 10},
         {91, 235, 7},
         {7, 77, 251}},
    };
    for (const ExpectedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const LcdTable t = build(row.profile);
        // Fatal on failure, because entry would otherwise read through a null pointer.
        ASSERT_NE(t.table, nullptr);
        EXPECT_FALSE(t.identity);
        EXPECT_EQ(entry(t, 0), row.black);
        EXPECT_EQ(entry(t, 0x7FFF), row.white);
        EXPECT_EQ(entry(t, 0x1F), row.red);
        EXPECT_EQ(entry(t, 0x3E0), row.green);
        EXPECT_EQ(entry(t, 0x7C00), row.blue);
    }
}

TEST(LcdProfile, RawHasNoTable) {
    const LcdTable t = build(kLcdRaw);
    EXPECT_TRUE(t.identity);
    EXPECT_EQ(t.table, nullptr);
}

TEST(LcdProfile, ParseTakesOnlyTheExactNames) {
    const struct {
        const char* name;
        int number;
    } good[] = {{"raw", kLcdRaw},
                {"unlit", kLcdUnlit},
                {"frontlit", kLcdFrontlit},
                {"backlit", kLcdBacklit},
                {"classic", kLcdClassic}};
    for (const auto& g : good) {
        int out = -7;
        EXPECT_TRUE(parse_lcd_profile(g.name, std::strlen(g.name), &out)) << g.name;
        EXPECT_EQ(out, g.number) << g.name;
    }
    // Wrong case, a bare prefix, a trailing space, an empty name and an extra letter: the match
    // has to cover the whole given length.
    for (const char* bad : {"Backlit", "back", "backlit ", "", "backlitx"}) {
        // -7 is a marker: a rejected name must leave the output untouched.
        int out = -7;
        EXPECT_FALSE(parse_lcd_profile(bad, std::strlen(bad), &out)) << '"' << bad << '"';
        EXPECT_EQ(out, -7) << bad;
    }
    int out = -7;
    EXPECT_FALSE(parse_lcd_profile(nullptr, 7, &out));
    EXPECT_EQ(out, -7);
    // The length decides, not a terminator.
    EXPECT_TRUE(parse_lcd_profile("backlit and more", 7, &out));
    EXPECT_EQ(out, kLcdBacklit);
}

TEST(LcdProfile, StrengthIsCappedAndNanMeansDefault) {
    const LcdTable by_default = build(kLcdUnlit, -1.0);
    const LcdTable half = build(kLcdUnlit, 0.5);
    const LcdTable one = build(kLcdUnlit, 1.0);
    const LcdTable two = build(kLcdUnlit, 2.0);
    const LcdTable nan = build(kLcdUnlit, std::nan(""));
    EXPECT_TRUE(same_table(two, one));
    EXPECT_TRUE(same_table(nan, by_default));
    // These two differences show that the strength really acts on unlit; without them the
    // equalities above would also hold if it were ignored.
    EXPECT_FALSE(same_table(half, by_default));
    EXPECT_FALSE(same_table(half, one));
    // The default strength is 0.7: the same table as asking for it.
    EXPECT_TRUE(same_table(build(kLcdUnlit, 0.7), by_default));
    // Backlit ignores the strength.
    EXPECT_TRUE(same_table(build(kLcdBacklit, 0.3), build(kLcdBacklit)));
}

// sRGB and Display P3 share their white point and transfer curve, so a neutral colour keeps its
// byte values, while a saturated red needs other values in the wider gamut.
TEST(LcdProfile, DisplayP3ChangesTheRedButNotTheWhite) {
    const LcdTable srgb = build(kLcdUnlit);
    const LcdTable p3 = build(kLcdUnlit, -1.0, kLcdOutputDisplayP3);
    EXPECT_NE(entry(p3, 0x1F), entry(srgb, 0x1F));
    EXPECT_EQ(entry(p3, 0x7FFF), entry(srgb, 0x7FFF));
    // Any other output space builds sRGB.
    EXPECT_TRUE(same_table(build(kLcdUnlit, -1.0, 7), srgb));
    EXPECT_TRUE(same_table(build(kLcdUnlit, -1.0, -1), srgb));
}

TEST(LcdProfile, MatrixInverseUndoesTheMatrix) {
    // The pairs are xy chromaticities: the red, green and blue primaries, then the white point.
    const Mat3 m = primaries_to_xyz({0.64, 0.33}, {0.3, 0.6}, {0.15, 0.06}, {0.3127, 0.329});
    // The well-known sRGB to XYZ matrix.
    EXPECT_NEAR(m[0][0], 0.4124, 1e-3);
    EXPECT_NEAR(m[1][1], 0.7152, 1e-3);
    EXPECT_NEAR(m[2][2], 0.9505, 1e-3);
    // White (1, 1, 1) lands on the white point with Y = 1.
    EXPECT_NEAR(m[1][0] + m[1][1] + m[1][2], 1.0, 1e-12);
    const Mat3 inv = mat3_inverse(m);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double v = 0;
            for (int k = 0; k < 3; ++k) {
                // Row i of the matrix times column j of its inverse must give the identity matrix.
                v += m[i][k] * inv[k][j];
            }
            EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
        }
    }
}

// A 3x2 frame: every pixel differs.
const std::vector<std::uint8_t> kFrame = {0xFF, 0x07, 0x00, 0xF8, 0x00, 0x00, 1,  2,  3,
                                          4,    5,    6,    7,    8,    9,    10, 11, 12};

// Each channel loses its low three bits before the lookup. The first pixel (0xFF, 0x07, 0x00) and
// the second (0xF8, 0x00, 0x00) both become (31, 0, 0), index 0x1F, so both must give the same
// red.
TEST(LcdApply, TableLookupIgnoresTheLowBits) {
    const LcdTable t = build(kLcdBacklit);
    std::vector<std::uint8_t> out(kFrame.size(), 0xAA);
    apply_lcd_table(t, kFrame.data(), out.data(), 3, 2);
    const Rgb red = entry(t, 0x1F);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Rgb{out[0], out[1], out[2]}), red);
    EXPECT_EQ((Rgb{out[3], out[4], out[5]}), red);
    // (8, 11, 12) >> 3 is (1, 1, 1).
    EXPECT_EQ((Rgb{out[15], out[16], out[17]}), entry(t, 1 | 1 << 5 | 1 << 10));

    // In place gives the same.
    std::vector<std::uint8_t> in_place = kFrame;
    apply_lcd_table(t, in_place.data(), in_place.data(), 3, 2);
    EXPECT_EQ(in_place, out);
}

TEST(LcdApply, WithoutATableCopies) {
    const LcdTable raw = build(kLcdRaw);
    std::vector<std::uint8_t> out(kFrame.size(), 0);
    apply_lcd_table(raw, kFrame.data(), out.data(), 3, 2);
    EXPECT_EQ(out, kFrame);

    std::vector<std::uint8_t> same = kFrame;
    apply_lcd_table(raw, same.data(), same.data(), 3, 2);
    EXPECT_EQ(same, kFrame);
}

TEST(LcdApply, NothingHappensForEmptySizesOrMissingBuffers) {
    const LcdTable tables[2] = {build(kLcdRaw), build(kLcdClassic)};
    // The pair of two negatives matters by itself: its product is +6, so a check on the pixel
    // count alone would let it through.
    const int sizes[][2] = {{0, 2}, {3, 0}, {-3, 2}, {3, -2}, {-3, -2}};
    for (const LcdTable& t : tables) {
        for (const auto& s : sizes) {
            std::vector<std::uint8_t> out(kFrame.size(), 0xAA);
            apply_lcd_table(t, kFrame.data(), out.data(), s[0], s[1]);
            EXPECT_EQ(out, std::vector<std::uint8_t>(kFrame.size(), 0xAA)) << s[0] << "x" << s[1];
        }
        std::vector<std::uint8_t> out(kFrame.size(), 0xAA);
        apply_lcd_table(t, nullptr, out.data(), 3, 2);
        apply_lcd_table(t, kFrame.data(), nullptr, 3, 2);
        EXPECT_EQ(out, std::vector<std::uint8_t>(kFrame.size(), 0xAA));
    }
}

// Builds every profile, strength and output space in range; the sanitizer
// build catches a conversion of a NaN or out-of-range double to a byte.
TEST(LcdProfile, EveryBuildStaysInRange) {
    for (int profile : {kLcdUnlit, kLcdFrontlit, kLcdBacklit, kLcdClassic}) {
        // HUGE_VAL is infinity, so the cap is tried with a value that no arithmetic could bring
        // back into range.
        for (double strength : {-1.0, 0.0, 0.5, 1.0, 2.0, std::nan(""), HUGE_VAL}) {
            for (int space : {kLcdOutputSrgb, kLcdOutputDisplayP3}) {
                const LcdTable t = build(profile, strength, space);
                ASSERT_NE(t.table, nullptr);
                // Brighter input never gives a darker grey.
                int last = -1;
                // Equal levels in all three channels walk the 32 greys from index 0 to 0x7FFF;
                // level 1 is index 0x421. Starting from -1 lets a first entry of 0 pass, and equal
                // neighbours pass too.
                for (unsigned c = 0; c < 32; ++c) {
                    const Rgb grey = entry(t, c | c << 5 | c << 10);
                    EXPECT_GE(grey.g, last) << profile << " " << strength << " " << c;
                    last = grey.g;
                }
            }
        }
    }
}

} // namespace
} // namespace halvane
