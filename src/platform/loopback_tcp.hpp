// Loopback TCP sockets for the debug server: a listener bound to 127.0.0.1
// only, accept/receive that retry on EINTR, sends that never raise SIGPIPE
// and loop over partial writes, and the owner of a connection's peer socket
// looked up in /proc/net/tcp and /proc/net/tcp6.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvane::platform {

inline constexpr int kInvalidSocket = -1;

enum class ListenError { kNone, kSocket, kBind, kListen };

struct LoopbackListener {
    int fd = kInvalidSocket;
    ListenError error = ListenError::kNone;
    int error_number = 0;   // errno of the failed step
    std::uint16_t port = 0; // the bound port (the chosen one when 0 was asked)
};

// An IPv4 stream socket, close-on-exec, SO_REUSEADDR, bound to 127.0.0.1:port
// and listening. On failure the socket is closed and `error` names the step.
LoopbackListener loopback_listen(std::uint16_t port, int backlog);

// Close-on-exec accept; EINTR is retried. -1 with errno set on failure.
int socket_accept(int listen_fd);
// Up to `size` bytes; EINTR is retried. >0 bytes read, 0 closed, -1 failed.
long socket_recv(int fd, void* buffer, std::size_t size);
// The whole buffer, without SIGPIPE; false on any failure (a send blocked
// past the send timeout included).
bool socket_send_all(int fd, const void* data, std::size_t size);
void socket_set_send_timeout(int fd, int seconds);
// Both directions; wakes a thread blocked in accept or recv on `fd`.
void socket_shutdown(int fd);
void socket_close(int fd);

// The uid that owns the other end of the connected loopback socket `fd`;
// false when its entry cannot be found.
bool socket_peer_uid(int fd, std::uint32_t* uid);

// The "ADDR:PORT" forms of an IPv4 endpoint as the kernel's tables print
// them: the address word as stored (network order, printed as a host word)
// and the port in host order; the tcp6 form is the IPv4-mapped address.
std::string tcp_table_endpoint_v4(std::uint32_t address_net, std::uint16_t port);
std::string tcp_table_endpoint_v6_mapped(std::uint32_t address_net, std::uint16_t port);
// The uid column of the row whose local and remote endpoints are the given
// texts (compared without regard to letter case); false when there is none.
bool tcp_table_find_uid(std::string_view table, std::string_view local, std::string_view remote,
                        std::uint32_t* uid);

} // namespace halvane::platform
