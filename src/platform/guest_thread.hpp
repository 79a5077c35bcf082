// The guest runs on a thread of its own with an explicit native stack:
// dispatches nest, so translated code needs more stack than a default thread
// has. Tests choose a smaller stack to prove a path keeps the stack flat.
#pragma once

#include <cstddef>
#include <functional>

namespace halvane::platform {

inline constexpr std::size_t kGuestStackBytes = std::size_t{64} << 20;

// Runs fn on a new thread with a stack of stack_bytes and waits for it to
// end. What fn throws is thrown again here; a thread that cannot be started
// throws std::system_error.
void run_on_guest_thread(const std::function<void()>& fn,
                         std::size_t stack_bytes = kGuestStackBytes);

// The same without waiting: the thread runs fn until `join`, which rethrows
// what fn threw. Destroying a started thread that was not joined joins it
// (and drops what it threw).
class GuestThread {
public:
    GuestThread() = default;
    GuestThread(const GuestThread&) = delete;
    GuestThread& operator=(const GuestThread&) = delete;
    ~GuestThread();

    // Throws std::system_error when the thread cannot be started, and
    // std::logic_error when one is already running.
    void start(std::function<void()> fn, std::size_t stack_bytes = kGuestStackBytes);
    bool joinable() const { return started_; }
    void join();

private:
    struct Run;
    Run* run_ = nullptr;
    unsigned long thread_ = 0;
    bool started_ = false;
};

} // namespace halvane::platform
