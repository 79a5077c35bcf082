/*
 * Holds the matching and number rules that do not depend on the program's locale. Key and boolean
 * comparisons both go through equals_ignore_case, which folds only A to Z, while classic_strtod
 * pins number parsing to the "C" locale.
 */
#include "host/ini/ini_text.hpp"

#include <array>
#include <cstdlib>
#include <locale.h>

namespace halvane {

bool equals_ignore_case(std::string_view a, std::string_view b) {
    // Equal lengths are needed for the loop, which indexes both texts by the size of the first.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

// The whole text must match a word, so "true " with a trailing blank is refused.
bool parse_bool_text(const char* text, bool* out) {
    if (text == nullptr || out == nullptr || *text == '\0')
        return false;
    static constexpr std::array<std::string_view, 4> kTrue{"1", "true", "on", "yes"};
    static constexpr std::array<std::string_view, 4> kFalse{"0", "false", "off", "no"};
    for (std::string_view word : kTrue)
        if (equals_ignore_case(text, word)) {
            *out = true;
            return true;
        }
    for (std::string_view word : kFalse)
        if (equals_ignore_case(text, word)) {
            *out = false;
            return true;
        }
    return false;
}

double classic_strtod(const char* text, char** end) {
    // Created on the first call and kept for the life of the program, so later calls pay only for
    // the parsing.
    static const locale_t classic = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return ::strtod_l(text, end, classic);
}

// Looks at the line alone, not at the section it stands in. "  LCD_Boost = 2" matches, while "#
// lcd_boost = 2" does not, because its key would be "# lcd_boost".
bool is_video_ini_key(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    const std::string_view key = drop_ini_blanks_back(skip_ini_blanks(line.substr(0, eq)));
    static constexpr std::array<std::string_view, 8> kVideoKeys{
        "lcd_shader", "lcd_boost",      "lcd_dither",     "lcd_deband",
        "lcd_border", "lcd_grid_alpha", "edge_smoothing", "sharp_filter"};
    for (std::string_view video_key : kVideoKeys)
        if (equals_ignore_case(key, video_key))
            return true;
    return false;
}

} // namespace halvane
