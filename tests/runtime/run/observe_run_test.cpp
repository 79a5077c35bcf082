// Observe mode on a run's machine, before any window: the server's line, the
// windowed status from the machine, no picture without a window, and the
// ports that start nothing.
#include <gtest/gtest.h>

#include <thread>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "runtime/run/observe_run.hpp"
#include "support/loopback_port.hpp"

namespace halvane {
namespace {

struct ObserveOnMachine : ::testing::Test {
    void SetUp() override {
        machine.bus = std::make_unique<gba::GbaBus>();
        machine.ppu = std::make_unique<gba::GbaPpu>();
        // The number that run_status is expected to report as its frame further down.
        machine.ppu->frame_count = 12;
        // A null window is the case without a picture, which is why the presented command answers
        // with ok false.
        fill_observe_hooks(observe.hooks, machine, options, &slot, window_frame_copy(nullptr));
    }

    RunMachine machine;
    RunOptions options;
    ObserverRequestSlot slot;
    // Declared last and so destroyed first, before the slot, options and machine that its hooks
    // were filled from.
    ObserveRun observe;
};

TEST_F(ObserveOnMachine, PortsOutsideTheRangeStartNothing) {
    // Valid ports are 1 to 65535. The large values matter because cutting them to 16 bits would
    // give 0 for 65536 and the usable port 4464 for 70000.
    for (int port : {0, -1, 65536, 70000})
        EXPECT_FALSE(start_observe_server(observe, port)) << port;
    EXPECT_FALSE(observe.server.running());
}

TEST_F(ObserveOnMachine, ServesTheLiveMachineUntilStopped) {
    const std::uint16_t port = test::unused_loopback_port();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start_observe_server(observe, port));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[halvane:runtime] windowed observe TCP on 127.0.0.1:" + std::to_string(port) +
                  " (reads, touch_*, game commands, queued savestates; no step)\n");
    EXPECT_TRUE(slot.server_running);
    test::LoopbackClient client;
    // Tries again until a connection is made, so the test does not depend on the server accepting
    // as soon as the start call returns.
    while (!client.connect(port))
        std::this_thread::yield();
    const std::string status = client.ask("{\"cmd\":\"run_status\"}");
    // A match at position 0 makes this a prefix test; the program counter's value comes after the
    // prefix and is left open.
    EXPECT_EQ(status.rfind("{\"ok\":true,\"run\":\"windowed\",\"parked\":false,\"pc\":", 0), 0u)
        << status;
    EXPECT_NE(status.find("\"frame\":12,"), std::string::npos) << status;
    EXPECT_EQ(client.ask("{\"cmd\":\"presented\"}"), "{\"ok\":false}");
    EXPECT_EQ(client.ask("{\"cmd\":\"step\"}"),
              "{\"ok\":false,\"error\":\"step callback not wired\"}");
    // Stopping also closes the client's connection, which the last check sees as a closed line.
    observe_server_stop(observe);
    EXPECT_FALSE(observe.server.running());
    EXPECT_TRUE(slot.shutting_down);
    EXPECT_FALSE(slot.server_running) << "the frame service serves nothing now";
    EXPECT_EQ(client.line(), "<closed>");
}

} // namespace
} // namespace halvane
