// Control mode's core thread and hooks over a fake slice: a frame every few
// slices, or never, or a slice that does not come back.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "remote/tcp_control.hpp"
#include "remote/tcp_dispatch.hpp"

namespace halvane {
namespace {

// The real core loop runs on its own thread over the fake `slice`, while the test body sends lines
// through the dispatcher. Both sides meet in `control`, under its mutex. `marker` tells the loop
// that a frame has ended, and `frame` is the number the replies show.
class FakeCore : public ::testing::Test {
protected:
    void SetUp() override {
        hooks.control = &control;
        hooks.slice.run = [this] { slice(); };
        hooks.slice.frame_marker = [this] { return marker.load(); };
        hooks.machine.cpu = cpu;
        hooks.machine.last_step_cycles = &last_cycles;
        hooks.machine.sync_frames = &frame;
        hooks.slice.cpu = cpu;
        hooks.slice.frame = &frame;
        hooks.save_file = [this](const std::string& path, std::string&) {
            saved_path = path;
            // Takes the control mutex to read `parked`, so the save hook has to be called with
            // that mutex free, or this would deadlock.
            std::lock_guard<std::mutex> hold(control.mutex);
            saved_while_parked = control.parked;
            return true;
        };
        callbacks = tcp_control_callbacks(hooks);
        // Started last, because the thread uses the hooks filled in above.
        core = std::thread([this] { tcp_core_thread(control, hooks.slice); });
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> hold(control.mutex);
            // Quit is set before the wedge is released, so a stuck core finds it as soon as its
            // slice returns. Without the release, the join would wait for good.
            control.state = TcpRunState::kQuit;
            control.cv.notify_all();
        }
        release_wedge();
        core.join();
    }

    void slice() {
        // A wedged slice stops before it is counted, so `slices` does not move while the core is
        // stuck.
        if (wedge.load()) {
            std::unique_lock<std::mutex> lock(wedge_mutex);
            wedged = true;
            wedge_cv.notify_all();
            wedge_cv.wait(lock, [this] { return !wedge.load(); });
        }
        const std::uint64_t n = ++slices;
        // The PC equals the number of slices run, which lets a reply show how far the core got.
        cpu[15] = static_cast<std::uint32_t>(n);
        last_cycles = 7;
        // Zero means that no frame ever ends, and testing it first also avoids a division by zero.
        // With 10, slices 10, 20 and so on end a frame.
        if (slices_per_frame != 0 && n % slices_per_frame == 0) {
            ++marker;
            ++frame;
        }
    }
    void wait_until_wedged() {
        std::unique_lock<std::mutex> lock(wedge_mutex);
        // `wedged` is never cleared, so this waits properly only for the first wedge of a test.
        wedge_cv.wait(lock, [this] { return wedged; });
    }
    void release_wedge() {
        {
            std::lock_guard<std::mutex> hold(wedge_mutex);
            // Changed under the mutex, so the slice cannot check the flag, miss the change and
            // then sleep.
            wedge.store(false);
        }
        wedge_cv.notify_all();
    }

    std::string ask(const std::string& line) {
        std::string reply;
        tcp_dispatch_line(line, callbacks, reply);
        return reply;
    }
    bool has(const std::string& text, const std::string& piece) {
        return text.find(piece) != std::string::npos;
    }

