// Monotonic time and waiting behind an interface, so pacing and timeouts can be
// tested with a clock the test moves by hand; and the host's local date and
// time behind another, so calendar code can be tested at a date of our choice.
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

// The host's local civil date and time, field by field, with no time zone.
struct LocalDateTime {
    int year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0; // 0-60 (a leap second shows as 60)
};

class LocalTimeSource {
public:
    virtual ~LocalTimeSource() = default;
    virtual LocalDateTime local_now() = 0;
};

// localtime_r(time()).
class SystemLocalTime final : public LocalTimeSource {
public:
    LocalDateTime local_now() override;
};

// A local time that only changes when set.
class ManualLocalTime final : public LocalTimeSource {
public:
    explicit ManualLocalTime(const LocalDateTime& now = {}) : now_(now) {}
    LocalDateTime local_now() override { return now_; }
    void set(const LocalDateTime& now) { now_ = now; }

private:
    LocalDateTime now_;
};

// The process-wide local-time source (the system's unless a test installed another).
LocalTimeSource& default_local_time();
// Installs `source` as the default; nullptr restores the system's.
void set_default_local_time(LocalTimeSource* source);

// Whole seconds of the default monotonic clock.
std::int64_t monotonic_seconds();

} // namespace halvane::platform
