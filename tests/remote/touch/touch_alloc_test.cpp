// Recording at the caps of the rings and lists allocates nothing once the
// lists have grown to their largest storage. Its own program: it replaces
// the global allocator.
#include <gtest/gtest.h>

#include "remote/touch/touch_fixture.hpp"
#include "support/alloc_counter.hpp"

namespace halvane::test {
namespace {

void busy_frame(TouchState& touch, std::uint32_t t) {
    TouchGesture back;
    back.kind = TouchGestureKind::back;
    touch.push_pointer_event(touch_event(TouchPhase::down, t, 1, 0, 0));
    touch.push_pointer_event(touch_event(TouchPhase::move, t + 1, 1, 40, 0));
    touch.push_pointer_event(touch_event(TouchPhase::up, t + 2, 1, 80, 0));
    touch.push_pointer_event(touch_event(TouchPhase::down, t + 3, 2, 0, 0));
    touch.tick(t + 500);
    touch.cancel_active(t + 501);
    touch.push_gesture(back);
    touch.push_key_sample({t, 0x3FF, 0x3FF, 0x3FF});
}

TEST(TouchAlloc, RecordingAtTheCapsAllocatesNothing) {
    reset_touch_model();
    TouchState& touch = TouchState::instance();
    std::uint32_t t = 0;
    for (int i = 0; i < 20000; ++i, t += 1000)
        busy_frame(touch, t);
    const long before = allocation_count();
    for (int i = 0; i < 5000; ++i, t += 1000)
        busy_frame(touch, t);
    EXPECT_EQ(allocation_count() - before, 0);
    reset_touch_model();
}

} // namespace
} // namespace halvane::test
