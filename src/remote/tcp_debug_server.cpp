/*
 * Accepts loopback clients one after another on the calling thread, splits the received bytes into
 * lines and sends back what the dispatcher writes for a line. The input and reply buffers live in
 * `serve` and are emptied between clients. Open descriptors are published in the shared record so
 * that `stop` can shut them down from another thread, while closing stays with the serving thread.
 * The listener and the client are both published before the stop flag is tested, so a stop is seen
 * either by that test or through the shutdown.
 */
#include "remote/tcp_debug_server.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/loopback_tcp.hpp"
#include "remote/tcp_dispatch.hpp"

namespace halvane {

namespace net = platform;

namespace {

constexpr std::size_t kReceiveChunk = 4096;
constexpr int kSendTimeoutSeconds = 30;
constexpr auto kAcceptBackoff = std::chrono::milliseconds(10);

void publish(TcpDebugServer& server, std::atomic<int>& slot, int fd) {
    std::lock_guard<std::mutex> hold(server.socket_lock);
    slot.exchange(fd);
}

// Takes the socket out of the record and closes it (if it was still there).
void withdraw_and_close(TcpDebugServer& server, std::atomic<int>& slot) {
    int fd;
    {
        // Only the exchange needs the lock: once the slot holds the invalid value, `stop` can no
        // longer find the descriptor, so the close may run after the lock is released.
        std::lock_guard<std::mutex> hold(server.socket_lock);
        fd = slot.exchange(net::kInvalidSocket);
    }
    net::socket_close(fd);
}

// Compares the peer's user id with this process's effective one, since other accounts on the
// machine can connect to a loopback port too. A client whose id cannot be read is refused.
bool peer_is_own_user(int fd) {
    std::uint32_t uid = 0;
    if (!net::socket_peer_uid(fd, &uid)) {
        std::fprintf(stderr, "tcp_debug_server: refused a client whose owner is unknown\n");
        return false;
    }
    if (uid != static_cast<std::uint32_t>(::geteuid())) {
        std::fprintf(stderr, "tcp_debug_server: refused a client of another user (uid %u)\n", uid);
        return false;
    }
    return true;
}

// Serves one connection; true when it ended with quit.
bool serve_client(int fd, const TcpDebugCallbacks& callbacks, std::string& pending,
                  std::string& reply) {
    char chunk[kReceiveChunk];
    for (;;) {
        const long n = net::socket_recv(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        // Everything before the new bytes held no line feed.
        std::size_t search_from = pending.size();
        pending.append(chunk, static_cast<std::size_t>(n));
        // With `abc` pending and a chunk of `d`, a line feed and `ef`, the search starts at 3,
        // finds the feed at 4 and yields `abcd`; `start` becomes 5 and `ef` stays for the next
        // receive.
        std::size_t start = 0;
        for (;;) {
            const std::size_t lf = pending.find('\n', search_from);
            if (lf == std::string::npos)
                break;
            std::string_view line(pending.data() + start, lf - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            const TcpLineOutcome outcome = tcp_dispatch_line(line, callbacks, reply);
            if (outcome == TcpLineOutcome::kDrop)
                return false;
            reply.push_back('\n');
            if (!net::socket_send_all(fd, reply.data(), reply.size()))
                return false;
            if (outcome == TcpLineOutcome::kQuit)
                return true;
            start = search_from = lf + 1;
        }
        // Erased once after the loop, since `line` points into `pending` while a command runs.
        pending.erase(0, start);
        // Complete lines are gone by now, so the limit applies to an unfinished one. One receive
        // adds at most 4096 bytes, so `pending` never holds more than 266240.
        if (pending.size() > kTcpMaxPending) {
            static constexpr char kTooLong[] = "{\"ok\":false,\"error\":\"line too long\"}\n";
            (void)net::socket_send_all(fd, kTooLong, sizeof kTooLong - 1);
            return false;
        }
    }
}

bool serve(TcpDebugServer& server, std::uint16_t port, const TcpDebugCallbacks& callbacks,
           const std::function<void(std::uint16_t)>* ready) {
    const net::LoopbackListener listener = net::loopback_listen(port, 1);
    switch (listener.error) {
    case net::ListenError::kNone:
        break;
    case net::ListenError::kSocket:
        std::fprintf(stderr, "tcp_debug_server: socket() failed (errno=%d)\n",
                     listener.error_number);
        return false;
    case net::ListenError::kBind:
        std::fprintf(stderr, "tcp_debug_server: bind 127.0.0.1:%d failed\n", int{port});
        return false;
    case net::ListenError::kListen:
        std::fprintf(stderr, "tcp_debug_server: listen failed\n");
        return false;
    }
    std::printf("native: tcp_debug_server listening on 127.0.0.1:%d\n", int{listener.port});
    std::fflush(stdout);
    if (ready != nullptr && *ready)
        (*ready)(listener.port);
    publish(server, server.listen_socket, listener.fd);

    std::string pending, reply;
    while (!server.stop_requested.load()) {
        const int fd = net::socket_accept(listener.fd);
        if (fd < 0) {
            // The pause keeps a lasting accept error from spinning the thread; after a stop the
            // loop test ends the loop without it.
            if (!server.stop_requested.load())
                std::this_thread::sleep_for(kAcceptBackoff);
            continue;
        }
        publish(server, server.client_socket, fd);
        bool quit = false;
        // A stop that came before the client was published did not shut it.
        if (!server.stop_requested.load() && peer_is_own_user(fd)) {
            // Bounds how long a client that stops reading can block the serving thread in a send.
            net::socket_set_send_timeout(fd, kSendTimeoutSeconds);
            quit = serve_client(fd, callbacks, pending, reply);
        }
        withdraw_and_close(server, server.client_socket);
        // Swapping with an empty string also gives the memory back, which `clear` need not do.
        std::string().swap(pending);
        std::string().swap(reply);
        if (quit)
            break;
    }
    withdraw_and_close(server, server.listen_socket);
    return true;
}

} // namespace

void TcpDebugServer::stop() {
    // The flag goes first, so a thread woken by a shutdown below already finds it set.
    stop_requested.store(true);
    std::lock_guard<std::mutex> hold(socket_lock);
    net::socket_shutdown(client_socket.load());
    net::socket_shutdown(listen_socket.load());
}

bool tcp_debug_server(TcpDebugServer& server, std::uint16_t port,
                      const TcpDebugCallbacks& callbacks) {
    return serve(server, port, callbacks, nullptr);
}

bool tcp_debug_server_on_free_port(TcpDebugServer& server, const TcpDebugCallbacks& callbacks,
                                   const std::function<void(std::uint16_t)>& ready) {
    return serve(server, 0, callbacks, &ready);
}

} // namespace halvane
