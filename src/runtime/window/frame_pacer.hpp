// Holds presented frames to the GBA's rate on a grid of deadlines one period
// apart, sleeping on the platform clock (platform::default_clock()). A frame
// that comes too late moves the grid instead of being followed by a burst of
// unpaced frames.
#pragma once

#include <cstdint>

namespace halvane {

struct FramePacer {
    static constexpr double kGbaFrameHz = 59.72750056960583;

    std::int64_t period_ns = 0;
    std::int64_t next_deadline_ns = 0;
    // Nothing raises the timer resolution on this platform; kept false.
    bool timer_resolution_raised = false;

    // 0 Hz or less paces at the GBA's rate.
    void start(double frequency_hz);
    void stop();
    // The next frame is due one full period from now.
    void reset();
    // `frames`: VBlanks since the previous presented frame (1 normally).
    void wait(std::uint64_t frames);
    // Calls tick(deadline_ns) again and again until the deadline instead of sleeping.
    template <typename Tick> void wait(std::uint64_t frames, Tick&& tick);

private:
    static std::int64_t now_ns();
    // Steps the deadline over skipped frames; false when it re-anchored instead.
    bool begin_wait(std::uint64_t frames);
    void finish_wait();
};

template <typename Tick> void FramePacer::wait(std::uint64_t frames, Tick&& tick) {
    if (!begin_wait(frames))
        return;
    const std::int64_t deadline = next_deadline_ns;
    while (now_ns() < deadline)
        tick(deadline);
    finish_wait();
}

} // namespace halvane
