// The line rules and scalar forms of the mod files (package manifests and the
// user's mod state file): '#' comments outside double-quoted strings, strings
// with five escapes, base-10 integers, true/false, and lists of strings.
// Every parser trims its input first and writes its out value only on success
// (a string parse clears and refills it once the outer quotes are found).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halvane {

// The line before its first '#' outside a string; inside a string a backslash
// makes the next byte ordinary. An unterminated string runs to the end.
std::string_view toml_strip_comment(std::string_view line);
// Without leading and trailing space, TAB, LF, VT, FF and CR.
std::string_view toml_trim(std::string_view text);
// Base 10, optional sign, signed 64-bit range, nothing after it.
bool toml_parse_int(std::string_view text, std::int64_t& out);
// Exactly "true" or "false".
bool toml_parse_bool(std::string_view text, bool& out);
// "..." with the escapes \" \\ \n \r \t; any other byte after a backslash fails.
bool toml_parse_string(std::string_view text, std::string& out);
// [ "a", "b" ] with an optional trailing comma; [] is an empty list.
bool toml_parse_string_list(std::string_view text, std::vector<std::string>& out);

} // namespace halvane
