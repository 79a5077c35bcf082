// Observe mode's hooks over a fake frame-service slot and a fake window
// thread that serves it when told to present a frame.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "remote/observe_hooks.hpp"
#include "remote/tcp_dispatch.hpp"
#include "support/loopback_port.hpp"

namespace halvane {
namespace {

// The test body plays the window thread. A request line goes through the dispatcher into a hook,
// which leaves its request in `slot`; `present_frame` serves it under the slot's mutex and wakes
// the hook. No frame comes unless a test presents one, so a command that waits for a frame has to
// be sent with `ask_later`.
class Observe : public ::testing::Test {
protected:
    void SetUp() override {
        hooks.slot = &slot;
        hooks.machine.cpu = cpu;
        hooks.frame = &frame;
        hooks.vblank_starts = &vblanks;
        // The callbacks have to look at `hooks` when they run, not copy it: the picture test sets
        // `copy_last_frame` after this call and expects it to be used.
        callbacks = observe_callbacks(hooks);
    }

    // One frame of the window thread's service: the savestate request and the
    // guest call, as the frame service serves them.
    void present_frame() {
        // Held for the whole frame, so a waiting hook sees `ok`, `reply` and `done` change
        // together.
        std::lock_guard<std::mutex> hold(mutex);
        ++frame;
        if (request != nullptr && !request->done) {
            // Any path but "bad" succeeds, so a test chooses the outcome by the path it sends.
            request->ok = request->path != "bad";
            request->reply = request->ok ? "" : "cannot open bad";
            served_kinds += request->kind == 1 ? 'S' : 'L';
            request->done = true;
            // An occupied slot makes the next request fail with "another request pending", so a
            // served one has to leave it.
            request = nullptr;
        }
        guest_call_serve(guest);
        // Savestate hooks and guest calls sleep on the same condition variable, so all waiters are
        // woken and each checks its own state.
        cv.notify_all();
    }
    // Waits until a hook has put something into the slot.
    void wait_for_request() {
        std::unique_lock<std::mutex> lock(mutex);
        // There is no time limit: a hook that never fills the slot hangs the test here.
        cv.wait(lock, [this] { return request != nullptr || guest.pending != nullptr; });
    }
    std::string ask(const std::string& line) {
        std::string reply;
        tcp_dispatch_line(line, callbacks, reply);
        return reply;
    }
    std::future<std::string> ask_later(const std::string& line) {
        // With a deferred launch the line would run only at `get()`, and `wait_for_request` would
        // wait for good. The line is captured by value because the caller's string may be gone
        // before the thread reads it.
        return std::async(std::launch::async, [this, line] { return ask(line); });
    }

