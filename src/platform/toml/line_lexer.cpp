/*
 * Splits configuration text into headers and key lines without copying: the results are views into
 * the caller's text, which must outlive them. LineLexer::next cuts off one line at a time, has
 * lex_line classify it, and keeps the section and line number up to date while passing over lines
 * that carry nothing.
 */
#include "platform/toml/line_lexer.hpp"

namespace halvane {

namespace {

bool is_config_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Up to the first "#" outside double quotes; the quote state flips at every quote.
std::string_view cut_comment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return line.substr(0, i);
    }
    return line;
}

// Quotes go first, so a quoted "TBD" is empty too. Spaces inside the quotes stay, and a lone quote
// is left as it is.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    if (value == "TBD")
        return {};
    return value;
}

} // namespace

std::string_view config_trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_config_space(text[begin]))
        ++begin;
    while (end > begin && is_config_space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

namespace toml {

Line lex_line(std::string_view raw) {
    Line line;
    std::string_view text = config_trim(cut_comment(raw));
    if (text.empty())
        return line;
    // Tested before the single bracket, which "[[x]]" would match as well. The size check keeps
    // the two bracket pairs from overlapping in "[[]".
    if (text.size() >= 4 && text.substr(0, 2) == "[[" && text.substr(text.size() - 2) == "]]") {
        line.kind = LineKind::kArrayTable;
        line.name = config_trim(text.substr(2, text.size() - 4));
        return line;
    }
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        line.kind = LineKind::kSection;
        line.name = config_trim(text.substr(1, text.size() - 2));
        return line;
    }
    // The first "=" splits, so "a = b=c" gives the key "a" and the value "b=c".
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return line;
    line.kind = LineKind::kKeyValue;
    line.key = config_trim(text.substr(0, eq));
    line.value = unquote(config_trim(text.substr(eq + 1)));
    return line;
}

bool LineLexer::next(Line& line) {
    while (!done_) {
        std::size_t lf = rest_.find('\n');
        std::string_view raw = rest_.substr(0, lf);
        if (lf == std::string_view::npos)
            done_ = true;
        else
            rest_.remove_prefix(lf + 1);
        // Skipped lines count too, so the number matches the place in the text.
        ++line_number_;
        line = lex_line(raw);
        if (line.kind == LineKind::kSection)
            section_ = line.name;
        else if (line.kind == LineKind::kArrayTable)
            section_ = config_trim(cut_comment(raw));
        if (line.kind != LineKind::kSkip)
            return true;
    }
    return false;
}

} // namespace toml
} // namespace halvane
