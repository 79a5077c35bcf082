// Keys of the settings file applied to the settings record, and the number
// readers behind them.
#include "runtime/settings/apply_user_setting.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "host/ini/ini_test_files.hpp"

namespace halvane {
namespace {

// The field is read through a function that returns double, so integer, boolean and float settings
// fit in one table.
struct ApplyCase {
    const char* key;
    const char* value;
    std::function<double(const UserSettings&)> field;
    double expected;
};

// Every field, for comparing whole records and showing them.
std::string fields(const UserSettings& s) {
    std::string out;
    // A setting missing from this list is not compared, so a new field has to be added here for
    // the no-change test to notice it. to_string keeps six decimals; smaller differences do not
    // show.
    for (double v : {double(s.fullscreen),     double(s.scale),
                     double(s.linear_filter),  double(s.show_fps),
                     double(s.view_mode),      double(s.view_width),
                     double(s.audio_enabled),  double(s.volume),
                     double(s.state_slot),     double(s.fast_forward_multiplier),
                     double(s.frame_interp),   double(s.frame_blend),
                     double(s.lcd_shader),     double(s.lcd_boost),
                     double(s.lcd_dither),     double(s.lcd_deband),
                     double(s.lcd_border),     double(s.lcd_grid_alpha),
                     double(s.edge_smoothing), double(s.sharp_filter)})
        out += std::to_string(v) + ' ';
    return out;
}

// Shows the case as it would stand in the settings file, since several cases share a key.
std::string describe(const ApplyCase& c) {
    return std::string(c.key) + " = \"" + c.value + "\"";
}

// Covers limits, alternative spellings and unreadable values in one table. Keys match in any
// letter case, and some fields answer to two keys: "enabled" and "audio_enabled", "lcd" and
// "lcd_shader".
TEST(ApplyUserSetting, EachKeyReadsAndLimitsItsValue) {
    using S = UserSettings;
    // Numbers outside the range are pulled to its nearest end, not refused: scale runs from 1 to
    // 8, so "12" gives 8 and "0" gives 1. "3x" gives 3, although parse_setting_int refuses
    // trailing text. For view, "16:9", "16x9" and "fixed" all mean 2, "adaptive" or "1" means 1,
    // and an unknown word gives 0. An lcd_boost of "nan" ends as 1.0.
    const ApplyCase cases[] = {
        {"scale", "12", [](const S& s) { return s.scale; }, 8},
        {"scale", "0", [](const S& s) { return s.scale; }, 1},
        {"scale", "3x", [](const S& s) { return s.scale; }, 3},
        {"SCALE", "5", [](const S& s) { return s.scale; }, 5},
        {"fullscreen", "7", [](const S& s) { return s.fullscreen; }, 2},
        {"fullscreen", "-1", [](const S& s) { return s.fullscreen; }, 0},
        {"view", "16:9", [](const S& s) { return s.view_mode; }, 2},
        {"VIEW", "FIXED", [](const S& s) { return s.view_mode; }, 2},
        {"view", "16x9", [](const S& s) { return s.view_mode; }, 2},
        {"view", "Adaptive", [](const S& s) { return s.view_mode; }, 1},
        {"view", "1", [](const S& s) { return s.view_mode; }, 1},
        {"view", "wide", [](const S& s) { return s.view_mode; }, 0},
        {"view_width", "100", [](const S& s) { return s.view_width; }, 240},
        {"view_width", "5000", [](const S& s) { return s.view_width; }, 1024},
        {"enabled", "no", [](const S& s) { return s.audio_enabled; }, 0},
        {"audio_enabled", "0", [](const S& s) { return s.audio_enabled; }, 0},
        {"audio_enabled", "maybe", [](const S& s) { return s.audio_enabled; }, 1},
        {"volume", "150", [](const S& s) { return s.volume; }, 100},
        {"state_slot", "0", [](const S& s) { return s.state_slot; }, 1},
        {"fast_forward_multiplier", "1", [](const S& s) { return s.fast_forward_multiplier; }, 2},
        {"fast_forward_multiplier", "99", [](const S& s) { return s.fast_forward_multiplier; }, 10},
        {"frame_interp", "on", [](const S& s) { return s.frame_interp; }, 1},
        {"frame_blend", "yes", [](const S& s) { return s.frame_blend; }, 1.0},
        {"lcd", "true", [](const S& s) { return s.lcd_shader; }, 1},
        {"lcd_shader", "1", [](const S& s) { return s.lcd_shader; }, 1},
        {"lcd_boost", "9", [](const S& s) { return s.lcd_boost; }, 3.0},
        {"LCD_BOOST", "2.5", [](const S& s) { return s.lcd_boost; }, 2.5},
        {"lcd_boost", "nan", [](const S& s) { return s.lcd_boost; }, 1.0},
        {"lcd_dither", "0.5", [](const S& s) { return s.lcd_dither; }, 0.5},
        {"lcd_deband", "20", [](const S& s) { return s.lcd_deband; }, 16.0},
        {"lcd_border", "yes", [](const S& s) { return s.lcd_border; }, 1},
        {"lcd_grid_alpha", "-1", [](const S& s) { return s.lcd_grid_alpha; }, 0.0},
        {"edge_smoothing", "1", [](const S& s) { return s.edge_smoothing; }, 1},
        {"sharp_filter", "1", [](const S& s) { return s.sharp_filter; }, 1},
        {"linear_filter", "on", [](const S& s) { return s.linear_filter; }, 1},
        {"show_fps", "TRUE", [](const S& s) { return s.show_fps; }, 1},
    };
    for (const ApplyCase& c : cases) {
        // A new record for each case, so no value is left over from the case before.
        UserSettings s;
        apply_user_setting(s, c.key, c.value);
        // Both sides are narrowed to float, the type of settings such as lcd_boost. The integers
        // in the table are small enough to survive that exactly.
        EXPECT_FLOAT_EQ(static_cast<float>(c.field(s)), static_cast<float>(c.expected))
            << describe(c);
    }
}

// "scales" and "sharp" are near misses of real keys: one is too long, the other a mere beginning.
// They show that a key must match as a whole.
TEST(ApplyUserSetting, UnknownKeysAndNullTextsChangeNothing) {
    const UserSettings defaults;
    // Only the first entry spells out the pair type; the list takes its element type from it, and
    // the others are converted.
    for (auto [key, value] : {std::pair<const char*, const char*>{"scales", "5"},
                              {"sharp", "1"},
                              {"", "1"},
                              {nullptr, "5"},
                              {"scale", nullptr}}) {
        UserSettings s;
        apply_user_setting(s, key, value);
        // Comparing the joined text covers the whole record at once and prints every field when it
        // fails.
        EXPECT_EQ(fields(s), fields(defaults))
            << (key ? key : "(null)") << " = " << (value ? value : "(null)");
    }
}

// German uses a decimal comma. A reader that followed the global locale would stop at the point
// and turn "2.5" into 2.
TEST(ApplyUserSetting, DecimalPointIsReadInEveryLocale) {
    test::GlobalLocale comma("de_DE.UTF-8");
    if (!comma.installed())
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    UserSettings s;
    apply_user_setting(s, "lcd_boost", "2.5");
    EXPECT_FLOAT_EQ(s.lcd_boost, 2.5f);
}

// Calls the reader with limits 0 and 100. It separates a number out of range, which is limited and
// stored, from text that is no whole number, which is refused.
TEST(ParseSettingInt, ReadsWholeDecimalIntegersOnly) {
    // Lies inside the limits on purpose: limiting can only give 0 or 100, so 77 left in place
    // means nothing was written. No case may have 77 as its real answer.
    constexpr std::int32_t kUnchanged = 77;
    // Overflow counts as out of range, not as an error: 9223372036854775808 is one more than a
    // signed 64-bit integer holds and still gives 100. Leading zeros stay decimal, so "0042" is
    // 42. A space on either side, a fraction or a hexadecimal prefix refuses the whole text.
    const struct {
        const char* text;
        std::int32_t expected; // kUnchanged: refused
    } cases[] = {
        {"5", 5},
        {"+5", 5},
        {"-3", 0},
        {"0042", 42},
        {"101", 100},
        {"99999999999999999999999999", 100},
        {"-99999999999999999999999999", 0},
        {"9223372036854775808", 100},
        {"0x10", kUnchanged},
        {" 5", kUnchanged},
        {"5 ", kUnchanged},
        {"5.0", kUnchanged},
        {"", kUnchanged},
        {"-", kUnchanged},
        {"+-5", kUnchanged},
    };
    for (const auto& c : cases) {
        std::int32_t out = kUnchanged;
        const bool stored = parse_setting_int(c.text, 0, 100, &out);
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
        // The return value must agree with the output: true exactly when something was stored.
        EXPECT_EQ(stored, c.expected != kUnchanged) << '"' << c.text << '"';
    }
    std::int32_t out = kUnchanged;
    EXPECT_FALSE(parse_setting_int(nullptr, 0, 100, &out));
    EXPECT_EQ(out, kUnchanged);
}

TEST(ParseSettingFloat, ReadsFiniteDecimalsAndRefusesTheRest) {
    // Like every expected value below, 0.75 is exact in binary, which is why plain equality is
    // enough in this test.
    constexpr float kUnchanged = 0.75f;
    // The limits are 0 and 2. A decimal too large for a float is still a number, so "1e400" gives
    // 2, while the word "inf" is refused. "1e-400" underflows to 0. "1e" is refused outright, not
    // read as 1.
    const struct {
        const char* text;
        float expected; // kUnchanged: refused
    } cases[] = {
        {"1.5", 1.5f},
        {"+.5", 0.5f},
        {"-0.25", 0.0f},
        {"2e0", 2.0f},
        {"7", 2.0f},
        {"1e400", 2.0f},
        {"-1e400", 0.0f},
        {"1e-400", 0.0f},
        {"nan", kUnchanged},
        {"NAN", kUnchanged},
        {"inf", kUnchanged},
        {"-inf", kUnchanged},
        {"infinity", kUnchanged},
        {"0x1p0", kUnchanged},
        {" 1", kUnchanged},
        {"1 ", kUnchanged},
        {"1e", kUnchanged},
        {".", kUnchanged},
        {"", kUnchanged},
    };
    for (const auto& c : cases) {
        float out = kUnchanged;
        const bool stored = parse_setting_float(c.text, 0.0f, 2.0f, &out);
        EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
        EXPECT_EQ(stored, c.expected != kUnchanged) << '"' << c.text << '"';
    }
}

TEST(SettingsKeyEquals, WholeTextsIgnoringAsciiCase) {
    EXPECT_TRUE(settings_key_equals("Lcd_Boost", "lcd_boost"));
    // A beginning is tried in both argument orders, so a comparison that stops at the end of
    // either text would fail.
    EXPECT_FALSE(settings_key_equals("lcd", "lcd_boost"));
    EXPECT_FALSE(settings_key_equals("lcd_boost", "lcd"));
    // A null on either side compares unequal, so callers may pass a missing key.
    EXPECT_FALSE(settings_key_equals(nullptr, "lcd"));
    EXPECT_FALSE(settings_key_equals("lcd", nullptr));
}

} // namespace
} // namespace halvane
