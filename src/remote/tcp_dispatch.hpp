// Choosing the command for one request line: the mode's hook first, then the
// bare ping, then the first row of the command table whose quoted name the
// line holds, wherever it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "remote/tcp_commands.hpp"
#include "remote/tcp_debug_callbacks.hpp"

namespace halvane {

enum class TcpLineOutcome : std::uint8_t {
    kReply, // send the reply and read on
    kQuit,  // send the reply, then end the connection and the server
    kDrop,  // end the connection without an answer
};

// A line a browser would send: it begins with an HTTP method and a space, or
// holds " HTTP/1.". A web page can make a browser post to a loopback port.
bool tcp_line_is_http(std::string_view line);

// The command table's row for a line, as the dispatcher would choose it
// after the hook declined (the bare ping is not a row).
struct TcpCommandMatch {
    const char* name = nullptr;              // null: no row matches
    tcp_commands::Handler handler = nullptr; // null: not in this build
    bool guest = false; // reads or sets guest state, so it runs where the guest does
};
TcpCommandMatch tcp_match_command(std::string_view line);

// Answers `line` (without its line end) into `reply` (cleared first; no line
// feed is added).
TcpLineOutcome tcp_dispatch_line(std::string_view line, const TcpDebugCallbacks& callbacks,
                                 std::string& reply);

} // namespace halvane
