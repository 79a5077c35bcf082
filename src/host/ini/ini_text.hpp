// Text rules shared by the settings files: ASCII case folding, booleans and
// the keys the [video] section owns.
#pragma once

#include <string_view>

namespace halvane {

// The blanks the dialect trims: spaces and tabs.
inline bool is_ini_blank(char c) {
    return c == ' ' || c == '\t';
}

// `s` without its leading blanks.
inline std::string_view skip_ini_blanks(std::string_view s) {
    while (!s.empty() && is_ini_blank(s.front()))
        s.remove_prefix(1);
    return s;
}

// `s` without its trailing blanks.
inline std::string_view drop_ini_blanks_back(std::string_view s) {
    while (!s.empty() && is_ini_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal ignoring ASCII case, over the whole texts (the locale never decides).
bool equals_ignore_case(std::string_view a, std::string_view b);

// "1", "true", "on", "yes" store true and "0", "false", "off", "no" store false,
// in any case; each answers true. Null, empty or any other text answers false
// and leaves `*out` as it was.
bool parse_bool_text(const char* text, bool* out);

// strtod in the classic locale, whatever the program's: the files always
// write a decimal point.
double classic_strtod(const char* text, char** end);

// Whether `line` is a key line ("key = value") whose key, trimmed and in any
// case, is one of the display-effect keys the settings writer owns in [video].
bool is_video_ini_key(std::string_view line);

} // namespace halvane
