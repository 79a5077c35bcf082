/*
 * Paces frames against an absolute deadline, so that small errors in one wait do not add up over
 * later frames. start or reset sets the first deadline, and each wait then runs begin_wait,
 * sleeps, and lets finish_wait yield away the rest and move the deadline on. period_ns must be set
 * by start before the first wait.
 */
#include "runtime/window/frame_pacer.hpp"

#include "platform/clock.hpp"

#include <algorithm>

namespace halvane {
namespace {

constexpr std::int64_t kDefaultPeriodNs = 16742706; // 1e9 / 59.7275 Hz, rounded
constexpr std::uint64_t kMaxSkippedPeriods = 15;
// A frame that ends later than this past its deadline starts a new grid.
constexpr std::int64_t kOvershootLimitNs = 1500000;

} // namespace

std::int64_t FramePacer::now_ns() {
    return static_cast<std::int64_t>(platform::default_clock().now_ns());
}

void FramePacer::start(double frequency_hz) {
    // Adding 0.5 rounds to the nearest nanosecond: 60 Hz gives 16666667.
    period_ns = frequency_hz <= 0.0 ? kDefaultPeriodNs
                                    : static_cast<std::int64_t>(1e9 / frequency_hz + 0.5);
    timer_resolution_raised = false;
    next_deadline_ns = now_ns() + period_ns;
}

void FramePacer::stop() {}

void FramePacer::reset() {
    next_deadline_ns = now_ns() + period_ns;
}

bool FramePacer::begin_wait(std::uint64_t frames) {
    // Only the extra frames are added here, as finish_wait adds the last period: 3 frames move the
    // deadline by 2 periods now. Above 16 frames the step stays at 15 periods; 0 counts like 1.
    if (frames > 1)
        next_deadline_ns +=
            static_cast<std::int64_t>(std::min(frames - 1, kMaxSkippedPeriods)) * period_ns;
    const std::int64_t now = now_ns();
    // More than a full period late: the caller returns without waiting, and the next frame is due
    // one period from now.
    if (now > next_deadline_ns + period_ns) {
        next_deadline_ns = now + period_ns;
        return false;
    }
    return true;
}

void FramePacer::finish_wait() {
    platform::Clock& clock = platform::default_clock();
    // The sleep may end early, so the remainder is yielded away until the deadline has really
    // passed.
    while (now_ns() < next_deadline_ns)
        clock.yield();
    const std::int64_t now = now_ns();
    if (now > next_deadline_ns + kOvershootLimitNs)
        next_deadline_ns = now + period_ns;
    else
        next_deadline_ns += period_ns;
}

void FramePacer::wait(std::uint64_t frames) {
    if (!begin_wait(frames))
        return;
    const std::int64_t deadline = next_deadline_ns;
    if (now_ns() < deadline)
        platform::default_clock().sleep_until_ns(static_cast<std::uint64_t>(deadline));
    finish_wait();
}

} // namespace halvane
