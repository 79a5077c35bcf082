// The guest thread: what its function throws comes back to the caller.
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/guest_thread.hpp"

namespace {

TEST(GuestThread, RunsOnAnotherThreadAndPassesExceptionsBack) {
    std::thread::id ran_on;
    halvane::platform::run_on_guest_thread([&] { ran_on = std::this_thread::get_id(); });
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_NE(ran_on, std::thread::id{});

    EXPECT_THROW(halvane::platform::run_on_guest_thread([] { throw std::runtime_error("guest"); }),
                 std::runtime_error);
}

} // namespace
