// The line dialect every section reader of the settings files shares:
// "[section]" headers, "key = value # comment" lines, "#" and ";" comments.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace halvane {

// Longer lines are skipped whole, so no tail of one is ever read as a line.
inline constexpr std::size_t kMaxIniLineBytes = std::size_t{64} << 10;

// Called with the key (trailing blanks removed) and the value (leading and
// trailing blanks and any "#" comment removed) of one key line.
using IniKeyHandler = std::function<void(const char* key, const char* value)>;

// Hands every key line inside each occurrence of `section` (the header's name
// compared ignoring ASCII case, untrimmed) to `handler` in file order. Lines
// holding a NUL byte are skipped.
void for_each_ini_key(std::string_view text, std::string_view section,
                      const IniKeyHandler& handler);

// The same over the file at `path`; a file that cannot be read is skipped.
void read_ini_section(const std::string& path, std::string_view section,
                      const IniKeyHandler& handler);

} // namespace halvane
