// Zethport played in a window on a virtual X server (SDL's dummy sound driver)
// with its observe port open: a client reads the live run, queues savestates
// for the window thread, and the window closes under a waiting request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "game/x_window.hpp"
#include "game/zethport_runner.hpp"
#include "support/bios_files.hpp"
#include "support/loopback_port.hpp"

namespace halvane::test {
namespace {

// The whole line the run prints once the port is open. The port is part of it, so a listener on
// another port does not match.
std::string observe_line(std::uint16_t port) {
    return "[halvane:runtime] windowed observe TCP on 127.0.0.1:" + std::to_string(port) +
           " (reads, touch_*, game commands, queued savestates; no step)";
}

// The 8 skips `"frame":` itself, and stoull stops at the first character that is no digit:
// `"frame":57,` gives 57. A reply without the field gives 0.
unsigned long long frame_of(const std::string& status) {
    const std::size_t at = status.find("\"frame\":");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 8));
}

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ZethportObserve : public ::testing::Test {
protected:
    void SetUp() override {
        HALVANE_REQUIRE_BIOS_IMAGE();
        HALVANE_REQUIRE_DISPLAY();
    }
    // --no-launcher takes the run straight to the game, so the window that opens is the one being
    // played.
    std::vector<std::string> args(const std::vector<std::string>& extra) const {
        std::vector<std::string> a{built_game_toml(), "--save-path", dir.file("demo.sav"),
                                   "--window", "--no-launcher"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // `port` is stored before the start because connect() and the expected observe line both need
    // it afterwards.
    ZethportProcess start_observed() {
        port = unused_loopback_port();
        return start_zethport_on_display(dir, args({"--tcp-observe", std::to_string(port)}),
                                         {"SDL_AUDIODRIVER=dummy"});
    }
    // The port opens some time after the process starts, so a failed attempt is repeated every 20
    // ms. The limit is the life of the process: false means that the run ended first, and the
    // callers can then wait for it without hanging.
    bool connect(ZethportProcess& run, LoopbackClient& to) {
        while (run.running()) {
            if (to.connect(port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Escape on the focused window, as a player closes it.
    void close_window(ZethportProcess& run) {
        // Repeated until the process ends, because a key sent before the window has the focus is
        // lost. The search may print several ids, one a line; the first is used.
        while (run.running()) {
            const std::string ids = run_xdotool({"search", "--onlyvisible", "--name", "Zethport"});
            if (!ids.empty()) {
                const std::string id = ids.substr(0, ids.find('\n'));
                run_xdotool({"windowfocus", "--sync", id});
                run_xdotool({"key", "Escape"});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    TempDir dir;
    std::uint16_t port = 0;
    LoopbackClient client;
};

TEST_F(ZethportObserve, ReadsTheLiveRunAndQueuesSavestatesForTheWindow) {
    HALVANE_REQUIRE_XDOTOOL();
    ZethportProcess run = start_observed();
    ASSERT_TRUE(connect(run, client)) << describe(run.wait());

    const std::string first = client.ask("{\"cmd\":\"run_status\"}");
    // Compared only up to "0x", as the program counter differs from one run to the next.
    EXPECT_EQ(first.rfind("{\"ok\":true,\"run\":\"windowed\",\"parked\":false,\"pc\":\"0x", 0), 0u)
        << first;
    // These counters read zero in a windowed run even though the game is advancing.
    EXPECT_EQ(client.ask("{\"cmd\":\"counters\"}"),
              "{\"ok\":true,\"steps\":0,\"irq_entries\":0,\"swi_entries\":0,\"halt_steps\":0,"
              "\"vblank_irqs_raised\":0,\"cycles_elapsed\":0,\"last_step_cycles\":0,"
              "\"sync_frames\":0}");
    // The refused step is an ordinary answer: the connection stays open and serves the requests
    // below.
    EXPECT_EQ(client.ask("{\"cmd\":\"step\"}"),
              "{\"ok\":false,\"error\":\"step callback not wired\"}");

    // Until the window has shown a picture there is none to copy; then it is
    // the window's whole frame.
    const std::string data = "{\"ok\":true,\"w\":240,\"h\":160,\"data\":\"0x";
    std::string presented;
    int without_picture = 0;
    // Each request waits for its reply, which paces the loop. It also ends with the run, and the
    // check below then fails on the last reply.
    while (run.running()) {
        presented = client.ask("{\"cmd\":\"presented\"}");
        if (presented != "{\"ok\":false}")
            break;
        ++without_picture;
    }
    EXPECT_EQ(presented.rfind(data, 0), 0u) << presented.substr(0, 80);
    // 240 x 160 pixels of 3 bytes are 115200 bytes, or 230400 hex digits; the last 2 are the
    // closing quote and brace.
    EXPECT_EQ(presented.size(), data.size() + 240 * 160 * 3 * 2 + 2);
    RecordProperty("presented_without_picture", without_picture);

    const std::string later = client.ask("{\"cmd\":\"run_status\"}");
    // At least one picture was asked for between the two readings, and the frame number must have
    // risen.
    EXPECT_GT(frame_of(later), frame_of(first)) << first << " then " << later;

    const std::string state = dir.file("observed.state");
    const std::string save = client.ask("{\"cmd\":\"savestate_save\",\"path\":\"" + state + "\"}");
    EXPECT_TRUE(has_text(save, "\"ok\":true")) << save;
    // Checked at once, without polling: an answer sent when the save was merely queued could
    // arrive before the file exists.
    EXPECT_TRUE(file_exists(state)) << "the answer comes once the window thread saved";
    const std::string load = client.ask("{\"cmd\":\"savestate_load\",\"path\":\"" + state + "\"}");
    EXPECT_TRUE(has_text(load, "\"ok\":true")) << load;

    close_window(run);
    const ZethportRun r = run.wait();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    EXPECT_TRUE(has_line(r.err, observe_line(port))) << describe(r);
    EXPECT_FALSE(has_text(r.err, "observe mode is not available")) << describe(r);
    EXPECT_TRUE(has_line(r.out, "observer_savestate_saved path=\"" + state + "\" ok=1"))
        << describe(r);
    EXPECT_TRUE(has_line(r.out, "observer_savestate_loaded path=\"" + state + "\" ok=1"))
        << describe(r);
    // The client stayed connected while the window closed, so the end of the run must have closed
    // its connection.
    EXPECT_EQ(client.line(), "<closed>");
}

TEST_F(ZethportObserve, ClosingTheWindowReleasesAWaitingRequest) {
    HALVANE_REQUIRE_XDOTOOL();
    ZethportProcess run = start_observed();
    ASSERT_TRUE(connect(run, client)) << describe(run.wait());
    const std::string state = dir.file("flood.state");
    // One request after another, so that one waits when the window closes.
    std::future<std::string> flood = std::async(std::launch::async, [&] {
        // Leaves on the first reply that is not a success. Until flood.get() returns, `client`
        // belongs to this thread, and the test must not use it.
        for (;;) {
            const std::string reply =
                client.ask("{\"cmd\":\"savestate_save\",\"path\":\"" + state + "\"}");
            if (!has_text(reply, "\"ok\":true"))
                return reply;
        }
    });
    // The first saved file proves that requests are being served before the window is closed.
    while (run.running() && !file_exists(state))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close_window(run);
    const ZethportRun r = run.wait();
    EXPECT_EQ(r.exit_code, 0) << describe(r);
    // Taken after the process has ended, when no further save can succeed, so the loop is bound to
    // finish.
    const std::string last = flood.get();
    // The stop may close the connection before the released answer is sent.
    EXPECT_TRUE(last == "{\"ok\":false,\"error\":\"shutting down\"}" || last == "<closed>") << last;
    RecordProperty("last_reply", last);
}

TEST_F(ZethportObserve, TheEnvironmentOpensThePortOnlyWhenItIsOne) {
    const std::uint16_t free_port = unused_loopback_port();
    struct Case {
        std::string value;
        bool starts;
    } cases[] = {{"70000", false}, {"0", false}, {std::to_string(free_port), true}};
    // 70000 is above the highest port, 65535; cut to 16 bits it would become 4464, so the value
    // has to be rejected whole. A refused value opens no port but leaves the run itself alone,
    // hence exit code 0 for every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The run ends by itself after 30 frames, so this test needs neither a client nor a key
        // press.
        ZethportProcess run =
            start_zethport_on_display(dir, args({"--frames", "30"}),
                                      {"SDL_AUDIODRIVER=dummy", "HALVANE_TCP_OBSERVE=" + c.value});
        const ZethportRun r = run.wait();
        EXPECT_EQ(r.exit_code, 0) << describe(r);
        // Compares both ways: the line must be there for the free port and missing for the other
        // two values.
        EXPECT_EQ(has_text(r.err, "windowed observe TCP on"), c.starts) << describe(r);
        if (c.starts) {
            EXPECT_TRUE(has_line(r.err, observe_line(free_port))) << describe(r);
        }
    }
}

} // namespace
} // namespace halvane::test
