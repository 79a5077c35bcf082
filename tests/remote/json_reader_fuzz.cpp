// Any request line: the reader stays in bounds, reports exactly one known error
// at an offset inside the text, the lookups accept whatever it built, and an
// error reply of the same bytes reads back to them.
#include "remote/json_reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kMessages[] = {
    "nesting too deep", "unexpected end",       "expected value",
    "bad number",       "bad literal",          "unterminated string",
    "bad escape",       "short unicode escape", "bad unicode escape",
    "expected , or ]",  "expected key",         "expected :",
    "expected , or }",  "text too long",        "unexpected text after value",
};

void check_error(const std::string& error, std::size_t size) {
    const std::size_t at = error.rfind(" at offset ");
    if (at == std::string::npos)
        std::abort();
    const std::string message = error.substr(0, at);
    bool known = false;
    for (const char* m : kMessages)
        known = known || message == m;
    if (!known || std::strtoull(error.c_str() + at + 11, nullptr, 10) > size)
        std::abort();
}

void use_members(const halvane::JsonValue& v) {
    for (const auto& [key, member] : v.members) {
        (void)halvane::json_member_int(v, key, -1);
        (void)halvane::json_member_number(v, key);
        (void)halvane::json_member_string(v, key, "");
        if (halvane::json_find_member(v, key) != &member)
            std::abort();
    }
    for (const char* key : {"cmd", "x", "y", "pointer", "points", ""})
        (void)halvane::json_member_int(v, key, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so any read past the end is caught.
    std::vector<char> bytes(data, data + size);
    const std::string_view text(bytes.data(), size);

    halvane::JsonValue v;
    std::string error;
    const bool ok = halvane::parse_json_request(text, v, error);
    if (ok != error.empty())
        std::abort();
    if (!ok)
        check_error(error, size);
    use_members(v);
    for (const halvane::JsonValue& item : v.items)
        use_members(item);

    const std::string reply = halvane::json_error_reply(text);
    halvane::JsonValue back;
    if (reply.size() <= halvane::kJsonMaxText &&
        (!halvane::parse_json_request(reply, back, error) ||
         halvane::json_member_string(back, "error", "") != text ||
         halvane::json_find_member(back, "ok")->kind != halvane::kJsonBool))
        std::abort();
    return 0;
}
