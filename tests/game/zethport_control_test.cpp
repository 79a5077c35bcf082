// Zethport on the demo under "--tcp": a client steps, runs, pauses, reads and
// saves the game through the server while the guest runs on its core thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/loopback_port.hpp"
#include "support/temp_dir.hpp"

namespace halvane::test {
namespace {

// The number after "key": in a reply (0 when absent).
unsigned long long number(const std::string& reply, const std::string& key) {
    const std::size_t at = reply.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::stoull(reply.substr(at + key.size() + 3));
}

// The memory part of a state_hash reply (the cycle clock left out).
std::string memory_hashes(const std::string& reply) {
    const std::size_t from = reply.find("\"iwram\"");
    const std::size_t to = reply.find(",\"hash\"");
    return from == std::string::npos || to == std::string::npos ? reply
                                                                : reply.substr(from, to - from);
}

class ZethportControl : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        write_file(dir.file("demo.gba"), read_file(demo_rom_path()));
    }
    // A test that stopped early still ends the run it started.
    void TearDown() override {
        if (run_.valid() && run_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            client_.ask("{\"cmd\":\"quit\"}");
    }
    void start(std::uint16_t port) {
        port_ = port;
        run_ = std::async(std::launch::async, [this, port] {
            return run_zethport(dir, {"--rom", dir.file("demo.gba"), "--bios", bios_image_path(),
                                      "--tcp", std::to_string(port), "--save-path",
                                      dir.file("demo.sav")});
        });
    }
    // Starts the run on a port of its own and connects. Another process may
    // take the chosen port before the run binds it: that run ends, and the
    // next try picks another port. The readiness line tells the run itself
    // from whatever else might listen there.
    bool start_listening() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            start(unused_loopback_port());
            if (connect_when_ready())
                return true;
            last_ = run_.get();
        }
        return false;
    }
    bool connect_when_ready() {
        const std::string ready =
            "native: tcp_debug_server listening on 127.0.0.1:" + std::to_string(port_) + "\n";
        for (;;) {
            std::ifstream out(zethport_stdout_path(dir));
            const std::string text((std::istreambuf_iterator<char>(out)),
                                   std::istreambuf_iterator<char>());
            if (text.find(ready) != std::string::npos)
                return client_.connect(port_);
            if (run_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string ask(const std::string& line) { return client_.ask(line); }
    ZethportRun finish() { return run_.get(); }
    bool has(const std::string& text, const std::string& piece) {
        return text.find(piece) != std::string::npos;
    }

    TempDir dir;
    std::future<ZethportRun> run_;
    std::uint16_t port_ = 0;
    ZethportRun last_;
    LoopbackClient client_;
};

TEST_F(ZethportControl, StepRunPauseReadAndSaveThroughTheServer) {
    ASSERT_TRUE(start_listening()) << describe(last_);

    EXPECT_TRUE(has(ask("{\"cmd\":\"run_status\"}"), "\"run\":\"paused\",\"parked\":true"));
    const std::string first = ask("{\"cmd\":\"step\"}");
    const std::string second = ask("{\"cmd\":\"step\"}");
    EXPECT_TRUE(has(first, "{\"ok\":true,")) << first;
    EXPECT_EQ(number(second, "frame"), number(first, "frame") + 1) << first << second;

    EXPECT_EQ(ask("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
    EXPECT_TRUE(has(ask("{\"cmd\":\"read_iwram\",\"addr\":0,\"len\":16}"), "{\"ok\":true,"));
    EXPECT_TRUE(has(ask("{\"cmd\":\"state_hash\"}"), "{\"ok\":true,"));
    const std::string inst = ask("{\"cmd\":\"step_inst\"}");
    EXPECT_TRUE(has(inst, "{\"ok\":false,")) << inst;
    EXPECT_TRUE(has(inst, "\"cycles\":0,")) << inst;
    const std::string paused = ask("{\"cmd\":\"pause\"}");
    EXPECT_TRUE(has(paused, "\"run\":\"paused\",\"parked\":true")) << paused;

    // Saved while running: the core parks first and stays paused.
    ask("{\"cmd\":\"continue\"}");
    const std::string state = dir.file("a.state");
    EXPECT_EQ(ask("{\"cmd\":\"savestate_save\",\"path\":\"" + state + "\"}"),
              "{\"ok\":true,\"saved\":\"" + state + "\"}");
    const std::string saved_status = ask("{\"cmd\":\"run_status\"}");
    EXPECT_TRUE(has(saved_status, "\"run\":\"paused\",\"parked\":true")) << saved_status;
    const std::string saved_hash = ask("{\"cmd\":\"state_hash\"}");

    EXPECT_TRUE(has(ask("{\"cmd\":\"run_frames\",\"n\":3}"), "{\"ok\":true,"));
    EXPECT_NE(memory_hashes(ask("{\"cmd\":\"state_hash\"}")), memory_hashes(saved_hash));
    const std::string loaded = ask("{\"cmd\":\"savestate_load\",\"path\":\"" + state + "\"}");
    EXPECT_TRUE(has(loaded, "{\"ok\":true,")) << loaded;
    EXPECT_EQ(
        number(loaded, "pc"),
        std::stoull(saved_status.substr(saved_status.find("\"pc\":\"0x") + 8, 8), nullptr, 16));
    EXPECT_EQ(number(loaded, "frame"), number(saved_status, "frame"));
    EXPECT_EQ(memory_hashes(ask("{\"cmd\":\"state_hash\"}")), memory_hashes(saved_hash));
    const std::string counters = ask("{\"cmd\":\"counters\"}");
    EXPECT_TRUE(has(counters, "\"cycles_elapsed\":0,")) << counters;

    EXPECT_EQ(ask("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    const ZethportRun r = finish();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(
        has_line(r.out, "native: tcp_debug_server listening on 127.0.0.1:" + std::to_string(port_)))
        << describe(r);
    // The boot count the demo wrote reached the battery save.
    const std::vector<std::uint8_t> sav = read_file(dir.file("demo.sav"));
    ASSERT_EQ(sav.size(), 32768u);
    EXPECT_NE(sav[0], 0xFF);
}

TEST_F(ZethportControl, ABreakPcTheGuestReachesStopsStepsAndParksARunningCore) {
    ASSERT_TRUE(start_listening()) << describe(last_);
    ask("{\"cmd\":\"step\"}");
    // Just after the main loop's wait for VBlank.
    EXPECT_EQ(ask("{\"cmd\":\"set_break_pc\",\"value\":\"0x080003E8\"}"), "{\"ok\":true}");
    // Once the guest stands there, a step finds no next frame.
    bool stuck = false;
    for (int i = 0; i < 5 && !stuck; ++i)
        stuck = has(ask("{\"cmd\":\"step\"}"), "{\"ok\":false,");
    EXPECT_TRUE(stuck);
    ask("{\"cmd\":\"continue\"}");
    std::string status;
    do
        status = ask("{\"cmd\":\"run_status\"}");
    while (has(status, "\"run\":\"running\""));
    EXPECT_TRUE(has(status, "\"run\":\"paused\",\"parked\":true,\"pc\":\"0x080003E8\"")) << status;
    ask("{\"cmd\":\"quit\"}");
    const ZethportRun r = finish();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
}

TEST_F(ZethportControl, APortInUseEndsTheRunWithOne) {
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t len = sizeof at;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&at), &len);
    const std::uint16_t port = ntohs(at.sin_port);
    start(port);
    const ZethportRun r = finish(); // returns only once the core thread was joined
    ::close(holder);
    EXPECT_EQ(r.exit_code, 1) << describe(r);
    EXPECT_TRUE(
        has_line(r.err, "tcp_debug_server: bind 127.0.0.1:" + std::to_string(port) + " failed"))
        << describe(r);
}

} // namespace
} // namespace halvane::test
