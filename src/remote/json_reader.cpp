/*
 * Parses one JSON text by recursive descent over a shared cursor, looks up members in the result
 * and escapes text for replies. parse_json_request starts at depth 0; parse_json_value picks a
 * reader from the next byte, and arrays and objects call back into it one level deeper. On success
 * a reader leaves the cursor just past what it consumed. On failure it records the error and
 * returns false, which its callers pass up. The lookups report no errors and answer with null,
 * zero or the caller's fallback.
 */
#include "remote/json_reader.hpp"

#include "runtime/config/value_parse.hpp"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace halvane {

namespace {

// Numbers read the same whatever locale the process runs under.
locale_t c_locale() {
    // Created on first use and kept for the life of the process; a function-local static is
    // initialised once even if several threads arrive together.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

bool is_space(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

void skip_space(JsonParser& p) {
    while (p.pos < p.text.size() && is_space(p.text[p.pos]))
        ++p.pos;
}

// Looser than the number grammar: it only finds where the run ends, and strtod_l then decides
// whether the whole run is a number.
bool in_number_run(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The four digits at `at`, or -1 with `*bad` on the first byte that is not one.
long hex_unit(std::string_view text, std::size_t at, std::size_t* bad) {
    // The caller must already have checked that four bytes remain, because the index is not tested
    // here.
    long unit = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        int d = hex_digit(text[at + i]);
        if (d < 0) {
            *bad = at + i;
            return -1;
        }
        unit = unit << 4 | d;
    }
    return unit;
}

// The first byte carries the top bits and each later one six more: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// `pos` just past the "u" of an escape whose backslash is at pos - 2.
bool parse_unicode_escape(JsonParser& p, std::string& out) {
    const std::size_t backslash = p.pos - 2;
    // Counted from the backslash: itself, the "u" and four digits. hex_unit relies on this check.
    if (p.text.size() - backslash < 6) {
        p.fail("short unicode escape");
        return false;
    }
    std::size_t bad = 0;
    long unit = hex_unit(p.text, p.pos, &bad);
    if (unit < 0) {
        // The reported offset is one past the offending byte, as it is for an unknown one-letter
        // escape.
        p.pos = bad + 1;
        p.fail("bad unicode escape");
        return false;
    }
    p.pos = backslash + 6;
    // A high unit joins only a following low unit; anything else after it is
    // read as an escape of its own, so no character is lost.
    if (unit >= 0xD800 && unit <= 0xDBFF && p.text.size() - backslash >= 12 &&
        p.text[backslash + 6] == '\\' && p.text[backslash + 7] == 'u') {
        // If these digits are malformed the result is -1 and the test below fails. The cursor then
        // stays in front of the second escape, which is read next and reports its own error.
        long low = hex_unit(p.text, backslash + 8, &bad);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            // Each unit carries ten bits on top of 0x10000: D83D and DE00 give 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            p.pos = backslash + 12;
            return true;
        }
    }
    append_utf8(out, static_cast<unsigned long>(unit));
    return true;
}

// After an element: a comma (`*more`) or the closing byte, else `message`.
bool comma_or_close(JsonParser& p, char close, const char* message, bool* more) {
    skip_space(p);
    // The end of the text reads as NUL, which matches neither byte wanted, so it takes the error
    // path as well.
    const char c = p.pos < p.text.size() ? p.text[p.pos] : '\0';
    if (c != ',' && c != close) {
        p.fail(message);
        return false;
    }
    ++p.pos;
    *more = c == ',';
    return true;
}

// Also receives any byte that starts no other kind of value, hence "expected value" when the run
// is empty.
bool parse_number(JsonParser& p, JsonValue& out) {
    const std::size_t start = p.pos;
    std::size_t end = start;
    if (end < p.text.size() && (p.text[end] == '+' || p.text[end] == '-'))
        ++end;
    while (end < p.text.size() && in_number_run(p.text[end]))
        ++end;
    if (end == start) {
        p.fail("expected value");
        return false;
    }
    out.kind = kJsonNumber;
    // strtod_l needs a terminating NUL, which a view into the request does not guarantee.
    const std::string run(p.text.substr(start, end - start));
    char* stop = nullptr;
    out.number = strtod_l(run.c_str(), &stop, c_locale());
    // Moved before the check, so the error for a bad number gives the offset after the whole run.
    p.pos = end;
    // The conversion must use up the run: "1.5" passes, but in "1-2" it stops after the 1 and the
    // number is refused.
    if (stop != run.c_str() + run.size()) {
        p.fail("bad number");
        return false;
    }
    return true;
}

} // namespace

void JsonParser::fail(const char* message) {
    if (!error.empty())
        return;
    // Holds only the offset part; the message goes into the string directly, so its length does
    // not matter here.
    char buf[96];
    std::snprintf(buf, sizeof buf, " at offset %zu", pos);
    error = message;
    error += buf;
}

bool parse_json_value(JsonParser& p, JsonValue& out, int depth) {
    // Depth 64 itself is accepted: 64 arrays around a number parse, because the number sits at
    // depth 64, and one more array fails.
    if (depth > kJsonMaxDepth) {
        p.fail("nesting too deep");
        return false;
    }
    // Nested calls share the same text, so checking its length once is enough.
    if (depth == 0 && p.text.size() > kJsonMaxText) {
        p.pos = 0; // the text as a whole is refused
        p.fail("text too long");
        return false;
    }
    skip_space(p);
    if (p.pos >= p.text.size()) {
        p.fail("unexpected end");
        return false;
    }
    switch (p.text[p.pos]) {
    case '"':
        out.kind = kJsonString;
        return parse_json_string(p, out.string);
    case '[':
        return parse_json_array(p, out, depth);
    case '{':
        return parse_json_object(p, out, depth);
    case 't':
        // The kind and value are filled in before the spelling is checked, so they mean nothing if
        // the call returns false.
        out.kind = kJsonBool;
        out.boolean = true;
        return parse_json_literal(p, "true");
    case 'f':
        out.kind = kJsonBool;
        out.boolean = false;
        return parse_json_literal(p, "false");
    case 'n':
        out.kind = kJsonNull;
        return parse_json_literal(p, "null");
    default:
        return parse_number(p, out);
    }
}

bool parse_json_array(JsonParser& p, JsonValue& out, int depth) {
    out.kind = kJsonArray;
    ++p.pos;
    skip_space(p);
    // The empty array is handled apart because the loop demands a value after the bracket and
    // after each comma. That also makes the trailing comma in "[1,]" an error.
    if (p.pos < p.text.size() && p.text[p.pos] == ']') {
        ++p.pos;
        return true;
    }
    for (bool more = true; more;) {
        JsonValue item;
        if (!parse_json_value(p, item, depth + 1))
            return false;
        // Stored only once complete, so an element that failed to parse never appears in `items`.
        out.items.push_back(std::move(item));
        if (!comma_or_close(p, ']', "expected , or ]", &more))
            return false;
    }
    return true;
}

bool parse_json_object(JsonParser& p, JsonValue& out, int depth) {
    out.kind = kJsonObject;
    ++p.pos;
    skip_space(p);
    if (p.pos < p.text.size() && p.text[p.pos] == '}') {
        ++p.pos;
        return true;
    }
    for (bool more = true; more;) {
        skip_space(p);
        // A trailing comma ends up here, since the closing brace is not a quote.
        if (p.pos >= p.text.size() || p.text[p.pos] != '"') {
            p.fail("expected key");
            return false;
        }
        std::string key;
        if (!parse_json_string(p, key))
            return false;
        skip_space(p);
        if (p.pos >= p.text.size() || p.text[p.pos] != ':') {
            p.fail("expected :");
            return false;
        }
        ++p.pos;
        JsonValue value;
        if (!parse_json_value(p, value, depth + 1))
            return false;
        // A repeated key keeps its last value: {"a":1,"a":2} ends with a = 2.
        out.members.insert_or_assign(std::move(key), std::move(value));
        if (!comma_or_close(p, '}', "expected , or }", &more))
            return false;
    }
    return true;
}

bool parse_json_string(JsonParser& p, std::string& out) {
    out.clear();
    ++p.pos;
    for (;;) {
        if (p.pos >= p.text.size()) {
            p.fail("unterminated string");
            return false;
        }
        // Consumed before it is examined, so the cursor is already past the closing quote on
        // return, and parse_unicode_escape finds the backslash two bytes behind it.
        const char c = p.text[p.pos++];
        if (c == '"')
            return true;
        if (c != '\\') {
            // Any other byte is copied as it stands, including the bytes of UTF-8 sequences and
            // raw line feeds.
            out += c;
            continue;
        }
        if (p.pos >= p.text.size()) {
            p.fail("unterminated string");
            return false;
        }
        switch (p.text[p.pos++]) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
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
        case 'u':
            if (!parse_unicode_escape(p, out))
                return false;
            break;
        default:
            p.fail("bad escape");
            return false;
        }
    }
}

