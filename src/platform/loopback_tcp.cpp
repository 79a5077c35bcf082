/*
 * Opens a TCP listener on the loopback address, wraps accept, receive and send so that signals do
 * not end them early, and finds the user id behind a connected peer. For that last part it formats
 * both ends of the connection as the kernel's socket tables print them, then searches the IPv4
 * table and, failing that, the IPv6 one for the peer's own row. The functions share no state; the
 * caller owns the descriptors it gets and closes them.
 */
#include "platform/loopback_tcp.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace halvane::platform {

LoopbackListener loopback_listen(std::uint16_t port, int backlog) {
    LoopbackListener out;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        out.error = ListenError::kSocket;
        out.error_number = errno;
        return out;
    }
    // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
    const int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        out.error = ListenError::kBind;
        // errno is saved before close, which may change it.
        out.error_number = errno;
        ::close(fd);
        return out;
    }
    if (::listen(fd, backlog) != 0) {
        out.error = ListenError::kListen;
        out.error_number = errno;
        ::close(fd);
        return out;
    }
    // With port 0 the system picks a free port at bind, so the number in use is read back from the
    // socket.
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        out.port = ntohs(address.sin_port);
    else
        out.port = port;
    out.fd = fd;
    return out;
}

int socket_accept(int listen_fd) {
    for (;;) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

long socket_recv(int fd, void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size, 0);
        // 0 means the peer closed its side, -1 an error other than an interruption.
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

bool socket_send_all(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed connection into an EPIPE error instead of a SIGPIPE, which
        // by default ends the process. A send may take only part of the data, hence the loop.
        const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false; // EAGAIN here is the send timeout running out
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void socket_set_send_timeout(int fd, int seconds) {
    timeval limit{};
    limit.tv_sec = seconds;
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Ends traffic both ways but leaves the descriptor open, so its number cannot be reused until
// socket_close.
void socket_shutdown(int fd) {
    if (fd >= 0)
        (void)::shutdown(fd, SHUT_RDWR);
}

void socket_close(int fd) {
    if (fd >= 0)
        (void)::close(fd);
}

std::string tcp_table_endpoint_v4(std::uint32_t address_net, std::uint16_t port) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", address_net, port);
    return text;
}

std::string tcp_table_endpoint_v6_mapped(std::uint32_t address_net, std::uint16_t port) {
    // The third word holds the bytes 00 00 ff ff, printed as a host word.
    std::uint32_t mapped_word = 0;
    const unsigned char mapped[4] = {0x00, 0x00, 0xFF, 0xFF};
    // On a little-endian machine this word prints as FFFF0000.
    std::memcpy(&mapped_word, mapped, sizeof mapped_word);
    char text[48];
    std::snprintf(text, sizeof text, "0000000000000000%08X%08X:%04X", mapped_word, address_net,
                  port);
    return text;
}

namespace {

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The whitespace-separated field `index` of `row`, or "" past its end.
std::string_view field(std::string_view row, int index) {
    std::size_t at = 0;
    for (int i = 0;; ++i) {
        // Runs of blanks count as one separator and leading ones are skipped, so in "  0:
        // 0100007F:1F90" field 1 is the address.
        while (at < row.size() && (row[at] == ' ' || row[at] == '\t'))
            ++at;
        std::size_t end = at;
        while (end < row.size() && row[end] != ' ' && row[end] != '\t')
            ++end;
        if (at == end)
            return {};
        if (i == index)
            return row.substr(at, end - at);
        at = end;
    }
}

bool read_uid(std::string_view text, std::uint32_t* uid) {
    // 4294967295, the largest 32-bit value, has ten digits, so longer text is refused; ten digits
    // cannot overflow the 64-bit sum, and the range check follows.
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return false;
    *uid = static_cast<std::uint32_t>(value);
    return true;
}

std::string read_table(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

bool tcp_table_find_uid(std::string_view table, std::string_view local, std::string_view remote,
                        std::uint32_t* uid) {
    std::size_t start = table.find('\n'); // the heading row
    while (start != std::string_view::npos && start < table.size()) {
        ++start;
        std::size_t end = table.find('\n', start);
        const std::string_view row = table.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // sl, local_address, rem_address, st, tx:rx, tr:when, retrnsmt, uid
        if (same_text_ignoring_case(field(row, 1), local) &&
            same_text_ignoring_case(field(row, 2), remote) && read_uid(field(row, 7), uid))
            return true;
        // end is the newline, which the next round steps over; npos after the last row ends the
        // loop.
        start = end;
    }
    return false;
}

bool socket_peer_uid(int fd, std::uint32_t* uid) {
    sockaddr_in peer{}, self{};
    socklen_t peer_length = sizeof peer, self_length = sizeof self;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &self_length) != 0 ||
        peer.sin_family != AF_INET || self.sin_family != AF_INET)
        return false;
    // The peer's own socket: its local end is our peer, its remote end us.
    const std::uint16_t peer_port = ntohs(peer.sin_port), self_port = ntohs(self.sin_port);
    // For a peer on port 50000 and our port 8080, the row sought has local port C350 and remote
    // port 1F90.
    if (tcp_table_find_uid(read_table("/proc/net/tcp"),
                           tcp_table_endpoint_v4(peer.sin_addr.s_addr, peer_port),
                           tcp_table_endpoint_v4(self.sin_addr.s_addr, self_port), uid))
        return true;
    // An IPv6 socket that reached us over IPv4 is listed in this table, with a mapped address.
    return tcp_table_find_uid(read_table("/proc/net/tcp6"),
                              tcp_table_endpoint_v6_mapped(peer.sin_addr.s_addr, peer_port),
                              tcp_table_endpoint_v6_mapped(self.sin_addr.s_addr, self_port), uid);
}

} // namespace halvane::platform
