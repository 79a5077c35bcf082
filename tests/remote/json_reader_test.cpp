// The JSON reader against a table of texts (value or exact error), the member
// lookups, and the error reply read back by the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "remote/json_reader.hpp"

namespace {

using halvane::JsonParser;
using halvane::JsonValue;

// A value as one line: strings in quotes with bytes outside printable ASCII
// as \xNN, objects in member order, numbers with %.17g.
std::string describe(const JsonValue& v) {
    switch (v.kind) {
    case halvane::kJsonNull:
        return "null";
    case halvane::kJsonBool:
        return v.boolean ? "true" : "false";
    case halvane::kJsonNumber: {
        char buf[40];
        // 17 significant digits tell any two finite doubles apart, and %g keeps whole numbers
        // short, so 1E+5 reads 100000 and an overflowed 1e999 reads inf.
        std::snprintf(buf, sizeof buf, "%.17g", v.number);
        return buf;
    }
    case halvane::kJsonString: {
        std::string s = "\"";
        // The loop variable is unsigned so that bytes from 0x80 up do not turn negative: 0xFF must
        // print as \xFF, not sign-extended to eight digits.
        for (unsigned char c : v.string) {
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                s += static_cast<char>(c);
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                s += buf;
            }
        }
        return s + "\"";
    }
    case halvane::kJsonArray: {
        std::string s = "[";
        for (const JsonValue& item : v.items) {
            if (s.size() > 1)
                s += ',';
            s += describe(item);
        }
        return s + "]";
    }
    case halvane::kJsonObject: {
        std::string s = "{";
        for (const auto& [key, value] : v.members) {
            if (s.size() > 1)
                s += ',';
            s += key;
            s += ':';
            s += describe(value);
        }
        return s + "}";
    }
    }
    // Reached only for a kind without a case above; the number then shows up in the failed
    // comparison.
    return "kind " + std::to_string(v.kind);
}

struct ParseCase {
    std::string text;
    std::string error; // empty: the parse succeeds
    std::string value; // describe() of the result when it succeeds
    std::size_t left;  // bytes after the value, for the caller to judge
};

