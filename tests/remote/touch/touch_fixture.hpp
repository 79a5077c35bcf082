// The touch model is process-wide: every case starts from a reset model with
// the default layout and timing, and builds pointer events the way the window
// backend does (view position and in_view through the current layout).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "remote/touch/touch_state.hpp"

namespace halvane::test {

inline void reset_touch_model() {
    TouchState& s = TouchState::instance();
    s.reset();
    s.set_layout(TouchLayout{});
    s.set_gesture_timing(350, 450);
}

inline TouchEvent touch_event(TouchPhase phase, std::uint32_t t_ms, std::int32_t pointer, float x,
                              float y) {
    TouchEvent e;
    e.t_ms = t_ms;
    e.pointer = pointer;
    e.phase = phase;
    e.source = TouchSource::finger;
    e.dx = x;
    e.dy = y;
    e.in_view = TouchState::instance().window_to_view(x, y, &e.vx, &e.vy);
    return e;
}

// A copy of what the pump would hand over this frame.
inline std::vector<TouchGesture> frame_gestures_now() {
    TouchState& s = TouchState::instance();
    std::lock_guard<std::mutex> lock(s.mutex);
    return {s.frame_gestures.begin(), s.frame_gestures.end()};
}

class TouchModelTest : public ::testing::Test {
protected:
    void SetUp() override { reset_touch_model(); }
    void TearDown() override { reset_touch_model(); }

    void push(TouchPhase phase, std::uint32_t t_ms, std::int32_t pointer, float x, float y) {
        touch.push_pointer_event(touch_event(phase, t_ms, pointer, x, y));
    }

    TouchState& touch = TouchState::instance();
};

} // namespace halvane::test
