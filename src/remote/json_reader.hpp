// A small recursive-descent JSON reader for request lines that arrive over the
// network, the member lookups their handlers use, and the escaped error reply.
// Parsing never throws or prints on bad input: the first error is kept in the
// parser as "<message> at offset <n>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace halvane {

inline constexpr std::uint32_t kJsonNull = 0;
inline constexpr std::uint32_t kJsonBool = 1;
inline constexpr std::uint32_t kJsonNumber = 2;
inline constexpr std::uint32_t kJsonString = 3;
inline constexpr std::uint32_t kJsonArray = 4;
inline constexpr std::uint32_t kJsonObject = 5;

// Nesting beyond this depth is refused, which bounds the recursion.
inline constexpr int kJsonMaxDepth = 64;
// The longest text the reader accepts: the server's bound on one line.
inline constexpr std::size_t kJsonMaxText = 262144;

// One value of any kind; only the payload that matches `kind` is meaningful.
struct JsonValue {
    std::uint32_t kind = kJsonNull;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<JsonValue> items;
    // One entry per key, in byte-wise key order (not text order).
    std::map<std::string, JsonValue> members;
};

// The state of one parse. `text` is not owned and needs no NUL terminator.
struct JsonParser {
    std::string_view text;
    std::size_t pos = 0;
    std::string error;

    JsonParser() = default;
    explicit JsonParser(std::string_view line) : text(line) {}

    // Records "<message> at offset <pos>" unless an error is already recorded.
    void fail(const char* message);
};

// Each returns false with `error` set on bad input; `out` then holds whatever
// was built before the error. A value at depth 0 is refused with "text too
// long at offset 0" when the whole text exceeds kJsonMaxText.
bool parse_json_value(JsonParser& p, JsonValue& out, int depth);
bool parse_json_array(JsonParser& p, JsonValue& out, int depth);  // `pos` on "["
bool parse_json_object(JsonParser& p, JsonValue& out, int depth); // `pos` on "{"
bool parse_json_string(JsonParser& p, std::string& out);          // `pos` on the quote
bool parse_json_literal(JsonParser& p, std::string_view literal);

// A whole request line: one value between optional whitespace and nothing
// else ("unexpected text after value" otherwise).
bool parse_json_request(std::string_view text, JsonValue& out, std::string& error);

// Null when `v` is not an object or has no member `key`.
const JsonValue* json_find_member(const JsonValue& v, std::string_view key);
// The member's number, or 0.0 when it is missing or not a number.
double json_member_number(const JsonValue& v, std::string_view key);
std::string json_member_string(const JsonValue& v, std::string_view key,
                               const std::string& fallback);
// A number truncated toward zero, or a string read by strtoll in base 0; the
// fallback for anything else, including numbers no int64 can hold.
std::int64_t json_member_int(const JsonValue& v, std::string_view key, std::int64_t fallback);

// Appends `text` escaped for the inside of a JSON string: tab, line feed and
// carriage return as their two-character escapes, quote and backslash behind a
// backslash, other bytes below 0x20 as \u00XX; every other byte unchanged.
void append_json_escaped(std::string& out, std::string_view text);
// {"ok":false,"error":"<escaped message>"}, without a line end.
std::string json_error_reply(std::string_view message);

} // namespace halvane
