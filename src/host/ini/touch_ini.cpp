/*
 * Reads the on-screen pad's saved values from one ini section and writes them back as a new
 * section at the end of the file. Number parsing is done by small helpers that accept leading
 * digits and ignore what follows, so loose text still gives a value. Each field is optional
 * throughout: reading fills what it finds, and compose_touch_ini prints just the fields that are
 * set. Lines outside the replaced section are carried over in order.
 */
#include "host/ini/touch_ini.hpp"

#include <cmath>
#include <vector>

#include "host/ini/ini_file.hpp"
#include "host/ini/ini_reader.hpp"
#include "host/ini/ini_text.hpp"

namespace halvane {
namespace {

bool is_c_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Whether the text's leading decimal integer (as atoi reads it) is not zero.
bool leading_int_nonzero(const char* text) {
    // No number is built, so a long digit string cannot overflow. "-007" is true at the 7; "0x1"
    // stops at the x and is false. The text must end in a null character.
    while (is_c_space(*text))
        ++text;
    if (*text == '+' || *text == '-')
        ++text;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (*text != '0')
            return true;
    return false;
}

// The text's leading number as atof reads it, in the classic locale whatever
// the program's: 0 when there is none.
double leading_double(const char* text) {
    return classic_strtod(text, nullptr);
}

void read_toggle(const char* value, std::optional<float>& out) {
    const double v = leading_double(value);
    // Tested before the clamp because a NaN fails both comparisons there and would be stored.
    // Returning early keeps the earlier value. Otherwise 1.7 becomes 1, -3 becomes 0, and text
    // without a number stores 0.
    if (std::isnan(v))
        return;
    out = static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
}

} // namespace

void read_touch_ini(const std::string& path, std::string_view section, TouchIniValues& out) {
    read_ini_section(path, section, [&out](const char* key, const char* value) {
        if (equals_ignore_case(key, "pad_visible"))
            out.pad_visible = leading_int_nonzero(value);
        else if (equals_ignore_case(key, "toggle_x"))
            read_toggle(value, out.toggle_x);
        else if (equals_ignore_case(key, "toggle_y"))
            read_toggle(value, out.toggle_y);
    });
}

std::string compose_touch_ini(std::string_view old_text, const TouchIniValues& values) {
    std::vector<std::string> kept;
    bool dropping = false;
    for (std::string& line : split_ini_lines(old_text)) {
        const std::string_view start = skip_ini_blanks(line);
        // A prefix test, so a header followed by a comment is dropped too. `dropping` then removes
        // the lines below it until another line starts with '['.
        if (start.starts_with("[Touch]")) {
            dropping = true;
            continue;
        }
        if (start.starts_with('['))
            dropping = false;
        if (!dropping)
            kept.push_back(std::move(line));
    }
    // Trimming first keeps the blank line added before the new section from growing in number at
    // each save.
    drop_trailing_empty_lines(kept);

    std::string out;
    for (const std::string& line : kept) {
        out += line;
        out += '\n';
    }
    if (!kept.empty())
        out += '\n';
    out += "[Touch]\n";
    // This tests whether a value is present, not what it is: a hidden pad is still written, as
    // "0".
    if (values.pad_visible)
        out += std::string("pad_visible = ") + (*values.pad_visible ? "1" : "0") + "\n";
    if (values.toggle_x)
        out += "toggle_x = " + format_ini_float(*values.toggle_x) + "\n";
    if (values.toggle_y)
        out += "toggle_y = " + format_ini_float(*values.toggle_y) + "\n";
    return out;
}

bool save_touch_ini(const std::string& config_dir, const TouchIniValues& values) {
    if (config_dir.empty())
        return false;
    return rewrite_ini_file(config_dir + "/config.ini", [&values](std::string_view old_text) {
        return compose_touch_ini(old_text, values);
    });
}

} // namespace halvane
