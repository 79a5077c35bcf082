#include "platform/clock.hpp"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace halvane::platform {
namespace {

SystemClock g_system_clock;
Clock* g_clock = &g_system_clock;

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
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void SystemClock::yield() { sched_yield(); }

void ManualClock::sleep_until_ns(std::uint64_t deadline_ns) {
    ++sleeps_;
    if (deadline_ns > now_)
        now_ = deadline_ns;
}

Clock& default_clock() { return *g_clock; }

void set_default_clock(Clock* clock) { g_clock = clock ? clock : &g_system_clock; }

} // namespace halvane::platform
