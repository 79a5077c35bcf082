#include "runtime/config/value_parse.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace halvane {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtof would also read "0x1p3" as a hex float; these readers are decimal only.
bool has_hex_prefix(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    return i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
}

} // namespace

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool parse_int_value(std::string_view text, std::int32_t& out) {
    // A copy, so that strtol stops at the end of the view (and at an embedded NUL).
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(begin, &end, 0);
    if (end == begin || end != begin + s.size())
        return false;
    // strtol saturates at the long limits with ERANGE; narrow to i32 the same way.
    constexpr long lo = std::numeric_limits<std::int32_t>::min();
    constexpr long hi = std::numeric_limits<std::int32_t>::max();
    out = static_cast<std::int32_t>(value < lo ? lo : value > hi ? hi : value);
    return true;
}

bool parse_float_value(std::string_view text, float& out) {
    const std::string s(text);
    if (has_hex_prefix(s))
        return false;
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    float value = std::strtof(begin, &end);
    if (end == begin || end != begin + s.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

float parse_leading_float(std::string_view text) {
    const std::string s(text);
    if (has_hex_prefix(s))
        return 0.0f; // the decimal reading stops after the "0"
    return std::strtof(s.c_str(), nullptr);
}

std::uint32_t parse_hex_u32(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty())
        return 0;
    std::uint32_t value = 0;
    for (char c : text) {
        int d = hex_digit(c);
        if (d < 0 || value > 0x0FFFFFFFu)
            return 0;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

bool parse_u64_value(std::string_view text, std::uint64_t& out) {
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false; // strtoull would accept white space and a sign (and negate)
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(begin, &end, 0);
    if (errno == ERANGE || end != begin + s.size())
        return false;
    out = value;
    return true;
}

} // namespace halvane
