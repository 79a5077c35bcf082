// The guest thread started and joined apart: its own stack, exceptions
// passed back by the join, one thread at a time.
#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/guest_thread.hpp"

namespace {

using halvane::platform::GuestThread;

// Returns 0 when the attributes can't be read, which fails the caller's minimum check. The
// attributes are destroyed only after a successful read, which is what initialises them.
std::size_t own_stack_size() {
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

TEST(GuestThreadJoin, RunsWithItsStackUntilJoined) {
    std::thread::id ran_on;
    std::size_t stack = 0;
    // Holds the thread inside its function, so the second start() surely meets a running one.
    std::atomic<bool> go{false};
    GuestThread t;
    EXPECT_FALSE(t.joinable());
    t.start([&] {
        while (!go.load())
            std::this_thread::yield();
        // Plain variables are enough here, because the test reads them only after join().
        ran_on = std::this_thread::get_id();
        stack = own_stack_size();
    });
    EXPECT_TRUE(t.joinable());
    EXPECT_THROW(t.start([] {}), std::logic_error); // still running
    go = true;
    t.join();
    EXPECT_FALSE(t.joinable());
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_GE(stack, halvane::platform::kGuestStackBytes);
    t.join(); // nothing to join
}

TEST(GuestThreadJoin, TheJoinRethrowsAndTheThreadCanStartAgain) {
    GuestThread t;
    t.start([] { throw std::runtime_error("guest"); });
    // The join that rethrows must also release the thread, or the next start() would throw.
    EXPECT_THROW(t.join(), std::runtime_error);
    bool ran = false;
    t.start([&] { ran = true; });
    t.join();
    EXPECT_TRUE(ran);
}

TEST(GuestThreadJoin, DestroyingAStartedThreadWaitsForIt) {
    std::atomic<bool> done{false};
    {
        // Leaving this scope without a join makes the destructor do the waiting. done lives
        // outside, so it can be read afterwards.
        GuestThread t;
        t.start([&] {
            std::this_thread::yield();
            done = true;
        });
    }
    EXPECT_TRUE(done.load());
}

} // namespace
