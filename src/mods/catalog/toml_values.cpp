/*
 * Scans one piece of text at a time, byte by byte, and keeps no state between calls. A caller cuts
 * the comment off first, because the value parsers refuse whatever follows a value. The comment
 * cutter and the list splitter both track quotes and backslashes as they go, and must agree with
 * the string parser on which quote ends a string. The list parser only finds the commas and hands
 * each piece to the string parser.
 */
#include "mods/catalog/toml_values.hpp"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/toml/line_lexer.hpp"

namespace halvane {

std::string_view toml_strip_comment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        // Skipping the byte after a backslash keeps an escaped quote from ending the string: in
        // "a\"#b" # c the first '#' stays and the second one cuts.
        if (quoted && ch == '\\')
            ++i;
        else if (ch == '"')
            quoted = !quoted;
        else if (ch == '#' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

std::string_view toml_trim(std::string_view text) {
    return config_trim(text);
}

bool toml_parse_int(std::string_view text, std::int64_t& out) {
    // strtoll needs a NUL-terminated text, which a view does not promise, hence the copy.
    const std::string digits(toml_trim(text));
    if (digits.empty())
        return false;
    // strtoll sets errno only on failure, so a value left by an earlier call would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, 10);
    // The end test refuses "12x", and errno refuses 9223372036854775808, one past the largest
    // value.
    if (errno != 0 || end != digits.c_str() + digits.size())
        return false;
    out = v;
    return true;
}

bool toml_parse_bool(std::string_view text, bool& out) {
    text = toml_trim(text);
    if (text == "true")
        out = true;
    else if (text == "false")
        out = false;
    else
        return false;
    return true;
}

bool toml_parse_string(std::string_view text, std::string& out) {
    text = toml_trim(text);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    out.clear();
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\\') {
            out += inner[i];
            continue;
        }
        // A backslash as the last inner byte has nothing to escape, so "a\" fails here.
        if (++i == inner.size())
            return false;
        switch (inner[i]) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        default:
            return false;
        }
    }
    return true;
}

bool toml_parse_string_list(std::string_view text, std::vector<std::string>& out) {
    text = toml_trim(text);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return false;
    const std::string_view inner = toml_trim(text.substr(1, text.size() - 2));
    // Gathered aside so that a bad item late in the list leaves `out` as it was.
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char ch = inner[i];
        if (quoted && ch == '\\') {
            ++i;
        } else if (ch == '"') {
            quoted = !quoted;
        } else if (ch == ',' && !quoted) {
            const std::string_view piece = toml_trim(inner.substr(start, i - start));
            // An empty piece is refused, so ["a",,"b"] and [,] both fail.
            if (piece.empty() || !toml_parse_string(piece, item))
                return false;
            items.push_back(std::move(item));
            start = i + 1;
        }
    }
    // Whatever follows the last comma; nothing there ends the list.
    const std::string_view rest = toml_trim(inner.substr(start));
    // After a trailing comma `start` equals the size of `inner`, which substr still accepts and
    // answers with an empty view.
    if (!rest.empty()) {
        if (!toml_parse_string(rest, item))
            return false;
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
}

} // namespace halvane
