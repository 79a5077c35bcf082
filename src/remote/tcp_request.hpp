// Reading arguments out of a raw request line and building the reply. Lines
// are not parsed as JSON: a key is found by searching for it with its quotes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "remote/tcp_debug_callbacks.hpp"

namespace halvane {

// The unsigned number after the first `key` (given with its quotes) and its
// colon: spaces and quotes skipped, "0x"/"0X" for hexadecimal, digits until
// the first other byte, wrapping on overflow. `out` is written only on true.
bool tcp_arg_u64(std::string_view line, std::string_view key, std::uint64_t& out);
// The quoted string after the first "path" and its colon, a backslash making
// the next byte literal; false without the opening or closing quote.
bool tcp_arg_string(std::string_view line, std::string& out);

// Replaces `reply` with {"ok":false,"error":"<message escaped>"}.
void tcp_error_reply(std::string& reply, std::string_view message);
// A quoted run of two lowercase hex digits per byte.
void tcp_append_hex(std::string& reply, const std::uint8_t* bytes, std::size_t count);
// `sync_frames` when set, else the picture chip's frame counter, else 0.
std::uint64_t tcp_current_frame(const TcpDebugCallbacks& callbacks);

} // namespace halvane
