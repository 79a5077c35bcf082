// The touch model: numbering and rings, the per-frame lists and the host-action
// queue with their caps, the claims, the layout and its mapping, key samples,
// reset, the text names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "remote/touch/touch_fixture.hpp"

namespace halvane::test {
namespace {

TouchGesture gesture_of(TouchGestureKind kind) {
    // Just the kind is set; the model gives the gesture its sequence number when it is recorded.
    TouchGesture g;
    g.kind = kind;
    return g;
}

using TouchRings = TouchModelTest;

TEST_F(TouchRings, EventSequenceWrapsToSlotZero) {
    // Moves of a pointer that is not down: recorded, never recognized.
    push(TouchPhase::move, 5, 42, 10, 10);
    {
        // The scope drops the lock before the pushes go on. A std::mutex is not recursive, so a
        // model method that takes it would hang if the test still held it.
        std::lock_guard<std::mutex> lock(touch.mutex);
        EXPECT_EQ(touch.event_ring[0].seq, 1u);
        EXPECT_EQ(touch.event_ring[0].t_ms, 5u);
        EXPECT_EQ(touch.event_ring[0].pointer, 42);
        // The event carries view coordinates beside the window ones: 10 px * 0.25 = 2.5 with the
        // default layout.
        EXPECT_FLOAT_EQ(touch.event_ring[0].vx, 2.5f);
    }
    for (std::uint32_t i = 2; i <= 8193; ++i)
        push(TouchPhase::move, i, 42, 10, 10);
    std::lock_guard<std::mutex> lock(touch.mutex);
    // Sequence numbers start at 1, so number s goes to slot (s - 1) % 8192. Number 8,193 replaces
    // number 1 in slot 0, while slot 1 still holds number 2.
    EXPECT_EQ(touch.event_ring[0].seq, 8193u);
    EXPECT_EQ(touch.event_ring[1].seq, 2u);
    EXPECT_EQ(touch.event_ring[8191].seq, 8192u);
    // The total counts events ever recorded, including those the ring has since overwritten.
    EXPECT_EQ(touch.events_total, 8193u);
    EXPECT_EQ(touch.next_event_seq, 8194u);
    EXPECT_EQ(touch.gestures_total, 0u);
    // The frame's list keeps the newest 8,192, oldest first.
    ASSERT_EQ(touch.frame_events.size(), 8192u);
    EXPECT_EQ(touch.frame_events[0].seq, 2u);
    EXPECT_EQ(touch.frame_events[8191].seq, 8193u);
}

TEST_F(TouchRings, FrameEventsStayInOrderFarPastTheCap) {
    const std::uint32_t n = 3 * 8192 + 77;
    for (std::uint32_t i = 1; i <= n; ++i)
        push(TouchPhase::move, i, 42, 10, 10);
    std::lock_guard<std::mutex> lock(touch.mutex);
    ASSERT_EQ(touch.frame_events.size(), 8192u);
    // With n = 24,653 the oldest event kept is 16,462, and the loop then expects each number up to
    // n without a gap. Running three times past the cap would expose a trim that keeps the right
    // entries but loses their order.
    std::uint64_t want = n - 8191;
    for (const TouchEvent& e : touch.frame_events)
        ASSERT_EQ(e.seq, want++);
    // The index is past the 8,192 slots, so this relies on the ring wrapping it: 24,652 lands in
    // slot 76.
    EXPECT_EQ(touch.event_ring[n - 1].seq, n);
}

TEST_F(TouchRings, GestureBatchTrimsFrameListToNewest) {
    for (int i = 0; i < 4000; ++i)
        touch.push_gesture(gesture_of(TouchGestureKind::tap));
    std::vector<TouchGesture> batch(100, gesture_of(TouchGestureKind::drag_move));
    std::lock_guard<std::mutex> lock(touch.mutex);
    // record_gestures runs with the mutex already held by the caller, unlike push_gesture, which
    // the tests call without it.
    touch.record_gestures(batch);
    EXPECT_EQ(touch.gestures_total, 4100u);
    ASSERT_EQ(touch.frame_gestures.size(), 4096u);
    // 4,000 + 100 gestures exceed the cap of 4,096 by four, so numbers 1 to 4 drop out of the
    // frame's list.
    EXPECT_EQ(touch.frame_gestures[0].seq, 5u);
    EXPECT_EQ(touch.frame_gestures[4095].seq, 4100u);
    EXPECT_EQ(touch.frame_gestures[4095].kind, TouchGestureKind::drag_move);
    // seq 4,097 replaced seq 1 in slot 0.
    EXPECT_EQ(touch.gesture_ring[0].seq, 4097u);
    EXPECT_EQ(touch.gesture_ring[4099].seq, 4100u);
}

struct QueueCase {
    std::uint32_t claims;
    TouchGestureKind kind;
    bool queued;
};

// The table pins which claim bit withholds which gesture: 0x02 takes the long press and 0x20 takes
// back, and neither bit affects the other kind. A three-finger tap reaches the host even with all
// bits set. Tap, two-finger tap, swipe and cancel are not queued even when nothing is claimed.
TEST_F(TouchRings, ClaimsDecideWhatTheHostIsGiven) {
    const QueueCase table[] = {
        {0x22, TouchGestureKind::long_press, false},
        {0x22, TouchGestureKind::back, false},
        {0x22, TouchGestureKind::three_finger_tap, true},
        {0x22, TouchGestureKind::two_finger_tap, false},
        {0x00, TouchGestureKind::long_press, true},
        {0x00, TouchGestureKind::back, true},
        {0x00, TouchGestureKind::three_finger_tap, true},
        {0x00, TouchGestureKind::two_finger_tap, false},
        {0x02, TouchGestureKind::back, true},
        {0x20, TouchGestureKind::long_press, true},
        {0x00, TouchGestureKind::tap, false},
        {0x00, TouchGestureKind::swipe, false},
        {0x00, TouchGestureKind::cancel, false},
        {0xFFFFFFFF, TouchGestureKind::three_finger_tap, true},
    };
    for (const QueueCase& c : table) {
        SCOPED_TRACE("claims " + std::to_string(c.claims) + " kind " +
                     gesture_kind_name(static_cast<std::uint8_t>(c.kind)));
        // Starting each row from a reset model is what makes the sequence number 1 and the frame
        // list one entry long.
        reset_touch_model();
        touch.set_claims(c.claims);
        EXPECT_EQ(touch.claims(), c.claims);
        touch.push_gesture(gesture_of(c.kind));
        EXPECT_EQ(frame_gestures_now().size(), 1u) << "always recorded";
        const auto taken = touch.take_host_actions();
        ASSERT_EQ(taken.size(), c.queued ? 1u : 0u);
        if (c.queued) {
            EXPECT_EQ(taken[0].kind, c.kind);
            EXPECT_EQ(taken[0].seq, 1u);
        }
    }
}

TEST_F(TouchRings, HostActionsTakenOnceAndCappedAtNewest64) {
    touch.push_gesture(gesture_of(TouchGestureKind::back));
    touch.push_gesture(gesture_of(TouchGestureKind::tap));
    touch.push_gesture(gesture_of(TouchGestureKind::three_finger_tap));
    auto first = touch.take_host_actions();
    // The tap between the two is recorded as number 2 but not queued, so the three-finger tap
    // arrives with number 3.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].kind, TouchGestureKind::back);
    EXPECT_EQ(first[1].kind, TouchGestureKind::three_finger_tap);
    EXPECT_EQ(first[1].seq, 3u);
    EXPECT_TRUE(touch.take_host_actions().empty());

    for (int i = 0; i < 1000; ++i)
        touch.push_gesture(gesture_of(TouchGestureKind::back));
    const auto capped = touch.take_host_actions();
    ASSERT_EQ(capped.size(), 64u);
    // The three earlier gestures and these 1,000 end at number 1,003, so the newest 64 run from
    // 940 to 1,003, oldest first.
    for (std::size_t i = 0; i < capped.size(); ++i)
        EXPECT_EQ(capped[i].seq, 3 + 1000 - 63 + i);
}

TEST_F(TouchRings, KeySamplesFillTheRingInPushOrder) {
    {
        std::lock_guard<std::mutex> lock(touch.mutex);
        // Unwritten slots must read as no keys. Zero would mean every key held, because the bits
        // are active low.
        EXPECT_EQ(touch.key_ring[5].synth, kTouchNoKeys);
        EXPECT_EQ(touch.key_ring[5].composed, kTouchNoKeys);
    }
    // The bound is inclusive: 16,385 pushes, one more than the ring holds. The last one overwrites
    // frame 0 in slot 0 and leaves frame 1 in slot 1.
    for (std::uint64_t n = 0; n <= 16384; ++n)
        touch.push_key_sample({n, 0x3FF, 0x3FE, 0x3FE});
    std::lock_guard<std::mutex> lock(touch.mutex);
    EXPECT_EQ(touch.key_samples_total, 16385u);
    EXPECT_EQ(touch.key_ring[0].frame, 16384u);
    EXPECT_EQ(touch.key_ring[1].frame, 1u);
}

TEST_F(TouchRings, ResetStartsOverButKeepsLayoutAndTiming) {
    TouchLayout l;
    l.view_w = 480;
    touch.set_layout(l);
    touch.set_gesture_timing(300, 650);
    touch.set_claims(0x22);
    push(TouchPhase::down, 0, 1, 0, 0);
    // 40 px is beyond the default slop of 2.5 mm * 6 px = 15 px, so the reset comes in the middle
    // of a drag with the pointer still down.
    push(TouchPhase::move, 10, 1, 40, 0);
    touch.push_gesture(gesture_of(TouchGestureKind::three_finger_tap));
    touch.push_key_sample({9, 1, 2, 0});
    {
        std::lock_guard<std::mutex> lock(touch.mutex);
        touch.script.push_back(TouchScriptStep{});
        touch.script_started = true;
        touch.script_clock = true;
        touch.script_ms = 77;
    }

    touch.reset();
    EXPECT_TRUE(touch.active_pointers().empty());
    EXPECT_TRUE(touch.take_host_actions().empty());
    EXPECT_EQ(touch.claims(), 0u);
    EXPECT_EQ(touch.metrics().long_press_ms, 650u);
    // The kept layout still shapes the metrics: 480 / 960, the default layout width, is 0.5.
    EXPECT_EQ(touch.metrics().view_scale, 0.5f);
    EXPECT_EQ(touch.layout().view_w, 480);
    {
        std::lock_guard<std::mutex> lock(touch.mutex);
        EXPECT_EQ(touch.events_total, 0u);
        EXPECT_EQ(touch.gestures_total, 0u);
        EXPECT_EQ(touch.key_samples_total, 0u);
        EXPECT_TRUE(touch.frame_events.empty());
        EXPECT_TRUE(touch.frame_gestures.empty());
        EXPECT_EQ(touch.event_ring[0].seq, 0u);
        EXPECT_EQ(touch.gesture_ring[0].seq, 0u);
        // A cleared slot holds a default gesture, which has one finger. Sequence number 0, not
        // zeroed fields, marks it as empty.
        EXPECT_EQ(touch.gesture_ring[0].fingers, 1);
        EXPECT_EQ(touch.key_ring[0].frame, 0u);
        EXPECT_EQ(touch.key_ring[0].host, kTouchNoKeys);
        EXPECT_TRUE(touch.script.empty());
        EXPECT_FALSE(touch.script_started);
        EXPECT_FALSE(touch.script_clock);
        // Reset clears both script flags but leaves the time, so script_ms by itself does not tell
        // whether a script clock is running.
        EXPECT_EQ(touch.script_ms, 77u);
    }
    // Numbering starts again at 1, and the released pointer gives no cancel.
    push(TouchPhase::up, 20, 1, 40, 0);
    push(TouchPhase::down, 30, 2, 5, 5);
    push(TouchPhase::up, 40, 2, 5, 5);
    const auto got = frame_gestures_now();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, TouchGestureKind::tap);
    // The stray up of pointer 1 produced no gesture, so the tap of pointer 2 is the first one
    // numbered after the reset.
    EXPECT_EQ(got[0].seq, 1u);
    std::lock_guard<std::mutex> lock(touch.mutex);
    EXPECT_EQ(touch.event_ring[0].seq, 1u);
}

using TouchLayoutTest = TouchModelTest;

struct MetricsCase {
    const char* name;
    float px_per_mm;
    std::int32_t view_w, layout_w;
    float want_px_per_mm, want_view_scale;
};

// The density has a floor of 0.5 px per mm, and NaN must land there too, although a plain "less
// than" test would let it through. The view scale is view_w / layout_w, with 0.25 in its place
// when the layout width is zero or negative.
TEST_F(TouchLayoutTest, SetLayoutDerivesTheMetrics) {
    const MetricsCase table[] = {
        {"defaults", 6.0f, 240, 960, 6.0f, 0.25f},
        {"too_dense", 0.2f, 240, 960, 0.5f, 0.25f},
        {"not_a_number", NAN, 240, 960, 0.5f, 0.25f},
        {"negative", -3.0f, 240, 960, 0.5f, 0.25f},
        {"at_the_floor", 0.5f, 240, 960, 0.5f, 0.25f},
        {"no_layout_width", 16.0f, 240, 0, 16.0f, 0.25f},
        {"negative_layout_width", 16.0f, 240, -5, 16.0f, 0.25f},
        {"wide_view", 6.0f, 480, 960, 6.0f, 0.5f},
    };
    for (const MetricsCase& c : table) {
        SCOPED_TRACE(c.name);
        TouchLayout l;
        l.px_per_mm = c.px_per_mm;
        l.view_w = c.view_w;
        l.layout_w = c.layout_w;
        touch.set_layout(l);
        const TouchMetrics m = touch.metrics();
        EXPECT_EQ(m.px_per_mm, c.want_px_per_mm);
        EXPECT_EQ(m.view_scale, c.want_view_scale);
        EXPECT_EQ(m.slop_mm, 2.5f);
        EXPECT_EQ(m.long_press_ms, 450u);
        EXPECT_EQ(m.multi_up_ms, 450u);
        // The stored layout keeps the width it was given, even 0 or -5; the fallback shows in the
        // metrics alone.
        EXPECT_EQ(touch.layout().layout_w, c.layout_w);
    }
}

TEST_F(TouchLayoutTest, TimingIsStoredAndReported) {
    // The first argument is the tap time and the second the long-press time. The other thresholds
    // keep their defaults.
    touch.set_gesture_timing(350, 650);
    const TouchMetrics m = touch.metrics();
    EXPECT_EQ(m.tap_ms, 350u);
    EXPECT_EQ(m.long_press_ms, 650u);
    EXPECT_EQ(m.px_per_mm, 6.0f);
    EXPECT_EQ(m.swipe_min_mm, 8.0f);
    EXPECT_EQ(m.swipe_min_speed, 120.0f);
    EXPECT_EQ(m.multi_down_ms, 200u);
}

TEST_F(TouchLayoutTest, PixelsPerMillimetreScaleTheSlop) {
    TouchLayout l;
    l.px_per_mm = 12.0f; // slop radius 30 px
    touch.set_layout(l);
    push(TouchPhase::down, 0, 1, 0, 0);
    push(TouchPhase::move, 10, 1, 29, 0);
    EXPECT_TRUE(frame_gestures_now().empty());
    push(TouchPhase::move, 20, 1, 31, 0);
    EXPECT_EQ(frame_gestures_now().size(), 1u);
}

struct MapCase {
    float wx, wy;
    float vx, vy;
    bool inside;
};

TEST_F(TouchLayoutTest, WindowToViewWithTheDefaultLayout) {
    // The default layout is 960 x 640 at the origin, a scale of 0.25. The left and top edges
    // belong to it, the right and bottom ones do not: x = 959 is inside, x = 960 is outside. A
    // point outside is still mapped, so -4 gives -1.
    const MapCase table[] = {
        {480, 320, 120, 80, true}, {960, 320, 240, 80, false},         {0, 0, 0, 0, true},
        {-4, 0, -1, 0, false},     {959, 639, 239.75f, 159.75f, true}, {480, 640, 120, 160, false},
    };
    for (const MapCase& c : table) {
        SCOPED_TRACE(std::to_string(c.wx) + "," + std::to_string(c.wy));
        // The odd start values show that the outputs are written even when the call returns false.
        float vx = -99, vy = -99;
        EXPECT_EQ(touch.window_to_view(c.wx, c.wy, &vx, &vy), c.inside);
        EXPECT_FLOAT_EQ(vx, c.vx);
        EXPECT_FLOAT_EQ(vy, c.vy);
        float wx = -99, wy = -99;
        // Mapping back has to restore the window point for the outside rows as well, so neither
        // direction may clamp.
        touch.view_to_window(vx, vy, &wx, &wy);
        EXPECT_FLOAT_EQ(wx, c.wx);
        EXPECT_FLOAT_EQ(wy, c.wy);
    }
    float vx = 0;
    EXPECT_TRUE(touch.window_to_view(480, 320, &vx, nullptr)) << "outputs are optional";
    EXPECT_FLOAT_EQ(vx, 120);
    EXPECT_TRUE(touch.window_to_view(480, 320, nullptr, nullptr));
    // NaN compares false with every bound, so the inside test must be written so that this counts
    // as outside.
    EXPECT_FALSE(touch.window_to_view(NAN, 320, &vx, nullptr));
    // There is no result to check; the call just has to return with both outputs null.
    touch.view_to_window(1, 1, nullptr, nullptr);
}

TEST_F(TouchLayoutTest, OffsetLayoutRoundTrips) {
    TouchLayout l;
    l.layout_x = 100;
    l.layout_y = 40;
    l.layout_w = 720;
    l.layout_h = 480;
    touch.set_layout(l);
    float vx, vy;
    EXPECT_TRUE(touch.window_to_view(100, 40, &vx, &vy));
    EXPECT_FLOAT_EQ(vx, 0);
    EXPECT_FLOAT_EQ(vy, 0);
    EXPECT_FALSE(touch.window_to_view(99, 40, &vx, &vy));
    // The layout origin is subtracted before scaling: (460 - 100) * 240 / 720 = 120 and (280 - 40)
    // * 160 / 480 = 80.
    EXPECT_TRUE(touch.window_to_view(460, 280, &vx, &vy));
    EXPECT_FLOAT_EQ(vx, 120);
    EXPECT_FLOAT_EQ(vy, 80);
    float wx, wy;
    touch.view_to_window(120, 80, &wx, &wy);
    EXPECT_FLOAT_EQ(wx, 460);
    EXPECT_FLOAT_EQ(wy, 280);
}

TEST_F(TouchLayoutTest, UnsizedLayoutMapsToZeros) {
    // Zeroes one of the four sizes per pass. A single missing size must give zeros on both axes in
    // both directions, not a division by zero or a half-mapped point.
    const auto unsized = [](TouchLayout l, int which) {
        (which == 0 ? l.view_h : which == 1 ? l.view_w : which == 2 ? l.layout_w : l.layout_h) = 0;
        return l;
    };
    for (int which = 0; which < 4; ++which) {
        SCOPED_TRACE(which);
        touch.set_layout(unsized(TouchLayout{}, which));
        // Starting at 7 tells a written zero from an output left alone.
        float vx = 7, vy = 7;
        EXPECT_FALSE(touch.window_to_view(480, 320, &vx, &vy));
        EXPECT_EQ(vx, 0);
        EXPECT_EQ(vy, 0);
        float wx = 7, wy = 7;
        touch.view_to_window(120, 80, &wx, &wy);
        EXPECT_EQ(wx, 0);
        EXPECT_EQ(wy, 0);
    }
}

using TouchPointers = TouchModelTest;

TEST_F(TouchPointers, ActivePointersInSlotOrder) {
    push(TouchPhase::down, 10, 5, 40, 80);
    push(TouchPhase::down, 20, 9, 400, 320);
    push(TouchPhase::up, 30, 5, 40, 80); // frees slot 0
    push(TouchPhase::down, 40, 3, 8, 8); // takes slot 0 again
    push(TouchPhase::move, 50, 9, 440, 320);
    const auto p = touch.active_pointers();
    ASSERT_EQ(p.size(), 2u);
    // The list follows slots, not the time of the down: pointer 3 went down after pointer 9 but
    // reused slot 0, so it comes first.
    EXPECT_EQ(p[0].pointer, 3);
    EXPECT_EQ(p[0].down_ms, 40u);
    EXPECT_EQ(p[1].pointer, 9);
    // dx holds the window position and x the view position, 440 / 4 = 110. start_x stays at the
    // down, 400 / 4 = 100.
    EXPECT_FLOAT_EQ(p[1].dx, 440);
    EXPECT_FLOAT_EQ(p[1].x, 110);
    EXPECT_FLOAT_EQ(p[1].start_x, 100);
    // The 40 px move exceeds the 15 px slop, so the pointer counts as moved.
    EXPECT_TRUE(p[1].moved);
    EXPECT_FALSE(p[1].long_pressed);
}

TEST(TouchNames, EveryValueHasAText) {
    // The order of this table fixes the numeric value of each gesture kind, so reordering the
    // values breaks the test.
    const char* kinds[] = {"tap",   "long_press",     "drag_begin",       "drag_move", "drag_end",
                           "swipe", "two_finger_tap", "three_finger_tap", "back",      "cancel"};
    for (std::uint8_t k = 0; k < 10; ++k)
        EXPECT_STREQ(gesture_kind_name(k), kinds[k]);
    // The name functions take raw numbers, so a value past the last one must still give a text.
    EXPECT_STREQ(gesture_kind_name(10), "unknown");
    EXPECT_STREQ(gesture_kind_name(255), "unknown");
    const char* phases[] = {"down", "move", "up", "cancel"};
    for (std::uint8_t p = 0; p < 4; ++p)
        EXPECT_STREQ(touch_phase_name(p), phases[p]);
    EXPECT_STREQ(touch_phase_name(4), "unknown");
    EXPECT_STREQ(touch_source_name(0), "finger");
    EXPECT_STREQ(touch_source_name(1), "mouse");
    EXPECT_STREQ(touch_source_name(2), "tcp");
    EXPECT_STREQ(touch_source_name(3), "unknown");
    const char* swipes[] = {"none", "left", "right", "up", "down"};
    for (std::uint8_t s = 0; s < 5; ++s)
        EXPECT_STREQ(touch_swipe_name(s), swipes[s]);
    // An out-of-range swipe reads as "none", where the other name functions answer "unknown".
    EXPECT_STREQ(touch_swipe_name(5), "none");
}

} // namespace
} // namespace halvane::test
