// Loopback ports and a line client for tests that start a server in another
// process or thread.
#pragma once

#include <cstdint>
#include <string>

namespace halvane::test {

// A port nobody listens on at this moment (the system's choice).
std::uint16_t unused_loopback_port();

// A blocking client of 127.0.0.1:port; every receive gives up after 60 s so
// a fault cannot hang the suite.
class LoopbackClient {
public:
    LoopbackClient() = default;
    ~LoopbackClient() { close(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // One attempt; false when nobody accepts.
    bool connect(std::uint16_t port);
    bool send(const std::string& bytes);
    // One line without its line feed; "<closed>" when the server closed first.
    std::string line();
    // Sends `request` and a line feed, answers the reply line.
    std::string ask(const std::string& request);
    void close();

private:
    int fd_ = -1;
    std::string buffer_;
};

} // namespace halvane::test