bool parse_json_literal(JsonParser& p, std::string_view literal) {
    // substr clips at the end of the text, so a cut-off "tru" simply compares unequal. What
    // follows the word is left to the caller: "truex" passes here, and parse_json_request then
    // refuses the "x".
    if (p.text.substr(p.pos, literal.size()) != literal) {
        p.fail("bad literal");
        return false;
    }
    p.pos += literal.size();
    return true;
}

bool parse_json_request(std::string_view text, JsonValue& out, std::string& error) {
    JsonParser p{text};
    bool ok = parse_json_value(p, out, 0);
    if (ok) {
        skip_space(p);
        if (p.pos < p.text.size()) {
            p.fail("unexpected text after value");
            ok = false;
        }
    }
    // Assigned on success too, which clears any message left in `error` by an earlier call.
    error = std::move(p.error);
    return ok;
}

// The pointer refers into `v`, so it must not be used after `v` or that member is changed or
// destroyed.
const JsonValue* json_find_member(const JsonValue& v, std::string_view key) {
    if (v.kind != kJsonObject)
        return nullptr;
    auto it = v.members.find(std::string(key));
    return it == v.members.end() ? nullptr : &it->second;
}

double json_member_number(const JsonValue& v, std::string_view key) {
    const JsonValue* m = json_find_member(v, key);
    return m && m->kind == kJsonNumber ? m->number : 0.0;
}