    TcpCoreControl control;
    TcpControlHooks hooks;
    TcpDebugCallbacks callbacks;
    std::thread core;
    std::uint32_t cpu[17] = {};
    std::uint32_t last_cycles = 0;
    std::uint64_t frame = 0;
    std::atomic<std::uint64_t> marker{0};
    std::atomic<std::uint64_t> slices{0};
    std::atomic<std::uint64_t> slices_per_frame{10};
    std::atomic<bool> wedge{false};
    std::mutex wedge_mutex;
    std::condition_variable wedge_cv;
    bool wedged = false;
    std::string saved_path;
    bool saved_while_parked = false;
};

TEST_F(FakeCore, StartsParkedAndStepsOneFrameAtATime) {
    EXPECT_TRUE(has(ask("{\"cmd\":\"run_status\"}"), "\"run\":\"paused\",\"parked\":true"));
    EXPECT_EQ(slices.load(), 0u);
    EXPECT_EQ(ask("{\"cmd\":\"step\"}"), "{\"ok\":true,\"frame\":1}");
    // The step runs until the marker moves and not one slice further.
    EXPECT_EQ(slices.load(), 10u);
    EXPECT_EQ(ask("{\"cmd\":\"step\"}"), "{\"ok\":true,\"frame\":2}");
    EXPECT_EQ(slices.load(), 20u);
    EXPECT_EQ(ask("{\"cmd\":\"run_frames\",\"n\":3}"), "{\"ok\":true,\"frames\":3,\"frame\":5}");
    const std::string status = ask("{\"cmd\":\"run_status\"}");
    // Five frames of ten slices make 50, which is 0x32.
    EXPECT_TRUE(has(status, "\"run\":\"paused\",\"parked\":true,\"pc\":\"0x00000032\"")) << status;
}

TEST_F(FakeCore, MissesAnswersTheCoverageReportOfTheHooks) {
    EXPECT_EQ(ask("{\"cmd\":\"misses\"}"), "{\"ok\":false}");
    // Set after the callbacks were built and still used, so they have to read the hooks at call
    // time.
    hooks.misses = [] { return std::string("{\"ok\":true,\"misses\":[]}"); };
    EXPECT_EQ(ask("{\"cmd\":\"misses\"}"), "{\"ok\":true,\"misses\":[]}");
}

TEST_F(FakeCore, AStepWithoutAFrameIn2000000SlicesFailsAndParks) {
    slices_per_frame = 0;
    EXPECT_EQ(ask("{\"cmd\":\"step\"}"), "{\"ok\":false,\"frame\":0}");
    // The step gives up exactly at the slice limit. Without that limit the request would never be
    // answered.
    EXPECT_EQ(slices.load(), kTcpSlicesPerFrame);
    EXPECT_TRUE(has(ask("{\"cmd\":\"run_status\"}"), "\"run\":\"paused\",\"parked\":true"));
}

TEST_F(FakeCore, ARunningCoreWithoutFramesParksByItself) {
    slices_per_frame = 0;
    EXPECT_EQ(ask("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
    std::unique_lock<std::mutex> lock(control.mutex);
    control.cv.wait(lock,
                    [this] { return control.parked && control.state == TcpRunState::kPaused; });
    EXPECT_EQ(slices.load(), kTcpSlicesPerFrame);
}

TEST_F(FakeCore, PauseAfterContinueParksAtAFrameEnd) {
    ask("{\"cmd\":\"continue\"}");
    const std::string paused = ask("{\"cmd\":\"pause\"}");
    EXPECT_TRUE(has(paused, "\"run\":\"paused\",\"parked\":true")) << paused;
    // A whole number of frames: the pause does not cut one short.
    EXPECT_EQ(slices.load() % 10, 0u);
}

TEST_F(FakeCore, AWedgedCoreLeavesPauseUnparkedAndRefusesSavestates) {
    // Set before the continue, so the first slice already gets stuck.
    wedge = true;
    ask("{\"cmd\":\"continue\"}");
    wait_until_wedged();
    const std::string paused = ask("{\"cmd\":\"pause\"}");
    // The core cannot park, so pause has to stop waiting and say so instead of hanging the
    // connection.
    EXPECT_TRUE(has(paused, "\"run\":\"paused\",\"parked\":false")) << paused;
    EXPECT_EQ(ask("{\"cmd\":\"savestate_save\",\"path\":\"s\"}"),
              "{\"ok\":false,\"error\":\"core not parked (running/wedged) \xE2\x80\x94 pause "
              "first\"}");
    EXPECT_TRUE(saved_path.empty());
    EXPECT_EQ(ask("{\"cmd\":\"fp_save\",\"path\":\"f\"}"), "{\"ok\":true,\"count\":0}");
    // A row that reaches the guest waits for the core, then takes its call back.
    EXPECT_EQ(ask("{\"cmd\":\"registers\"}"), "{\"ok\":false,\"error\":\"guest thread busy\"}");
    // A call left in the slot would be served after the release, long after its asker was
    // answered.
    EXPECT_EQ(control.guest.pending, nullptr);
    // Released, the core finishes its frame and parks: the pause still holds.
    release_wedge();
    std::unique_lock<std::mutex> lock(control.mutex);
    control.cv.wait(lock, [this] { return control.parked; });
    EXPECT_EQ(control.state, TcpRunState::kPaused);
}

TEST_F(FakeCore, SavestateWhileRunningParksFirstAndStaysPaused) {
    ask("{\"cmd\":\"continue\"}");
    EXPECT_EQ(ask("{\"cmd\":\"savestate_save\",\"path\":\"a.state\"}"),
              "{\"ok\":true,\"saved\":\"a.state\"}");
    EXPECT_EQ(saved_path, "a.state");
    // The save itself has to park the core first; writing the state while slices run would mix two
    // moments.
    EXPECT_TRUE(saved_while_parked);
    EXPECT_TRUE(has(ask("{\"cmd\":\"run_status\"}"), "\"run\":\"paused\",\"parked\":true"));
}

TEST_F(FakeCore, StepInstRunsOneSliceOnlyOnAParkedCore) {
    const std::string parked = ask("{\"cmd\":\"step_inst\"}");
    // One slice of ten ends no frame, so the frame stays 0 while the PC becomes 1.
    EXPECT_TRUE(has(parked, "{\"ok\":true,\"pc\":1,\"frame\":0,\"cycles\":7")) << parked;
    EXPECT_EQ(slices.load(), 1u);

    wedge = true;
    ask("{\"cmd\":\"continue\"}");
    wait_until_wedged();
    // The core is inside a slice: nothing may run beside it.
    EXPECT_FALSE(tcp_step_inst(hooks));
    // The stuck slice has not been counted yet, so this is still the one from the first step.
    EXPECT_EQ(slices.load(), 1u);
    release_wedge(); // it runs on, frame after frame: answers come between slices
    const std::string running = ask("{\"cmd\":\"step_inst\"}");
    EXPECT_TRUE(has(running, "{\"ok\":false,")) << running;
    // Each slice sets the cycle count to 7, but a refused step ran none and has to report 0.
    EXPECT_TRUE(has(running, "\"cycles\":0,")) << running;
}

TEST_F(FakeCore, RowsThatReachTheGuestAnswerWhileItRuns) {
    ask("{\"cmd\":\"continue\"}");
    // The core serves the call between two slices, so no pause is needed first.
    const std::string regs = ask("{\"cmd\":\"registers\"}");
    EXPECT_TRUE(has(regs, "{\"ok\":true,\"r0\":0,")) << regs;
    EXPECT_EQ(ask("{\"cmd\":\"ping\"}"), "{\"ok\":true,\"who\":\"halvane_native\"}");
}

int game_hook(const char* line, ReplyAppendFn append, std::string* ctx) {
    if (std::string(line).find("\"game_hello\"") == std::string::npos)
        return 0;
    // The length is 20 and leaves out the "xx": the reply has to be taken by length, not up to the
    // terminating zero.
    append(ctx, "{\"ok\":true,\"game\":1}xx", 20);
    return 1;
}

TEST_F(FakeCore, TheGameSeesLinesBeforeTheBuiltInCommands) {
    hooks.game_command = game_hook;
    EXPECT_EQ(ask("{\"cmd\":\"game_hello\"}"), "{\"ok\":true,\"game\":1}");
    EXPECT_EQ(ask("{\"cmd\":\"frame\"}"), "{\"ok\":true,\"frame\":0}");
    std::string reply = "kept";
    // False means that the game declined, and the reply must then stay as it was for the built-in
    // commands.
    EXPECT_FALSE(tcp_command(hooks, "{\"cmd\":\"run_status\"}", reply));
    EXPECT_FALSE(tcp_command(hooks, "{\"cmd\":\"ping\"}", reply));
    EXPECT_EQ(reply, "kept");
}

} // namespace
} // namespace halvane
