/*
 * Compares a key with a fixed chain of names and hands its text to a reader for flags, view words,
 * integers or decimals. A reader writes its field once the whole text has been accepted, so a
 * refused value keeps what the record held before. Numbers outside their range are clamped rather
 * than refused. The caller gets no answer, so unknown keys and refused values pass silently.
 */
#include "runtime/settings/apply_user_setting.hpp"

#include <cerrno>
#include <cmath>

#include "host/ini/ini_text.hpp"

namespace halvane {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void read_flag(const char* value, std::uint8_t& field) {
    bool on = false;
    if (parse_bool_text(value, &on))
        field = on ? 1 : 0;
}

void read_view(const char* value, std::int32_t& mode) {
    static constexpr struct {
        const char* word;
        std::int32_t mode;
    } kWords[] = {{"native", 0}, {"0", 0},    {"adaptive", 1}, {"1", 1},
                  {"fixed", 2},  {"16:9", 2}, {"16x9", 2},     {"2", 2}};
    // Several spellings share a mode: "fixed", "16:9", "16x9" and "2" all give 2. With no match
    // the loop ends and the mode stays.
    for (const auto& w : kWords)
        if (settings_key_equals(value, w.word)) {
            mode = w.mode;
            return;
        }
}

} // namespace

bool settings_key_equals(const char* a, const char* b) {
    return a != nullptr && b != nullptr && equals_ignore_case(a, b);
}

bool parse_setting_int(const char* text, std::int32_t lo, std::int32_t hi, std::int32_t* out) {
    if (text == nullptr || out == nullptr)
        return false;
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Refuses an empty text, a lone sign and a doubled one such as "+-3".
    if (!is_digit(*p))
        return false;
    // Past this every value lies beyond any i32 bound, so the digits after it
    // no longer change the result and the sum cannot overflow.
    constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
    std::int64_t magnitude = 0;
    for (; is_digit(*p); ++p)
        if (magnitude < kSaturated)
            magnitude = magnitude * 10 + (*p - '0');
    if (*p != '\0')
        return false;
    // Clamped while still 64 bits wide: "5000000000" limited to 0..100 gives 100, where narrowing
    // first would wrap.
    const std::int64_t value = negative ? -magnitude : magnitude;
    *out = static_cast<std::int32_t>(value < lo ? lo : value > hi ? hi : value);
    return true;
}

bool parse_setting_float(const char* text, float lo, float hi, float* out) {
    if (text == nullptr || out == nullptr)
        return false;
    // Only peeks past the sign; the conversion starts again at text, so the sign still counts.
    const char* p = text;
    if (*p == '-' || *p == '+')
        ++p;
    // strtod would also skip blanks and read hexadecimal numbers.
    if (!is_digit(*p) && *p != '.')
        return false;
    // "0x10" begins with a digit and so passes the test above.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return false;
    char* end = nullptr;
    // Cleared first, because a stale ERANGE would be mistaken for this conversion's overflow.
    errno = 0;
    const double value = classic_strtod(text, &end);
    if (end == text || *end != '\0' || std::isnan(value))
        return false;
    // An overflow such as "1e999" is infinite with ERANGE set and goes on to the clamp, which
    // gives hi.
    if (std::isinf(value) && errno != ERANGE)
        return false;
    *out = value < lo ? lo : value > hi ? hi : static_cast<float>(value);
    return true;
}

void apply_user_setting(UserSettings& s, const char* key, const char* value) {
    if (key == nullptr || value == nullptr)
        return;
    const auto is = [key](const char* name) { return settings_key_equals(key, name); };
    if (is("fullscreen")) {
        // The answer can be ignored here and below: false means the field was not touched.
        parse_setting_int(value, 0, 2, &s.fullscreen);
    } else if (is("scale")) {
        parse_setting_int(value, 1, 8, &s.scale);
    } else if (is("linear_filter")) {
        read_flag(value, s.linear_filter);
    } else if (is("show_fps")) {
        read_flag(value, s.show_fps);
    } else if (is("view_width")) {
        // The record's default of 0 cannot be set through this key, since "0" is raised to 240.
        parse_setting_int(value, 240, 1024, &s.view_width);
    } else if (is("view")) {
        read_view(value, s.view_mode);
    } else if (is("audio_enabled") || is("enabled")) {
        read_flag(value, s.audio_enabled);
    } else if (is("volume")) {
        parse_setting_int(value, 0, 100, &s.volume);
    } else if (is("state_slot")) {
        parse_setting_int(value, 1, 9, &s.state_slot);
    } else if (is("fast_forward_multiplier")) {
        parse_setting_int(value, 2, 10, &s.fast_forward_multiplier);
    } else if (is("frame_interp")) {
        read_flag(value, s.frame_interp);
    } else if (is("frame_blend")) {
        // The key is a switch but the field is a float, so only 0.0 and 1.0 can come from it.
        bool on = false;
        if (parse_bool_text(value, &on))
            s.frame_blend = on ? 1.0f : 0.0f;
    } else if (is("lcd") || is("lcd_shader")) {
        read_flag(value, s.lcd_shader);
    } else if (is("lcd_boost")) {
        parse_setting_float(value, 1.0f, 3.0f, &s.lcd_boost);
    } else if (is("lcd_dither")) {
        parse_setting_float(value, 0.0f, 2.0f, &s.lcd_dither);
    } else if (is("lcd_deband")) {
        parse_setting_float(value, 0.0f, 16.0f, &s.lcd_deband);
    } else if (is("lcd_border")) {
        read_flag(value, s.lcd_border);
    } else if (is("sharp_filter")) {
        read_flag(value, s.sharp_filter);
    } else if (is("edge_smoothing")) {
        read_flag(value, s.edge_smoothing);
    } else if (is("lcd_grid_alpha")) {
        parse_setting_float(value, 0.0f, 1.0f, &s.lcd_grid_alpha);
    }
}

} // namespace halvane