    ObserverRequestSlot slot;
    // These names are references into `slot`, so the tests and the hooks work on the same state.
    std::mutex& mutex = slot.mutex;
    std::condition_variable& cv = slot.cv;
    ObserverSavestateRequest*& request = slot.request;
    bool& shutting_down = slot.shutting_down;
    GuestCallSlot& guest = slot.guest;
    ObserveHooks hooks;
    TcpDebugCallbacks callbacks;
    std::uint32_t cpu[17] = {};
    // The two counters start at different values, so a status that mixed them up would show.
    std::uint64_t frame = 41;
    std::uint64_t vblanks = 43;
    std::string served_kinds;
};

TEST_F(Observe, RunStatusAndPauseAnswerTheWindowedStatus) {
    cpu[15] = 0x080001A2;
    const std::string status =
        "{\"ok\":true,\"run\":\"windowed\",\"parked\":false,\"pc\":\"0x080001A2\",\"frame\":41,"
        "\"vblank_starts\":43}";
    EXPECT_EQ(ask("{\"cmd\":\"run_status\"}"), status);
    // A pause does not stop a windowed run: the answer is the same status, still with "parked"
    // false.
    EXPECT_EQ(ask("{\"cmd\":\"pause\"}"), status);
    EXPECT_EQ(ask("{\"cmd\":\"continue\"}"), "{\"ok\":true,\"run\":\"running\"}");
}

TEST_F(Observe, NothingStepsTheGuest) {
    struct Case {
        const char* line;
        const char* reply;
    };
    const Case cases[] = {
        {"{\"cmd\":\"step\"}", "{\"ok\":false,\"error\":\"step callback not wired\"}"},
        {"{\"cmd\":\"run_frames\",\"n\":2}",
         "{\"ok\":false,\"error\":\"step callback not wired\"}"},
        {"{\"cmd\":\"step_inst\"}", "{\"ok\":false,\"error\":\"step_inst callback not wired\"}"},
        {"{\"cmd\":\"fp_save\",\"path\":\"x\"}",
         "{\"ok\":false,\"error\":\"fp_save callback not wired (insn fingerprinting "
         "unavailable)\"}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.line), c.reply) << c.line;
}

TEST_F(Observe, SavestatesWaitForTheNextFrame) {
    std::future<std::string> save = ask_later("{\"cmd\":\"savestate_save\",\"path\":\"a\"}");
    wait_for_request();
    // A second request while the first waits.
    std::string err;
    // Called on this thread, where nobody could present a frame meanwhile, so the refusal has to
    // come at once. Without the wait above, this load could take the empty slot first and block.
    EXPECT_FALSE(observe_savestate_load(hooks, "b", err));
    EXPECT_EQ(err, "another request pending");
    present_frame();
    EXPECT_EQ(save.get(), "{\"ok\":true,\"saved\":\"a\"}");

    std::future<std::string> load = ask_later("{\"cmd\":\"savestate_load\",\"path\":\"bad\"}");
    wait_for_request();
    present_frame();
    EXPECT_EQ(load.get(), "{\"ok\":false,\"error\":\"cannot open bad\"}");
    // The refused load of "b" left no letter: only the save and the load of "bad" reached the
    // frame service.
    EXPECT_EQ(served_kinds, "SL");
}

TEST_F(Observe, ShuttingDownReleasesAWaitingSavestateAndRefusesLaterOnes) {
    std::future<std::string> save = ask_later("{\"cmd\":\"savestate_save\",\"path\":\"a\"}");
    wait_for_request();
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Set under the mutex, so the hook cannot check the flag, miss the change and then go to
        // sleep.
        shutting_down = true;
        cv.notify_all();
    }
    EXPECT_EQ(save.get(), "{\"ok\":false,\"error\":\"shutting down\"}");
    // A pointer left behind would let a later frame serve a request that nobody waits for any
    // more.
    EXPECT_EQ(request, nullptr);
    std::string err;
    EXPECT_FALSE(observe_savestate_save(hooks, "a", err));
    EXPECT_EQ(err, "shutting down");
}

TEST_F(Observe, GuestRowsRunOnTheWindowThreadOrAreTakenBack) {
    cpu[3] = 77;
    std::future<std::string> regs = ask_later("{\"cmd\":\"registers\"}");
    wait_for_request();
    present_frame();
    EXPECT_EQ(regs.get().rfind("{\"ok\":true,\"r0\":0,\"r1\":0,\"r2\":0,\"r3\":77,", 0), 0u);
    // Nobody presents: after the fixed wait the call is taken back.
    EXPECT_EQ(ask("{\"cmd\":\"registers\"}"), "{\"ok\":false,\"error\":\"guest thread busy\"}");
    EXPECT_EQ(guest.pending, nullptr);
    // Both marks of a posted call have to be gone, or the next frame would serve a call whose
    // asker has already been answered.
    EXPECT_FALSE(guest.posted.load());
    // The counters are not wired in this mode.
    std::future<std::string> counters = ask_later("{\"cmd\":\"counters\"}");
    wait_for_request();
    present_frame();
    EXPECT_EQ(counters.get(),
              "{\"ok\":true,\"steps\":0,\"irq_entries\":0,\"swi_entries\":0,\"halt_steps\":0,"
              "\"vblank_irqs_raised\":0,\"cycles_elapsed\":0,\"last_step_cycles\":0,"
              "\"sync_frames\":0}");
}

TEST(GuestCall, ASecondCallWhileOneIsPostedIsRefused) {
    std::mutex mutex;
    std::condition_variable cv;
    GuestCallSlot slot;
    GuestCall first;
    // Posted by hand with no thread to serve it, so the second call has to be refused without
    // waiting.
    slot.pending = &first;
    GuestCall second;
    std::unique_lock<std::mutex> lock(mutex);
    const char* error = "";
    EXPECT_FALSE(guest_call_post_and_wait(lock, cv, slot, second, error));
    EXPECT_STREQ(error, "another request pending");
    EXPECT_EQ(slot.pending, &first);
}

TEST_F(Observe, PresentedAnswersTheWindowsPicture) {
    EXPECT_EQ(ask("{\"cmd\":\"presented\"}"), "{\"ok\":false}"); // no window
    bool have = false;
    int width = 2;
    hooks.copy_last_frame = [&](std::vector<std::uint8_t>& rgb, int& w, int& h) {
        if (!have)
            return false;
        rgb = {0x00, 0x0F, 0xF0, 0xAB, 0xCD, 0xEF};
        w = width;
        h = 1;
        return true;
    };
    EXPECT_EQ(ask("{\"cmd\":\"presented\"}"), "{\"ok\":false}"); // nothing presented yet
    have = true;
    // No "cmd" member is needed: the quoted command word is enough. Two pixels in one row make the
    // six bytes of the reply.
    EXPECT_EQ(ask("{\"x\":1,\"presented\":true}"),
              "{\"ok\":true,\"w\":2,\"h\":1,\"data\":\"0x000ff0abcdef\"}");
    // Three pixels in one row need nine bytes, and the picture still has six.
    width = 3; // bytes that do not fill the size they claim
    EXPECT_EQ(ask("{\"cmd\":\"presented\"}"), "{\"ok\":false}");
}

TEST_F(Observe, StoppingTheServerEndsAWaitingSavestateAndTheConnection) {
    ObserveServer server;
    const std::uint16_t port = test::unused_loopback_port();
    server.start(callbacks, port, hooks.slot);
    test::LoopbackClient client;
    while (!client.connect(port))
        std::this_thread::yield();
    ASSERT_TRUE(client.send("{\"cmd\":\"savestate_save\",\"path\":\"a\"}\n"));
    wait_for_request();
    // No frame is presented here, so the stop itself has to end the hook's wait.
    server.stop();
    EXPECT_FALSE(server.running());
    const std::string got = client.line();
    // The hook was released; its answer may or may not reach the client
    // before the stop closes the connection.
    EXPECT_TRUE(got == "<closed>" || got == "{\"ok\":false,\"error\":\"shutting down\"}") << got;
    EXPECT_EQ(request, nullptr);
}

} // namespace
} // namespace halvane
