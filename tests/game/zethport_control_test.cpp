// Zethport on the demo under "--tcp": a client steps, runs, pauses, reads and
// saves the game through the server while the guest runs on its core thread.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "game/zethport_control_fixture.hpp"

namespace halvane::test {
namespace {

// One session in which each request builds on the state left by the one before, so the order of
// the requests matters.
TEST_F(ZethportControl, StepRunPauseReadAndSaveThroughTheServer) {
    ASSERT_TRUE(start_listening()) << describe(last_);

    // The run begins parked: no frame passes until the client asks for one.
    EXPECT_TRUE(has(ask("{\"cmd\":\"run_status\"}"), "\"run\":\"paused\",\"parked\":true"));
    const std::string first = ask("{\"cmd\":\"step\"}");
    const std::string second = ask("{\"cmd\":\"step\"}");
    EXPECT_TRUE(has(first, "{\"ok\":true,")) << first;
    EXPECT_EQ(number(second, "frame"), number(first, "frame") + 1) << first << second;

    EXPECT_EQ(ask("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
    EXPECT_TRUE(has(ask("{\"cmd\":\"read_iwram\",\"addr\":0,\"len\":16}"), "{\"ok\":true,"));
    EXPECT_TRUE(has(ask("{\"cmd\":\"state_hash\"}"), "{\"ok\":true,"));
    // Single instructions are refused while the core runs, and the zero cycle count shows that the
    // refused request executed nothing.
    const std::string inst = ask("{\"cmd\":\"step_inst\"}");
    EXPECT_TRUE(has(inst, "{\"ok\":false,")) << inst;
    EXPECT_TRUE(has(inst, "\"cycles\":0,")) << inst;
    // The reply already reports the core as parked, so no polling is needed after a pause.
    const std::string paused = ask("{\"cmd\":\"pause\"}");
    EXPECT_TRUE(has(paused, "\"run\":\"paused\",\"parked\":true")) << paused;

    // Saved while running: the core parks first and stays paused.
    ask("{\"cmd\":\"continue\"}");
    const std::string state = dir.file("a.state");
    EXPECT_EQ(ask("{\"cmd\":\"savestate_save\",\"path\":\"" + state + "\"}"),
              "{\"ok\":true,\"saved\":\"" + state + "\"}");
    // Status and hash are taken while the core is parked, before anything moves it on, and serve
    // as the reference for the load below.
    const std::string saved_status = ask("{\"cmd\":\"run_status\"}");
    EXPECT_TRUE(has(saved_status, "\"run\":\"paused\",\"parked\":true")) << saved_status;
    const std::string saved_hash = ask("{\"cmd\":\"state_hash\"}");

    EXPECT_TRUE(has(ask("{\"cmd\":\"run_frames\",\"n\":3}"), "{\"ok\":true,"));
    // The memory must have changed first, or the later match would also pass with a load that did
    // nothing.
    EXPECT_NE(memory_hashes(ask("{\"cmd\":\"state_hash\"}")), memory_hashes(saved_hash));
    const std::string loaded = ask("{\"cmd\":\"savestate_load\",\"path\":\"" + state + "\"}");
    EXPECT_TRUE(has(loaded, "{\"ok\":true,")) << loaded;
    // The status gives pc as a hex string, the load reply as a decimal number. Skipping the 8
    // characters up to and including 0x leaves 8 hex digits: 080003E8 would be 134218728.
    EXPECT_EQ(
        number(loaded, "pc"),
        std::stoull(saved_status.substr(saved_status.find("\"pc\":\"0x") + 8, 8), nullptr, 16));
    EXPECT_EQ(number(loaded, "frame"), number(saved_status, "frame"));
    EXPECT_EQ(memory_hashes(ask("{\"cmd\":\"state_hash\"}")), memory_hashes(saved_hash));
    const std::string counters = ask("{\"cmd\":\"counters\"}");
    // The load restarts this counter, although three frames ran after the save.
    EXPECT_TRUE(has(counters, "\"cycles_elapsed\":0,")) << counters;

    EXPECT_EQ(ask("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
    // Waits for the process to end and empties the future, so TearDown sends no second quit.
    const ZethportRun r = finish();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(
        has_line(r.out, "native: tcp_debug_server listening on 127.0.0.1:" + std::to_string(port_)))
        << describe(r);
    // The boot count the demo wrote reached the battery save.
    const std::vector<std::uint8_t> sav = read_file(dir.file("demo.sav"));
    // The size is asserted first because the next check reads the first byte.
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
    // The step that first reaches the address may still succeed, so several are allowed, and the
    // loop stops at the first refusal.
    for (int i = 0; i < 5 && !stuck; ++i)
        stuck = has(ask("{\"cmd\":\"step\"}"), "{\"ok\":false,");
    EXPECT_TRUE(stuck);
    ask("{\"cmd\":\"continue\"}");
    std::string status;
    // The reply to "continue" does not wait for the breakpoint, so the status is polled until the
    // core is no longer running.
    do
        status = ask("{\"cmd\":\"run_status\"}");
    while (has(status, "\"run\":\"running\""));
    EXPECT_TRUE(has(status, "\"run\":\"paused\",\"parked\":true,\"pc\":\"0x080003E8\"")) << status;
    ask("{\"cmd\":\"quit\"}");
    const ZethportRun r = finish();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
}

TEST_F(ZethportControl, APortInUseEndsTheRunWithOne) {
    // This socket stays open until the run has ended, so the port cannot become free in the
    // meantime.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zero-initialised, so the port is 0 and the system picks a free one, which getsockname then
    // reads back.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t len = sizeof at;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&at), &len);
    const std::uint16_t port = ntohs(at.sin_port);
    // Uses start directly, because start_listening would answer the failed bind by trying again on
    // another port.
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
