/*
 * Supplies the process-wide monotonic clock and local-time source, each reached through a
 * replaceable pointer. Callers go through the default accessors on each use, so an installed
 * replacement takes effect at once. The pointers do not own what they point to: a replacement must
 * outlive its installation.
 */
#include "platform/clock.hpp"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace halvane::platform {
namespace {

SystemClock g_system_clock;
Clock* g_clock = &g_system_clock;
SystemLocalTime g_system_local_time;
LocalTimeSource* g_local_time = &g_system_local_time;

} // namespace

std::uint64_t SystemClock::now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(ts.tv_nsec);
}

void SystemClock::sleep_until_ns(std::uint64_t deadline_ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline_ns / 1000000000ull);
    ts.tv_nsec = static_cast<long>(deadline_ns % 1000000000ull);
    // The deadline is absolute, so a retry after a signal does not lengthen the wait; a deadline
    // already past returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void SystemClock::yield() {
    sched_yield();
}

void ManualClock::sleep_until_ns(std::uint64_t deadline_ns) {
    // Counts each call, even when the deadline has passed and time stands still.
    ++sleeps_;
    if (deadline_ns > now_)
        now_ = deadline_ns;
}

Clock& default_clock() {
    return *g_clock;
}

void set_default_clock(Clock* clock) {
    g_clock = clock ? clock : &g_system_clock;
}

LocalDateTime SystemLocalTime::local_now() {
    const time_t now = time(nullptr);
    tm fields{};
    LocalDateTime out;
    if (localtime_r(&now, &fields) == nullptr)
        return out; // 1970-01-01 00:00:00 rather than garbage
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out.year = fields.tm_year + 1900;
    out.month = fields.tm_mon + 1;
    out.day = fields.tm_mday;
    out.hour = fields.tm_hour;
    out.minute = fields.tm_min;
    out.second = fields.tm_sec;
    return out;
}

LocalTimeSource& default_local_time() {
    return *g_local_time;
}

void set_default_local_time(LocalTimeSource* source) {
    g_local_time = source ? source : &g_system_local_time;
}

std::int64_t monotonic_seconds() {
    return static_cast<std::int64_t>(default_clock().now_ns() / 1000000000ull);
}

} // namespace halvane::platform