std::string json_member_string(const JsonValue& v, std::string_view key,
                               const std::string& fallback) {
    const JsonValue* m = json_find_member(v, key);
    return m && m->kind == kJsonString ? m->string : fallback;
}

std::int64_t json_member_int(const JsonValue& v, std::string_view key, std::int64_t fallback) {
    const JsonValue* m = json_find_member(v, key);
    if (!m)
        return fallback;
    if (m->kind == kJsonNumber) {
        // -2^63 and 2^63 are exact doubles; NaN fails both tests.
        if (m->number >= -9223372036854775808.0 && m->number < 9223372036854775808.0)
            return static_cast<std::int64_t>(m->number);
        return fallback;
    }
    if (m->kind == kJsonString) {
        const char* s = m->string.c_str();
        char* stop = nullptr;
        // Base 0 reads "0x10" as 16 and "010" as 8. One leading number is enough, so "12abc" gives
        // 12, while text with no digits leaves `stop` at the start and yields the fallback.
        long long n = strtoll_l(s, &stop, 0, c_locale());
        return stop != s ? static_cast<std::int64_t>(n) : fallback;
    }
    return fallback;
}

void append_json_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed
            // and be escaped as a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                // The escape is six characters, so it fits with its NUL.
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
}

std::string json_error_reply(std::string_view message) {
    std::string reply = "{\"ok\":false,\"error\":\"";
    append_json_escaped(reply, message);
    reply += "\"}";
    return reply;
}

} // namespace halvane
