// Reading and replacing the settings files. Only regular files of at most
// kMaxIniFileBytes are read (links followed); a writer never replaces a file
// it could not read whole, and replaces the rest crash-safely.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace halvane {

inline constexpr std::size_t kMaxIniFileBytes = std::size_t{1} << 20;

enum class IniFileRead {
    kRead,
    kMissing,    // no such file: reads as empty
    kUnreadable, // exists but cannot be read whole; `reason` says why
};

IniFileRead read_ini_file(const std::string& path, std::string& text, std::string* reason);

// The file's lines as the writers see them: split at line feeds, each without
// its trailing carriage returns; a final line feed ends the last line.
std::vector<std::string> split_ini_lines(std::string_view text);

// Drops the empty lines (no characters at all) at the end of `lines`.
void drop_trailing_empty_lines(std::vector<std::string>& lines);

// Reads `path`, builds the new text from the old one with `compose` and
// replaces the file with it. Answers false, with
// "settings: could not update <path>: <reason>" on standard error, when the old
// file cannot be read or the new one cannot be written; the old bytes then stay.
bool rewrite_ini_file(const std::string& path,
                      const std::function<std::string(std::string_view old_text)>& compose);

// The float as the standard stream writes it by default (six significant
// digits, fixed or exponent form, whichever is shorter), in every locale.
std::string format_ini_float(float value);

} // namespace halvane
