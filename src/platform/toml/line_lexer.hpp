// The line-based TOML subset of the per-game files: "[section]" headers and
// "key = value" lines, "#" comments outside double quotes, a value in double
// quotes taken as written (no escapes) and "TBD" read as an empty value.
// "[[name]]" starts one more entry of an array of tables.
// Everything else is raw text; a line that is neither a header nor holds "="
// is passed over.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvane {

// The text without leading and trailing space, tab, LF, VT, FF and CR.
std::string_view config_trim(std::string_view text);

namespace toml {

enum class LineKind : std::uint8_t {
    kSkip,       // blank, comment only, or no "="
    kSection,    // "[name]": `name` holds the trimmed name
    kKeyValue,   // `key` and `value` hold the trimmed, unquoted texts
    kArrayTable, // "[[name]]": `name` holds the trimmed name
};

struct Line {
    LineKind kind = LineKind::kSkip;
    std::string_view name;
    std::string_view key;
    std::string_view value;
};

// Classifies one line given without its line feed. The views point into `raw`.
Line lex_line(std::string_view raw);

// Walks a whole text line by line (lines end at LF), yielding headers and key
// lines and tracking the current section, which starts empty. After an
// array-table header the section is the header as written ("[[name]]"), so
// readers of plain sections never take its keys for their own.
class LineLexer {
public:
    explicit LineLexer(std::string_view text) : rest_(text) {}

    // The next header or key line; false at the end of the text.
    bool next(Line& line);
    std::string_view section() const { return section_; }
    // 1-based number of the line last returned by next().
    std::size_t line_number() const { return line_number_; }

private:
    std::string_view rest_;
    std::string_view section_;
    bool done_ = false;
    std::size_t line_number_ = 0;
};

} // namespace toml
} // namespace halvane