TEST(JsonReader, ParsesOrFailsAtTheExactOffset) {
    // The outermost value is parsed at depth 0 and depth 64 is the deepest allowed, so 65 brackets
    // pass and the 66th, at offset 65, fails. Arrays and objects share the count: after 64
    // brackets the object at offset 64 still fits, but the array inside it at offset 69 does not.
    const std::string deep65 = std::string(65, '[') + std::string(65, ']');
    const std::string deep66 = std::string(66, '[') + std::string(66, ']');
    // A bad literal is reported at its first letter and a short unicode escape just after the u,
    // but a bad escape or hex digit just past the offending character. A number is taken as a run
    // of digits, signs, points and e, then converted as a whole, so 1-2 and --1 both fail at
    // offset 3, while 0x10 gives 0 and leaves three bytes. A surrogate pair joins into one
    // four-byte sequence: d83d and de00 make 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone half
    // becomes three bytes.
    const ParseCase cases[] = {
        // empty containers, with whitespace of all four kinds
        {"[ ]", "", "[]", 0},
        {"{ }", "", "{}", 0},
        {"\t\r\n [ 1 , [ ] , { } ]", "", "[1,[],{}]", 0},
        // nesting
        {deep65, "", deep65, 0},
        {deep66, "nesting too deep at offset 65", "", 0},
        {std::string(64, '[') + "{\"a\":[]}" + std::string(64, ']'),
         "nesting too deep at offset 69", "", 0},
        // structure
        {"[1,]", "expected value at offset 3", "", 0},
        {"[1 2]", "expected , or ] at offset 3", "", 0},
        {"[1", "expected , or ] at offset 2", "", 0},
        {"{\"a\":1,}", "expected key at offset 7", "", 0},
        {"{\"a\":1", "expected , or } at offset 6", "", 0},
        {"{\"a\":1 \"b\":2}", "expected , or } at offset 7", "", 0},
        {"{\"a\" 1}", "expected : at offset 5", "", 0},
        {"{a:1}", "expected key at offset 1", "", 0},
        {"{\"a\":}", "expected value at offset 5", "", 0},
        {"", "unexpected end at offset 0", "", 0},
        {"[ ", "unexpected end at offset 2", "", 0},
        {"@", "expected value at offset 0", "", 0},
        // literals
        {"true", "", "true", 0},
        {"false", "", "false", 0},
        {"tru", "bad literal at offset 0", "", 0},
        {"[fals]", "bad literal at offset 1", "", 0},
        {"nullx", "", "null", 1},
        // numbers: the run rule, and what strtod makes of it
        {"1e999", "", "inf", 0},
        {"-1e999", "", "-inf", 0},
        {"[+1,01,.5,5.,1E+5,-0.25]", "", "[1,1,0.5,5,100000,-0.25]", 0},
        {"-", "bad number at offset 1", "", 0},
        {".", "bad number at offset 1", "", 0},
        {"1e", "bad number at offset 2", "", 0},
        {"1-2", "bad number at offset 3", "", 0},
        {"--1", "bad number at offset 3", "", 0},
        {"0x10", "", "0", 3},
        // strings
        {"\"abc", "unterminated string at offset 4", "", 0},
        {"\"a\\", "unterminated string at offset 3", "", 0},
        {"\"\\q\"", "bad escape at offset 3", "", 0},
        {"\"\\\" \\\\ \\/ \\b\\f\\n\\r\\t\"", "", "\"\" \\x5C / \\x08\\x0C\\x0A\\x0D\\x09\"", 0},
        {"\"raw\x01\n\xff\"", "", "\"raw\\x01\\x0A\\xFF\"", 0},
        {"\"\\u00e9\"", "", "\"\\xC3\\xA9\"", 0},
        {"\"\\u0041\\u07FF\\uFFFF\"", "", "\"A\\xDF\\xBF\\xEF\\xBF\\xBF\"", 0},
        {std::string("\"\\u0000\"", 8), "", "\"\\x00\"", 0},
        {"\"\\ud83d\\ude00\"", "", "\"\\xF0\\x9F\\x98\\x80\"", 0},
        {"\"\\uDBFF\\uDFFF\"", "", "\"\\xF4\\x8F\\xBF\\xBF\"", 0},
        {"\"\\ud83dx\"", "", "\"\\xED\\xA0\\xBDx\"", 0},
        {"\"\\ud83d\\u0041\"", "", "\"\\xED\\xA0\\xBDA\"", 0},
        // a high unit before a real pair: the pair still joins
        {"\"\\ud83d\\ud83d\\ude00\"", "", "\"\\xED\\xA0\\xBD\\xF0\\x9F\\x98\\x80\"", 0},
        {"\"\\ude00\"", "", "\"\\xED\\xB8\\x80\"", 0},
        {"\"\\ud83d\"", "", "\"\\xED\\xA0\\xBD\"", 0},
        {"\"\\u12G4\"", "bad unicode escape at offset 6", "", 0},
        {"\"\\ud83d\\uDE0G\"", "bad unicode escape at offset 13", "", 0},
        {"\"\\u12\"", "short unicode escape at offset 3", "", 0},
        {"\"\\u12", "short unicode escape at offset 3", "", 0},
        // members: the later of two equal keys, in key order
        {"{\"b\":1,\"a\":2,\"a\":3}", "", "{a:3,b:1}", 0},
        {"{\"ab\":1,\"a\":2,\"B\":3}", "", "{B:3,a:2,ab:1}", 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE("text: " + c.text.substr(0, 80));
        JsonParser p{c.text};
        JsonValue v;
        const bool ok = halvane::parse_json_value(p, v, 0);
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(ok, c.error.empty());
        if (ok) {
            EXPECT_EQ(describe(v), c.value);
            // parse_json_value stops right after the value and does not judge what follows, so
            // nullx succeeds with one byte left; p.pos tells where it stopped.
            EXPECT_EQ(c.text.size() - p.pos, c.left);
        }
    }
}

TEST(JsonReader, OnlyTheFirstErrorIsKept) {
    JsonParser p{"[x"};
    JsonValue v;
    EXPECT_FALSE(halvane::parse_json_value(p, v, 0));
    // Moving pos first makes an overwrite visible: a replaced error would read "later at offset
    // 2".
    p.pos = 2;
    p.fail("later");
    EXPECT_EQ(p.error, "expected value at offset 1");
}

TEST(JsonReader, TextBeyondTheLineBoundIsRefused) {
    // A string exactly as long as the bound, then one byte more.
    std::string text(halvane::kJsonMaxText, 'a');
    text.front() = text.back() = '"';
    JsonValue v;
    JsonParser fits{text};
    EXPECT_TRUE(halvane::parse_json_value(fits, v, 0)) << fits.error;
    // Trailing whitespace alone would be left unread, so the refusal comes from the length, at
    // offset 0 before any of the text is parsed.
    text += ' ';
    JsonParser over{text};
    EXPECT_FALSE(halvane::parse_json_value(over, v, 0));
    EXPECT_EQ(over.error, "text too long at offset 0");
}

TEST(JsonReader, WholeRequestAllowsOnlyWhitespaceAround) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Unlike parse_json_value, the whole-request parse refuses text after the value and reports
    // the first byte that is not whitespace: in "{} x" that is offset 3, past the space.
    const Case cases[] = {
        {" \t{\"cmd\":\"touch_status\"}\r\n", ""},
        {"{} x", "unexpected text after value at offset 3"},
        {"nullx", "unexpected text after value at offset 4"},
        {"  ", "unexpected end at offset 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonValue v;
        // Starts filled so that a successful parse has to clear it.
        std::string error = "stale";
        EXPECT_EQ(halvane::parse_json_request(c.text, v, error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
    }
}

TEST(JsonLookup, MembersWithFallbacks) {
    JsonValue obj;
    std::string error;
    ASSERT_TRUE(halvane::parse_json_request(
        R"({"f":3.9,"n":-3.9,"h":"0x10","o":"010","p":"12px","x":"px","b":true,"inf":1e999,)"
        R"("big":1e300,"min":-9223372036854775808,"max":9223372036854775808,"ws":" -7",)"
        R"("s":"str","num":5,"nul":null})",
        obj, error))
        << error;
    // JSON text has no way to write NaN, so the member is put in by hand.
    obj.members["nan"].kind = halvane::kJsonNumber;
    obj.members["nan"].number = std::nan("");

    struct IntCase {
        const char* key;
        std::int64_t want;
    };
    const std::int64_t fb = -77;
    // Numbers are cut toward zero, so -3.9 gives -3. Strings are read like strtoll with base 0:
    // 0x10 is 16, 010 is octal 8, leading blanks are skipped and 12px stops at the p. The range is
    // checked at its exact ends: -2^63 fits, but 2^63 is one past INT64_MAX and gives the
    // fallback, as do infinity and NaN.
    const IntCase ints[] = {
        {"f", 3},    {"n", -3},       {"h", 16},          {"o", 8},    {"p", 12},
        {"x", fb},   {"b", fb},       {"inf", fb},        {"big", fb}, {"nan", fb},
        {"nul", fb}, {"missing", fb}, {"min", INT64_MIN}, {"max", fb}, {"ws", -7},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(halvane::json_member_int(obj, c.key, fb), c.want) << "key " << c.key;

    EXPECT_EQ(halvane::json_member_number(obj, "f"), 3.9);
    // This lookup has no fallback argument; a missing member or a string gives 0.0, and the
    // string's text is not converted.
    EXPECT_EQ(halvane::json_member_number(obj, "s"), 0.0);
    EXPECT_EQ(halvane::json_member_number(obj, "missing"), 0.0);
    EXPECT_EQ(halvane::json_member_string(obj, "s", "fb"), "str");
    EXPECT_EQ(halvane::json_member_string(obj, "num", "fb"), "fb");
    EXPECT_EQ(halvane::json_member_string(obj, "missing", "fb"), "fb");

    // A value that is not an object has no members, whatever it holds.
    JsonValue arr;
    ASSERT_TRUE(halvane::parse_json_request("[1]", arr, error));
    // The member really is there, so the lookups can find nothing only by looking at kind first.
    arr.members["f"] = obj.members["f"];
    EXPECT_EQ(halvane::json_find_member(arr, "f"), nullptr);
    EXPECT_EQ(halvane::json_member_int(arr, "f", fb), fb);
    EXPECT_EQ(halvane::json_member_number(arr, "f"), 0.0);
    EXPECT_EQ(halvane::json_member_string(arr, "f", "fb"), "fb");
}

TEST(JsonErrorReply, EscapesAndReadsBack) {
    const std::string message = "say \"hi\"\n\x01\x7f\xc3\xa9\t\\\r end";
    const std::string reply = halvane::json_error_reply(message);
    EXPECT_EQ(reply,
              "{\"ok\":false,\"error\":\"say \\\"hi\\\"\\n\\u0001\x7f\xc3\xa9\\t\\\\\\r end\"}");

    // Every byte value survives the trip through the reader.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    for (const std::string& m : {message, all, std::string()}) {
        JsonValue v;
        std::string error;
        ASSERT_TRUE(halvane::parse_json_request(halvane::json_error_reply(m), v, error)) << error;
        JsonValue want;
        want.kind = halvane::kJsonString;
        want.string = m;
        // The reply writes ok first, but members are kept in key order, so error comes first here.
        // Building want as a JsonValue gives its text the same escaping as the parsed one.
        EXPECT_EQ(describe(v), "{error:" + describe(want) + ",ok:false}");
        EXPECT_EQ(halvane::json_member_string(v, "error", ""), m);
    }
}

} // namespace
