/*
 * Value rules shared by the command line and the per-game file; the two apply functions write
 * their output only when they return true.
 */
#include "runtime/config/launch_config.hpp"

#include "runtime/config/value_parse.hpp"

namespace halvane {

bool is_cli_value_flag(std::string_view option) {
    for (const CliValueFlag& flag : kCliValueFlags) {
        if (flag.length == option.size() && option == std::string_view(flag.name, flag.length))
            return true;
    }
    return false;
}

std::string config_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool apply_widescreen(std::int32_t n, std::int32_t& view_width) {
    // Checked before the arithmetic, so the sum cannot overflow: the largest margin gives
    // 2147483646.
    if (n < 0 || n > kMaxWidescreenMargin)
        return false;
    view_width = kNativeViewWidth + 2 * n;
    return true;
}

bool apply_touch_pad_scale(std::string_view text, float& scale) {
    float value = parse_leading_float(text);
    // Written as a negated range so that a NaN, which fails both comparisons, is refused.
    if (!(value >= 0.5f && value <= 1.5f))
        return false;
    scale = value;
    return true;
}

} // namespace halvane
