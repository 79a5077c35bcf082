// The touch model shared by three threads at once, as the window thread, the
// TCP server and the guest thread share it: pointer taps, back gestures with
// the host taking its actions, and readers. Run it in the sanitizer build.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "remote/touch/touch_fixture.hpp"

namespace halvane::test {
namespace {

using TouchThreads = TouchModelTest;

TEST_F(TouchThreads, TotalsMatchWhatWasPushed) {
    constexpr int kOps = 4000;
    std::atomic<bool> go{false};
    std::uint64_t taken = 0;
    std::uint64_t bad_reads = 0;

    std::thread pointers([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kOps; ++i) {
            const auto t = static_cast<std::uint32_t>(2 * i);
            push(TouchPhase::down, t, 1, 100, 100);
            push(TouchPhase::up, t + 1, 1, 100, 100); // a tap, never queued
        }
    });
    std::thread host([&] {
        while (!go)
            std::this_thread::yield();
        TouchGesture back;
        back.kind = TouchGestureKind::back;
        for (int i = 0; i < kOps; ++i) {
            touch.push_gesture(back);
            for (const TouchGesture& g : touch.take_host_actions())
                taken += g.kind == TouchGestureKind::back ? 1 : 1000000;
        }
    });
    std::thread readers([&] {
        while (!go)
            std::this_thread::yield();
        for (int i = 0; i < kOps; ++i) {
            const auto p = touch.active_pointers();
            if (p.size() > 1 || (p.size() == 1 && p[0].pointer != 1))
                ++bad_reads;
            if (touch.metrics().px_per_mm != 6.0f)
                ++bad_reads;
        }
    });
    go = true;
    pointers.join();
    host.join();
    readers.join();

    EXPECT_EQ(taken, std::uint64_t{kOps});
    EXPECT_EQ(bad_reads, 0u);
    EXPECT_TRUE(touch.active_pointers().empty());
    std::lock_guard<std::mutex> lock(touch.mutex);
    EXPECT_EQ(touch.events_total, 2u * kOps);
    EXPECT_EQ(touch.gestures_total, 2u * kOps); // the taps and the backs
    EXPECT_EQ(touch.next_gesture_seq, 2u * kOps + 1);
    EXPECT_EQ(touch.frame_gestures.size(), 4096u);
    std::uint64_t taps = 0;
    for (const TouchGesture& g : touch.frame_gestures)
        taps += g.kind == TouchGestureKind::tap;
    EXPECT_GT(taps, 0u);
}

} // namespace
} // namespace halvane::test
