// Monotonic time and waiting behind an interface, so pacing and timeouts can be
// tested with a clock the test moves by hand.
#pragma once

#include <cstdint>

namespace halvane::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds on a monotonic scale with an arbitrary origin.
    virtual std::uint64_t now_ns() = 0;
    // Blocks until now_ns() >= deadline_ns (returns at once when it already is).
    virtual void sleep_until_ns(std::uint64_t deadline_ns) = 0;
    // Gives up the rest of the time slice.
    virtual void yield() = 0;
};

// CLOCK_MONOTONIC with absolute-deadline sleeps.
class SystemClock final : public Clock {
public:
    std::uint64_t now_ns() override;
    void sleep_until_ns(std::uint64_t deadline_ns) override;
    void yield() override;
};

// A clock that only moves when told; sleeping jumps straight to the deadline.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t start_ns = 0) : now_(start_ns) {}
    std::uint64_t now_ns() override { return now_; }
    void sleep_until_ns(std::uint64_t deadline_ns) override;
    void yield() override {}
    void advance_ns(std::uint64_t ns) { now_ += ns; }
    std::uint64_t sleeps() const { return sleeps_; }

private:
    std::uint64_t now_;
    std::uint64_t sleeps_ = 0;
};

// The process-wide clock (a SystemClock unless a test installed another).
Clock& default_clock();
// Installs `clock` as the default; nullptr restores the system clock.
void set_default_clock(Clock* clock);

} // namespace halvane::platform
