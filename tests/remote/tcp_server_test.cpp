// The server on a free loopback port, in this process, with fake callbacks:
// framing, limits, quit and stop, refused peers, hostile input.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <future>
#include <memory>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "platform/process.hpp"
#include "remote/tcp_debug_server.hpp"

namespace {

using halvane::TcpDebugCallbacks;
using halvane::TcpDebugServer;

constexpr char kPing[] = R"({"ok":true,"who":"halvane_native"})";
constexpr char kUnknown[] = R"({"ok":false,"error":"unknown command"})";

// A blocking client; every receive gives up after 60 s so a fault cannot hang
// the suite (nothing here depends on how long anything takes).
class Client {
public:
    // A failed connect does not throw; it only shows in connected(), which tests assert before
    // they send anything.
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval guard{};
        guard.tv_sec = 60;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return connected_; }
    // The kernel may take only part of the bytes, so it loops over the rest. MSG_NOSIGNAL turns a
    // write to a closed connection into an error return, where SIGPIPE would end the whole test
    // process.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // One line without its line feed; "<closed>" when the server closed first.
    std::string line() {
        // One receive can bring several replies or part of one. Bytes after the line feed stay in
        // buffer_ for the next call, which is how two replies to one write come out in order.
        for (;;) {
            const std::size_t lf = buffer_.find('\n');
            if (lf != std::string::npos) {
                std::string out = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                return out;
            }
            if (!fill())
                return "<closed>";
        }
    }
    // True when the server closes without sending anything more.
    bool closed_unanswered() {
        // Reads on until fill fails, so replies that arrived earlier but were never taken by
        // line() also make this false.
        while (fill()) {
        }
        return buffer_.empty();
    }
    // Gives the total buffered, which may be more than asked for, or less if the connection ended
    // first. Nothing is removed from the buffer.
    std::size_t read_some(std::size_t at_least) {
        while (buffer_.size() < at_least && fill()) {
        }
        return buffer_.size();
    }
    void reset() { // close with a reset, as a client that dies does
        // Linger on with a time of zero makes close drop unsent data and send a reset in place of
        // the usual orderly end.
        linger now{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close();
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        // Makes a second close harmless. After reset() the destructor closes again, and by then
        // the old number may belong to another descriptor in this process.
        fd_ = -1;
    }
    // Ends only the sending half: the server sees the end of the input while its replies can still
    // be read.
    void end_writing() { ::shutdown(fd_, SHUT_WR); }

private:
    // False means end of stream, an error or the receive timeout alike, so every loop built on it
    // ends.
    bool fill() {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

// Runs the server on a thread of its own, with the test as its client. Callbacks must be filled in
// before start(), since the server thread reads them from then on. Stopping and joining may be
// repeated, so tests can do it themselves and TearDown still can too.
class Server : public ::testing::Test {
protected:
    void start() {
        std::promise<std::uint16_t> ready;
        // The future is taken before the promise moves into the thread. The caller waits on it, so
        // it goes on only once the port is known.
        std::future<std::uint16_t> port = ready.get_future();
        thread_ = std::thread([this, ready = std::move(ready)]() mutable {
            bool told = false;
            result_ =
                halvane::tcp_debug_server_on_free_port(server_, callbacks_, [&](std::uint16_t p) {
                    told = true;
                    ready.set_value(p);
                });
            // If the server returns without reporting a port, 0 is handed over and start() fails
            // with a clear assertion. A promise dropped unset would make get() throw instead, and
            // setting it twice would throw as well, hence the flag.
            if (!told)
                ready.set_value(0);
            finished_ = true;
        });
        port_ = port.get();
        ASSERT_NE(port_, 0);
    }
    bool join() {
        // A thread can be joined only once, and tests that never call start() have none to join.
        if (thread_.joinable())
            thread_.join();
        return result_;
    }
    bool stop_and_join() {
        server_.stop();
        return join();
    }
    // Also covers a test that leaves early on a failed assertion: destroying a std::thread that is
    // still joinable ends the process.
    void TearDown() override {
        server_.stop();
        join();
    }
    // Uses a new connection each time, so it shows that the server went back to accepting after
    // the previous client.
    void expect_ping_served() {
        Client c(port_);
        ASSERT_TRUE(c.connected());
        c.send("ping\n");
        EXPECT_EQ(c.line(), kPing);
    }

    TcpDebugCallbacks callbacks_;
    TcpDebugServer server_;
    std::thread thread_;
    std::uint16_t port_ = 0;
    std::atomic<bool> result_{false};
    std::atomic<bool> finished_{false};
};

TEST_F(Server, LineFormsAndFraming) {
    // Capture begins before the server thread starts, because that thread prints the readiness
    // line. It is read back only after the join.
    testing::internal::CaptureStdout();
    start();
    Client c(port_);
    ASSERT_TRUE(c.connected());
    // One carriage return before the line feed is dropped and nothing else is trimmed, so a
    // leading space or a second carriage return makes the command unknown. An empty line still
    // gets a reply, which keeps requests and replies in step.
    struct Case {
        const char* sent;
        const char* reply;
    } cases[] = {
        {"ping\n", kPing},     {"{\"cmd\":\"ping\"}\n", kPing}, {"ping\r\n", kPing},
        {" ping\n", kUnknown}, {"ping\r\r\n", kUnknown},        {"\n", kUnknown},
        {"\r\n", kUnknown},
    };
    for (const Case& k : cases) {
        c.send(k.sent);
        EXPECT_EQ(c.line(), k.reply) << "sent: " << k.sent;
    }
    // Two requests in one write: two replies, in order.
    c.send("{\"cmd\":\"frame\"}\nping\n");
    EXPECT_EQ(c.line(), R"({"ok":true,"frame":0})");
    EXPECT_EQ(c.line(), kPing);
    // One request over three writes: one reply once its line feed is in.
    c.send("{\"cmd\"");
    c.send(":\"pi");
    c.send("ng\"}\n");
    EXPECT_EQ(c.line(), kPing);
    // Quit answers first, then closes the connection and ends the whole server with a true result,
    // without any call to stop().
    c.send("{\"cmd\":\"quit\"}\n");
    EXPECT_EQ(c.line(), R"({"ok":true,"bye":true})");
    EXPECT_TRUE(c.closed_unanswered());
    EXPECT_TRUE(join());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "native: tcp_debug_server listening on 127.0.0.1:" + std::to_string(port_) + "\n");
}

TEST_F(Server, PendingLimit) {
    start();
    {
        Client c(port_);
        ASSERT_TRUE(c.connected());
        // A line of exactly the limit is still accepted: it reaches the command table and fails
        // there as unknown, not as too long.
        c.send(std::string(halvane::kTcpMaxPending, 'a'));
        c.send("\n");
        EXPECT_EQ(c.line(), kUnknown);
    }
    {
        Client c(port_);
        ASSERT_TRUE(c.connected());
        // One byte more, with no line feed sent at all. The error must come as soon as the limit
        // is passed, and since the rest of the line cannot be told from a new request, the
        // connection is closed.
        c.send(std::string(halvane::kTcpMaxPending + 1, 'a'));
        EXPECT_EQ(c.line(), R"({"ok":false,"error":"line too long"})");
        EXPECT_TRUE(c.closed_unanswered());
    }
    expect_ping_served();
    EXPECT_TRUE(stop_and_join());
}

TEST_F(Server, BrowserRequestIsClosedUnanswered) {
    start();
    {
        Client c(port_);
        ASSERT_TRUE(c.connected());
        // The body carries a valid quit line. It must not be carried out, which the ping on a new
        // connection below confirms.
        c.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n{\"cmd\":\"quit\"}\n");
        EXPECT_TRUE(c.closed_unanswered());
    }
    expect_ping_served();
    EXPECT_TRUE(stop_and_join());
}

TEST_F(Server, StopEndsTheServerWherever) {
    // Blocked in accept.
    start();
    EXPECT_TRUE(stop_and_join());

    // Idle in a receive with a client connected.
    TcpDebugServer second;
    std::promise<std::uint16_t> ready;
    auto port = ready.get_future();
    std::atomic<bool> result{false};
    std::thread t([&] {
        result = halvane::tcp_debug_server_on_free_port(
            second, callbacks_, [&](std::uint16_t p) { ready.set_value(p); });
    });
    Client c(port.get());
    ASSERT_TRUE(c.connected());
    c.send("ping\n");
    // Having the reply proves the server has accepted this client and is past the accept call when
    // stop() comes.
    EXPECT_EQ(c.line(), kPing);
    second.stop();
    EXPECT_TRUE(c.closed_unanswered());
    t.join();
    EXPECT_TRUE(result);

    // Before it listens: it starts, sees the flag and returns.
    TcpDebugServer early;
    early.stop();
    bool told = false;
    // Runs on the test's own thread, so a stop flag lost at start-up would block here. The port is
    // still reported and the result still counts as success.
    EXPECT_TRUE(halvane::tcp_debug_server_on_free_port(early, callbacks_,
                                                       [&](std::uint16_t) { told = true; }));
    EXPECT_TRUE(told);
    early.stop(); // again, after the end
}

TEST_F(Server, OccupiedPortFailsWithoutReadinessLine) {
    // Binding with port 0 lets the kernel choose a free one, and getsockname reads back which. The
    // socket stays open during the call below, so the port is sure to be taken.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof at;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&at), &length);
    const std::uint16_t taken = ntohs(at.sin_port);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TcpDebugServer server;
    EXPECT_FALSE(halvane::tcp_debug_server(server, taken, callbacks_));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ::close(holder);
    // A program waiting for the readiness line must not see one when the bind failed.
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "tcp_debug_server: bind 127.0.0.1:" + std::to_string(taken) + " failed\n");
}

TEST_F(Server, ClientOfAnotherUserIsClosedUnanswered) {
    const std::string setpriv =
        halvane::platform::find_program("setpriv", "/usr/bin:/bin:/usr/sbin:/sbin");
    const std::string bash = halvane::platform::find_program("bash", "/usr/bin:/bin");
    // Only root may switch to another user id. Stderr capture starts after this check, so a
    // skipped test does not leave it switched on.
    if (::geteuid() != 0 || setpriv.empty() || bash.empty())
        GTEST_SKIP() << "needs root, setpriv and bash to run a client as another user";
    testing::internal::CaptureStderr();
    start();
    // Ignoring SIGPIPE lets the script live through writing to a connection the server has closed.
    // It exits with 3 if it cannot connect; cat prints whatever the server sends, so output of
    // "connected" alone means there was no answer.
    const std::string script = "trap '' PIPE; exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port_) +
                               " || exit 3; echo connected; printf 'ping\\n' >&3; cat <&3; exit 0";
    halvane::platform::ProcessOptions options;
    options.child_stderr = halvane::platform::ChildStderr::kDiscard;
    halvane::platform::ProcessResult result;
    std::string error;
    ASSERT_TRUE(halvane::platform::run_process(
        {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--", bash, "-c", script},
        options, &result, &error))
        << error;
    EXPECT_TRUE(result.exited) << result.term_signal;
    EXPECT_EQ(result.output, "connected\n");
    // The refusal concerns that one client: this process, under the server's own user id, is still
    // served.
    expect_ping_served();
    EXPECT_TRUE(stop_and_join());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tcp_debug_server: refused a client of another user (uid 65534)"),
              std::string::npos)
        << err;
}

TEST_F(Server, SurvivesHostileClients) {
    auto bus = std::make_unique<gba::GbaBus>();
    auto ppu = std::make_unique<gba::GbaPpu>();
    ppu->set_margins(328, 328, 352, 352);
    ppu->frame_ready = 1; // the largest picture there is
    // callbacks_ now points at two locals, so the server has to be joined before they go out of
    // scope, as the last line of the test does.
    callbacks_.bus = bus.get();
    callbacks_.ppu = ppu.get();
    callbacks_.step = [] { return true; };
    start();

    // A mebibyte of random bytes with line feeds, written while the replies
    // are read.
    {
        // A fixed seed, so each run sends the same bytes.
        std::mt19937 random(80);
        std::string noise(1 << 20, '\0');
        // Forces a line feed at every 997th byte, first at index 996, which gives at least 1051
        // lines. Random bytes add more.
        for (std::size_t i = 0; i < noise.size(); ++i)
            noise[i] = (i % 997 == 996) ? '\n' : static_cast<char>(random() & 0xFF);
        Client c(port_);
        ASSERT_TRUE(c.connected());
        // Sending and reading must overlap. If everything were sent first, unread replies could
        // fill the socket buffers until the server blocked on its send and the client on its own.
        std::thread writer([&] {
            c.send(noise);
            // Tells the server that no more input comes, so that it closes and the reading loop
            // below can end.
            c.end_writing();
        });
        c.closed_unanswered(); // reads every reply until the server closes
        writer.join();
    }
    for (int i = 0; i < 100; ++i)
        expect_ping_served();
    // Clients that go away in the middle of a screenshot.
    for (int i = 0; i < 5; ++i) {
        Client c(port_);
        ASSERT_TRUE(c.connected());
        c.send("{\"cmd\":\"screenshot\"}\n");
        // Waiting for the first 1000 bytes makes sure the reply is under way before the client
        // leaves, by a reset on even rounds and a plain close on odd ones.
        EXPECT_GE(c.read_some(1000), 1000u);
        if (i % 2 == 0)
            c.reset();
        else
            c.close();
    }
    expect_ping_served();
    EXPECT_TRUE(stop_and_join());
}

} // namespace
