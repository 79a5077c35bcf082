// The window backend's seam to the host library: every window, drawing, shader,
// audio and input call goes through one replaceable table, and every reading of
// wall time in seconds through one replaceable clock, so tests and other
// platforms can hand in their own. The launcher draws through it too.
#pragma once

#include "host/hostlib/raylib_table.hpp"

namespace halvane {

// Wall time in seconds. Not the platform layer's nanosecond clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
};

// The process-wide tables that reach the real host library; the same pointer on
// every call, alive until exit. Never delete them.
RaylibApi* default_raylib_api();
// Seconds since the first window opened: 0 before it, never backwards.
Clock* default_host_clock();

} // namespace halvane
