/*
 * Picks a free port and talks to a server on it in lines over blocking TCP. The client keeps bytes
 * received past a line feed in buffer_, so replies that arrive together are handed out one call at
 * a time.
 */
#include "support/loopback_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace halvane::test {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return at;
}

} // namespace

// Binding to port 0 makes the system choose, and getsockname reads the choice back. The port is
// free again on return, so another process may take it before the server does. Returns 0 on
// failure.
std::uint16_t unused_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = loopback(0);
    socklen_t len = sizeof at;
    const bool got = ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) == 0;
    ::close(fd);
    return got ? ntohs(at.sin_port) : 0;
}

bool LoopbackClient::connect(std::uint16_t port) {
    // Drops an earlier connection along with its unread bytes.
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval guard{};
    guard.tv_sec = 60;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    const sockaddr_in to = loopback(port);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return true;
    close();
    return false;
}

bool LoopbackClient::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string LoopbackClient::line() {
    for (;;) {
        const std::size_t lf = buffer_.find('\n');
        if (lf != std::string::npos) {
            std::string out = buffer_.substr(0, lf);
            buffer_.erase(0, lf + 1);
            return out;
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Covers a close, an error and the timeout alike.
        if (n <= 0)
            return "<closed>";
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string LoopbackClient::ask(const std::string& request) {
    return send(request + "\n") ? line() : "<send failed>";
}

void LoopbackClient::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

} // namespace halvane::test
