// A tap sent over the control connection reaches the guest: the shell's touch
// handler holds A for the tap's frames, and the demo's copy of KEYINPUT in
// IWRAM shows it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/zethport_runner.hpp"
#include "platform/process.hpp"
#include "remote/json_reader.hpp"
#include "support/bios_files.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

constexpr std::uint32_t kKeyCopy = 0x03007DFC; // the demo's KEYINPUT copy

// A port nothing listens on right now.
std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    ::close(fd);
    return ntohs(at.sin_port);
}

// One request line, one reply line; every receive gives up after 60 s so a
// fault cannot hang the suite.
class LineClient {
public:
    bool connect(std::uint16_t port) {
        close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval guard{};
        guard.tv_sec = 60;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~LineClient() { close(); }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // The reply without its line feed; "<closed>" when the server closed.
    std::string ask(const std::string& request) {
        const std::string line = request + "\n";
        if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(line.size()))
            return "<closed>";
        for (;;) {
            if (const std::size_t lf = buffer_.find('\n'); lf != std::string::npos) {
                std::string out = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                return out;
            }
            char chunk[65536];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return "<closed>";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_ = -1;
    std::string buffer_;
};

JsonValue reply_json(const std::string& reply) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(parse_json_request(reply, v, error)) << error << ": " << reply;
    return v;
}

// The halfword a read_iwram reply carries, low byte first.
std::uint16_t halfword(const std::string& reply) {
    const std::string hex = json_member_string(reply_json(reply), "data", "");
    if (hex.size() != 4)
        return 0xFFFF;
    const unsigned long v = std::stoul(hex, nullptr, 16);
    return static_cast<std::uint16_t>(((v & 0xFF) << 8) | (v >> 8));
}

TEST(TouchOverTcp, TapHoldsAForTheTapsFrames) {
    HALVANE_REQUIRE_BIOS_IMAGE();
    TempDir dir;
    const std::uint16_t port = free_port();
    platform::ProcessOptions popts;
    popts.child_stderr = platform::ChildStderr::kCapture;
    popts.time_limit = std::chrono::minutes(5); // a hang guard only
    platform::ProcessResult result;
    std::atomic<bool> ended{false};
    std::thread shell([&] {
        std::string error;
        platform::run_process({TOUCH_SHELL, "--rom", demo_rom_path(), "--bios", bios_image_path(),
                               "--save-path", dir.file("demo.sav"), "--tcp", std::to_string(port)},
                              popts, &result, &error);
        ended = true;
    });

    LineClient client;
    bool connected = false;
    while (!connected && !ended) {
        connected = client.connect(port);
        if (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!connected) {
        shell.join();
        if (result.output.find("control mode is not available in this build") != std::string::npos)
            GTEST_SKIP() << "this build has no control mode";
        FAIL() << "the shell ended before it served: " << result.output;
    }

    // The demo copies the keypad only once it runs its main loop: step until
    // the copy shows the keys released, so every frame of the tap is seen.
    const auto key_copy = [&] {
        return halfword(client.ask(R"({"cmd":"read_iwram","addr":)" + std::to_string(kKeyCopy) +
                                   R"(,"len":2})"));
    };
    for (int i = 0; i < 600 && key_copy() != 0x3FF; ++i)
        client.ask(R"({"cmd":"step"})");
    ASSERT_EQ(key_copy(), 0x3FF) << "the demo never copied its keypad";
    EXPECT_EQ(client.ask(R"({"cmd":"touch_tap","x":120,"y":80})"),
              R"({"ok":true,"queued_steps":2})");
    std::vector<std::uint16_t> copies;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(json_find_member(reply_json(client.ask(R"({"cmd":"step"})")), "ok")->boolean,
                  true);
        copies.push_back(halfword(client.ask(R"({"cmd":"read_iwram","addr":)" +
                                             std::to_string(kKeyCopy) + R"(,"len":2})")));
    }
    const JsonValue synth = reply_json(client.ask(R"({"cmd":"key_synth"})"));
    EXPECT_EQ(client.ask(R"({"cmd":"quit"})"), R"({"ok":true,"bye":true})");
    client.close();
    shell.join();
    EXPECT_TRUE(result.succeeded()) << result.output;

    // Four frames with A pressed, in one run, the keypad released after it.
    std::string seen;
    for (std::uint16_t k : copies)
        seen += k == 0x3FE ? 'A' : k == 0x3FF ? '-' : '?';
    const std::size_t first = seen.find('A');
    EXPECT_EQ(seen.find("AAAA"), first) << seen;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 'A'), 4) << seen;
    EXPECT_NE(seen.find('-', first), std::string::npos) << seen;

    int synthesized = 0;
    for (const JsonValue& s : json_find_member(synth, "samples")->items)
        synthesized += json_member_int(s, "synth", 0) == 0x3FE;
    EXPECT_EQ(synthesized, 4);
}

} // namespace
} // namespace halvane::test
