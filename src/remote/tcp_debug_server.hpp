// The loopback TCP debug server: listens on 127.0.0.1 only, serves one client
// at a time, answers each request line with one JSON line, and runs until a
// client quits or another thread stops it. Only clients of this process's own
// user are served.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "remote/tcp_debug_callbacks.hpp"

namespace halvane {

// The most bytes kept without a line feed; one more ends the connection.
inline constexpr std::size_t kTcpMaxPending = 262144;

// The handle through which another thread stops a running server.
struct TcpDebugServer {
    TcpDebugServer() = default;
    TcpDebugServer(const TcpDebugServer&) = delete;
    TcpDebugServer& operator=(const TcpDebugServer&) = delete;

    // Any thread, any time, more than once: sets the flag and shuts the
    // published sockets down, which wakes the serving thread; that thread
    // alone closes them.
    void stop();

    std::atomic<bool> stop_requested{false};
    std::atomic<int> listen_socket{-1};
    std::atomic<int> client_socket{-1};
    // Held while a socket is shut down or withdrawn, so `stop` never
    // reaches a descriptor number that was closed and reused.
    std::mutex socket_lock;
};

// Serves on 127.0.0.1:port until quit or stop (true); false at once when the
// port cannot be opened. Blocking, on the thread that is to serve.
bool tcp_debug_server(TcpDebugServer& server, std::uint16_t port,
                      const TcpDebugCallbacks& callbacks);

// For tests: the same on a port the system picks; `ready` gets that port
// after the readiness line is printed.
bool tcp_debug_server_on_free_port(TcpDebugServer& server, const TcpDebugCallbacks& callbacks,
                                   const std::function<void(std::uint16_t)>& ready);

} // namespace halvane
