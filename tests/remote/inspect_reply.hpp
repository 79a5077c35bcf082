// Reading the inspection commands' replies back: the project's own JSON reader
// must take every reply the tests look at (the whole text, nothing after it),
// nlohmann keeps the exact 64-bit numbers, and the members must come in order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "remote/json_reader.hpp"
#include "remote/tcp_dispatch.hpp"

namespace inspect {

using nlohmann::json;

// The reply to `line` as JSON; a failure is recorded when either reader refuses it.
inline json ask(std::string_view line, const halvane::TcpDebugCallbacks& cb, std::string& reply) {
    const halvane::TcpLineOutcome got = halvane::tcp_dispatch_line(line, cb, reply);
    EXPECT_EQ(static_cast<int>(got), static_cast<int>(halvane::TcpLineOutcome::kReply)) << line;
    if (reply.size() <= halvane::kJsonMaxText) {
        halvane::JsonValue value;
        std::string error;
        EXPECT_TRUE(halvane::parse_json_request(reply, value, error))
            << error << "\nreply: " << reply.substr(0, 300);
        EXPECT_EQ(value.kind, halvane::kJsonObject) << reply.substr(0, 300);
    }
    json j = json::parse(reply, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        ADD_FAILURE() << "not one JSON object: " << reply.substr(0, 300) << "\nline: " << line;
        return json::object();
    }
    return j;
}

// Each "key": of `keys` appears in `text`, one after the other.
inline void expect_key_order(const std::string& text, std::initializer_list<const char*> keys) {
    std::size_t at = 0;
    for (const char* key : keys) {
        const std::size_t found = text.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(found, std::string::npos)
            << "key " << key << " (in order) of " << text.substr(0, 300);
        at = found + 1;
    }
}

// A hex string of little-endian 16-bit values.
inline std::vector<std::int16_t> decode16(const std::string& hex) {
    EXPECT_EQ(hex.size() % 4, 0u);
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
        const auto lo = static_cast<unsigned>(std::stoul(hex.substr(i, 2), nullptr, 16));
        const auto hi = static_cast<unsigned>(std::stoul(hex.substr(i + 2, 2), nullptr, 16));
        out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8))));
    }
    return out;
}

} // namespace inspect
