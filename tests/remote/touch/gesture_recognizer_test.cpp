// The gesture recognizer, driven through the touch model: scripts of pointer
// events and timer ticks (drawable pixels, default layout, 6 px per mm, view
// scale 0.25) and the gestures they must give, in order.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "remote/touch/touch_fixture.hpp"

namespace halvane::test {
namespace {

// Runs scripts of pointer events and timer ticks through the process-wide TouchState and compares
// the gestures it records with an expected list. The table tests share one path: a Case's steps go
// through run(), the gestures are copied out with frame_gestures_now(), and they are matched by
// position against the Want entries. No frame is pumped in between, so a whole script's gestures
// are still there at the end. The GestureFields tests push events by hand to check what a Want
// cannot express: positions in both spaces, pointer state, the timer settings and cancel_active.
// The fixture resets the model around each test, since state would otherwise carry over.
constexpr float kViewScale = 0.25f;
// 256 ms before the 32-bit millisecond clock wraps: adding 0x100 gives 0, and adding 0x200 gives
// 0x100, a smaller number than the down time although 512 ms have passed.
constexpr std::uint32_t kWrapDown = 0xFFFFFF00u;

// The first four enumerators must keep the numeric values of the TouchPhase entries they stand
// for, because run() casts them straight across. The last two have their own branches there and
// can sit anywhere after them.
enum class Op { down, move, up, cancel, tick, phase7 };

// For a tick only the time is used. Positions are drawable pixels, from which touch_event() works
// out the view position.
struct Step {
    Op op;
    std::uint32_t t;
    std::int32_t id = 0;
    float x = 0, y = 0;
};

// The kind is compared for each gesture; the rest only when set. Pointer has no optional, so 0
// means "don't check", and a gesture expected from pointer 0 could not be verified this way.
struct Want {
    TouchGestureKind kind;
    std::int32_t pointer = 0;
    std::optional<std::uint32_t> duration = std::nullopt;
    std::optional<float> velocity_x = std::nullopt;
    std::optional<float> velocity_y = std::nullopt;
    std::optional<TouchSwipeDirection> swipe = std::nullopt;
    std::optional<int> fingers = std::nullopt;
};

struct Case {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<Step> steps;
    std::vector<Want> want;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing parameter is printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

using K = TouchGestureKind;

// Down at the origin, `moves` moves of (sx, sy) every `ms`, then the up one
// step further on.
std::vector<Step> straight_path(float sx, float sy, std::uint32_t ms, int moves) {
    std::vector<Step> s{{Op::down, 0, 1, 0, 0}};
    // The extra round makes the up. With (16, 0, 16, 3) the moves come at 16, 32 and 48 ms and the
    // up at 64 ms and x = 64, a steady 1000 px/s.
    for (int i = 1; i <= moves + 1; ++i)
        s.push_back({i <= moves ? Op::move : Op::up, i * ms, 1, i * sx, i * sy});
    return s;
}

// Ids 0 to 10 go down 1 ms apart, one more than the model tracks. The ten tracked ones lift at 30
// to 39 ms, so the group ends with pointer 9, 39 ms after the first down, and counts 10 fingers.
// Had the up of id 10 counted, the group would not add up.
std::vector<Step> eleven_pointers() {
    std::vector<Step> s;
    for (int id = 0; id <= 10; ++id)
        s.push_back({Op::down, static_cast<std::uint32_t>(id), id, 20.0f * id, 100});
    s.push_back({Op::up, 20, 10, 200, 100}); // the eleventh: never tracked
    for (int id = 0; id < 10; ++id)
        s.push_back({Op::up, static_cast<std::uint32_t>(30 + id), id, 20.0f * id, 100});
    return s;
}

// Takes the speed in drawable pixels per second, as a script is easiest to read, and scales it to
// the view pixels the gesture reports: 1000 becomes 250. The swipe field stays none even when a
// separate swipe gesture follows.
Want drag_end_at(float drawable_speed_x, float drawable_speed_y) {
    return {.kind = K::drag_end,
            .pointer = 1,
            .velocity_x = drawable_speed_x * kViewScale,
            .velocity_y = drawable_speed_y * kViewScale,
            .swipe = TouchSwipeDirection::none};
}

// The swipe follows the drag_end of the same up and repeats its velocity; the direction is carried
// here only.
Want swipe_at(float vx, float vy, TouchSwipeDirection dir) {
    return {.kind = K::swipe,
            .pointer = 1,
            .velocity_x = vx * kViewScale,
            .velocity_y = vy * kViewScale,
            .swipe = dir};
}

// The boundaries the table pins down: a press of 449 ms is not yet long, a 15 px move is still a
// tap while 15.1 px drags, and 500 px/s does not swipe while 1000 does. A long press comes only
// from a tick, so a 5000 ms hold without one is a tap. Two fingers tap when they land 150 ms apart
// but not 250, and when the last lifts at 400 ms but not 451. A group's tap names the last pointer
// to lift and counts its duration from the first down.
const std::vector<Case>& cases() {
    // Two cases pull against each other on clock arithmetic. Across the wrap the elapsed time must
    // come out as 512 ms, yet a tick at 500 for a down at 1000 must not count as 4294966796 ms,
    // which plain unsigned subtraction would give. In the paused flick, the samples at 210 and 290
    // ms give 80 px in 80 ms, or 1000 px/s; measured from the down it would be 110 px in 290 ms,
    // about 379, and below the slower path that does not swipe.
    static const std::vector<Case> table = {
        {"hold_without_timer_is_tap",
         {{Op::down, 0, 1, 100, 100}, {Op::up, 5000, 1, 100, 100}},
         {{.kind = K::tap, .pointer = 1, .duration = 5000u, .fingers = 1}}},
        {"timer_gives_long_press_and_silent_up",
         {{Op::down, 0, 1, 100, 100},
          {Op::tick, 449},
          {Op::tick, 460},
          {Op::tick, 900},
          {Op::up, 5000, 1, 100, 100}},
         {{.kind = K::long_press, .pointer = 1, .duration = 460u}}},
        {"long_press_then_move_out_stays_silent",
         {{Op::down, 0, 1, 100, 100},
          {Op::tick, 460},
          {Op::move, 500, 1, 200, 100},
          {Op::up, 520, 1, 200, 100}},
         {{.kind = K::long_press, .pointer = 1}}},
        {"tick_before_down_is_no_long_press",
         {{Op::down, 1000, 1, 100, 100}, {Op::tick, 500}, {Op::up, 1100, 1, 100, 100}},
         {{.kind = K::tap, .pointer = 1, .duration = 100u}}},
        {"clock_wrap_keeps_long_press",
         {{Op::down, kWrapDown, 1, 100, 100},
          {Op::tick, kWrapDown + 0x100u},
          {Op::tick, kWrapDown + 0x200u}},
         {{.kind = K::long_press, .pointer = 1, .duration = 0x200u}}},
        {"fifteen_px_is_no_drag",
         {{Op::down, 0, 1, 0, 0}, {Op::move, 10, 1, 15, 0}, {Op::up, 20, 1, 15, 0}},
         {{.kind = K::tap, .pointer = 1}}},
        {"fifteen_point_one_px_is_drag",
         {{Op::down, 0, 1, 0, 0}, {Op::move, 10, 1, 15.1f, 0}},
         {{.kind = K::drag_begin, .pointer = 1}}},
        {"up_past_slop_begins_and_ends_drag",
         {{Op::down, 0, 1, 0, 0}, {Op::up, 50, 1, 20, 0}},
         {{.kind = K::drag_begin, .pointer = 1}, drag_end_at(400, 0)}},
        {"fast_path_swipes_right",
         straight_path(16, 0, 16, 3),
         {{.kind = K::drag_begin, .pointer = 1},
          {.kind = K::drag_move, .pointer = 1},
          {.kind = K::drag_move, .pointer = 1},
          drag_end_at(1000, 0),
          swipe_at(1000, 0, TouchSwipeDirection::right)}},
        {"half_speed_path_does_not_swipe",
         straight_path(8, 0, 16, 7),
         {{.kind = K::drag_begin, .pointer = 1},
          {.kind = K::drag_move},
          {.kind = K::drag_move},
          {.kind = K::drag_move},
          {.kind = K::drag_move},
          {.kind = K::drag_move},
          drag_end_at(500, 0)}},
        {"fast_path_swipes_left",
         straight_path(-16, 0, 16, 3),
         {{.kind = K::drag_begin},
          {.kind = K::drag_move},
          {.kind = K::drag_move},
          drag_end_at(-1000, 0),
          swipe_at(-1000, 0, TouchSwipeDirection::left)}},
        {"fast_path_swipes_up",
         straight_path(0, -16, 16, 3),
         {{.kind = K::drag_begin},
          {.kind = K::drag_move},
          {.kind = K::drag_move},
          drag_end_at(0, -1000),
          swipe_at(0, -1000, TouchSwipeDirection::up)}},
        {"diagonal_release_does_not_swipe",
         straight_path(32, 32, 16, 1),
         {{.kind = K::drag_begin}, drag_end_at(2000, 2000)}},
        {"old_samples_leave_the_velocity",
         // The 200 ms pause before the flick falls outside the 100 ms window.
         {{Op::down, 0, 1, 0, 0},
          {Op::move, 10, 1, 30, 0},
          {Op::move, 210, 1, 30, 0},
          {Op::move, 250, 1, 70, 0},
          {Op::up, 290, 1, 110, 0}},
         {{.kind = K::drag_begin},
          {.kind = K::drag_move},
          {.kind = K::drag_move},
          drag_end_at(1000, 0),
          swipe_at(1000, 0, TouchSwipeDirection::right)}},
        {"two_fingers_150ms_apart_tap",
         {{Op::down, 0, 1, 100, 100},
          {Op::down, 150, 2, 300, 100},
          {Op::up, 300, 1, 100, 100},
          {Op::up, 400, 2, 300, 100}},
         {{.kind = K::two_finger_tap, .pointer = 2, .duration = 400u, .fingers = 2}}},
        {"two_fingers_250ms_apart_do_not_tap",
         {{Op::down, 0, 1, 100, 100},
          {Op::down, 250, 2, 300, 100},
          {Op::up, 300, 1, 100, 100},
          {Op::up, 400, 2, 300, 100}},
         {}},
        {"two_fingers_lifted_late_do_not_tap",
         {{Op::down, 0, 1, 100, 100},
          {Op::down, 100, 2, 300, 100},
          {Op::up, 300, 1, 100, 100},
          {Op::up, 451, 2, 300, 100}},
         {}},
        {"three_fingers_tap",
         {{Op::down, 0, 1, 100, 100},
          {Op::down, 50, 2, 200, 100},
          {Op::down, 100, 3, 300, 100},
          {Op::up, 200, 3, 300, 100},
          {Op::up, 210, 1, 100, 100},
          {Op::up, 220, 2, 200, 100}},
         {{.kind = K::three_finger_tap, .pointer = 2, .duration = 220u, .fingers = 3}}},
        {"no_long_press_inside_a_multi_finger_group",
         {{Op::down, 0, 1, 100, 100},
          {Op::down, 50, 2, 300, 100},
          {Op::tick, 600},
          {Op::up, 700, 1, 100, 100},
          {Op::up, 700, 2, 300, 100}},
         {}},
        {"second_finger_cancels_drag",
         {{Op::down, 0, 1, 0, 0},
          {Op::move, 16, 1, 30, 0},
          {Op::down, 50, 2, 300, 300},
          {Op::move, 80, 1, 60, 0},
          {Op::up, 100, 1, 90, 0},
          {Op::up, 120, 2, 300, 300}},
         {{.kind = K::drag_begin, .pointer = 1}, {.kind = K::cancel, .pointer = 1}}},
        {"second_finger_cancels_long_press",
         {{Op::down, 0, 1, 100, 100},
          {Op::tick, 460},
          {Op::down, 500, 2, 300, 100},
          {Op::up, 600, 1, 100, 100},
          {Op::up, 600, 2, 300, 100}},
         {{.kind = K::long_press, .pointer = 1}, {.kind = K::cancel, .pointer = 1}}},
        {"eleventh_pointer_and_its_up_ignored",
         eleven_pointers(),
         {{.kind = K::three_finger_tap, .pointer = 9, .duration = 39u, .fingers = 10}}},
        {"repeated_down_keeps_drag",
         // The second down restarts the start: a 5 px move would be inside
         // the slop, but the pointer is still dragging.
         {{Op::down, 0, 1, 0, 0},
          {Op::move, 16, 1, 30, 0},
          {Op::down, 50, 1, 100, 0},
          {Op::move, 60, 1, 105, 0},
          {Op::up, 70, 1, 105, 0}},
         {{.kind = K::drag_begin, .pointer = 1},
          {.kind = K::drag_move, .pointer = 1},
          {.kind = K::drag_end, .pointer = 1, .duration = 20u}}},
        {"repeated_down_keeps_long_press",
         {{Op::down, 0, 1, 100, 100},
          {Op::tick, 460},
          {Op::down, 500, 1, 120, 100},
          {Op::up, 600, 1, 120, 100}},
         {{.kind = K::long_press, .pointer = 1}}},
        {"cancel_ends_drag_only",
         {{Op::down, 0, 1, 0, 0},
          {Op::move, 16, 1, 30, 0},
          {Op::cancel, 20, 1, 999, 999},
          {Op::down, 30, 2, 0, 0},
          {Op::cancel, 40, 2, 0, 0}},
         {{.kind = K::drag_begin, .pointer = 1}, {.kind = K::cancel, .pointer = 1}}},
        {"unknown_ids_and_phases_ignored",
         {{Op::move, 0, 7, 10, 10},
          {Op::up, 5, 7, 10, 10},
          {Op::cancel, 6, 7, 10, 10},
          {Op::phase7, 8, 7, 10, 10},
          {Op::down, 10, 1, 10, 10},
          {Op::phase7, 20, 1, 90, 90},
          {Op::up, 30, 2, 10, 10},
          {Op::up, 40, 1, 10, 10}},
         {{.kind = K::tap, .pointer = 1, .duration = 30u}}},
        {"non_finite_positions_do_not_move",
         {{Op::down, 0, 1, NAN, NAN}, {Op::move, 10, 1, INFINITY, NAN}, {Op::up, 20, 1, NAN, 0}},
         {{.kind = K::tap, .pointer = 1}}},
    };
    return table;
}

// Plays the steps in order on the caller's thread. Time comes from the steps alone, so results do
// not depend on how fast the test runs.
void run(TouchState& touch, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        switch (s.op) {
        case Op::tick:
            touch.tick(s.t);
            break;
        // A phase value outside the four that scripts use, to show that it neither moves nor lifts
        // a pointer that is down.
        case Op::phase7:
            touch.push_pointer_event(touch_event(static_cast<TouchPhase>(7), s.t, s.id, s.x, s.y));
            break;
        // Covers down, move, up and cancel, relying on the shared numbering of Op and TouchPhase.
        default:
            touch.push_pointer_event(
                touch_event(static_cast<TouchPhase>(static_cast<int>(s.op)), s.t, s.id, s.x, s.y));
        }
    }
}

// Gives the gestures as "kind(pointer)" in order, so a count mismatch shows what came instead of
// just two numbers.
std::string describe(const std::vector<TouchGesture>& got) {
    std::string out;
    for (const TouchGesture& g : got)
        out += std::string(gesture_kind_name(static_cast<std::uint8_t>(g.kind))) + "(" +
               std::to_string(g.pointer) + ") ";
    return out.empty() ? "nothing" : out;
}

// Joins the resetting fixture with the parameter, so each Case runs as a test of its own on a
// fresh model.
class GestureTable : public TouchModelTest, public ::testing::WithParamInterface<Case> {};

TEST_P(GestureTable, GivesTheGestures) {
    const Case& c = GetParam();
    run(touch, c.steps);
    const std::vector<TouchGesture> got = frame_gestures_now();
    // Must be an ASSERT: the loop below indexes c.want by the position in got and would run past
    // its end if more gestures came than expected.
    ASSERT_EQ(got.size(), c.want.size()) << "got " << describe(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("gesture " + std::to_string(i) + " of " + describe(got));
        const TouchGesture& g = got[i];
        const Want& w = c.want[i];
        // Numbering starts at 1 after a reset and has no gaps, so the third gesture of a script
        // has seq 3.
        EXPECT_EQ(g.seq, i + 1);
        EXPECT_EQ(g.kind, w.kind);
        if (w.pointer != 0) {
            EXPECT_EQ(g.pointer, w.pointer);
        }
        if (w.duration) {
            EXPECT_EQ(g.duration_ms, *w.duration);
        }
        if (w.velocity_x) {
            EXPECT_FLOAT_EQ(g.velocity_x, *w.velocity_x);
        }
        if (w.velocity_y) {
            EXPECT_FLOAT_EQ(g.velocity_y, *w.velocity_y);
        }
        if (w.swipe) {
            EXPECT_EQ(g.swipe, *w.swipe);
        }
        if (w.fingers) {
            EXPECT_EQ(g.fingers, *w.fingers);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, GestureTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

using GestureFields = TouchModelTest;

// The move of 40 px passes the slop and begins the drag, so there is no drag_move, and the up
// gives drag_end at index 1. Times and positions span the whole drag: 132 - 100 = 32 ms, and 480
// drawable is 120 in the view.
TEST_F(GestureFields, DragEndCarriesBothSpaces) {
    push(TouchPhase::down, 100, 4, 400, 200);
    push(TouchPhase::move, 116, 4, 440, 200);
    push(TouchPhase::up, 132, 4, 480, 200);
    const auto got = frame_gestures_now();
    ASSERT_EQ(got.size(), 3u) << describe(got); // drag_begin, drag_end, swipe
    const TouchGesture& end = got[1];
    EXPECT_EQ(end.kind, TouchGestureKind::drag_end);
    EXPECT_EQ(end.t_ms, 132u);
    EXPECT_EQ(end.duration_ms, 32u);
    EXPECT_FLOAT_EQ(end.dx, 480);
    EXPECT_FLOAT_EQ(end.start_dx, 400);
    EXPECT_FLOAT_EQ(end.x, 120);
    EXPECT_FLOAT_EQ(end.start_x, 100);
    EXPECT_FLOAT_EQ(end.y, 50);
    EXPECT_TRUE(end.start_in_view);
    EXPECT_EQ(end.source, TouchSource::finger);
    EXPECT_EQ(end.fingers, 1);
}

// A second down for a tracked id moves the start, here to 400 * 0.25 = 100 and 320 * 0.25 = 80,
// and the down time, but does not clear the moved flag set by the 30 px move.
TEST_F(GestureFields, RepeatedDownRestartsStartButKeepsFlags) {
    push(TouchPhase::down, 0, 1, 0, 0);
    push(TouchPhase::move, 16, 1, 30, 0);
    push(TouchPhase::down, 50, 1, 400, 320);
    const auto pointers = touch.active_pointers();
    ASSERT_EQ(pointers.size(), 1u);
    EXPECT_FLOAT_EQ(pointers[0].start_x, 100);
    EXPECT_FLOAT_EQ(pointers[0].start_y, 80);
    EXPECT_EQ(pointers[0].down_ms, 50u);
    EXPECT_TRUE(pointers[0].moved);
}

TEST_F(GestureFields, TickIsIdleWhileTheScriptClockRuns) {
    push(TouchPhase::down, 0, 1, 100, 100);
    {
        // Scoped so that the lock is released before frame_gestures_now() takes the same mutex,
        // which is not recursive.
        std::lock_guard<std::mutex> lock(touch.mutex);
        touch.script_clock = true;
    }
    touch.tick(1000);
    EXPECT_TRUE(frame_gestures_now().empty());
    {
        std::lock_guard<std::mutex> lock(touch.mutex);
        touch.script_clock = false;
    }
    // The same time as the idle tick. The long press comes now, so the earlier call did not use it
    // up.
    touch.tick(1000);
    ASSERT_EQ(frame_gestures_now().size(), 1u);
    EXPECT_EQ(frame_gestures_now()[0].kind, TouchGestureKind::long_press);
}

// The second argument is the long-press time, and the limit is inclusive: nothing at 640 ms, a
// gesture at exactly 650. The fixture puts the default timing back afterwards.
TEST_F(GestureFields, LongPressTimeFollowsTheTiming) {
    touch.set_gesture_timing(350, 650);
    push(TouchPhase::down, 0, 1, 100, 100);
    touch.tick(640);
    EXPECT_TRUE(frame_gestures_now().empty());
    touch.tick(650);
    EXPECT_EQ(frame_gestures_now().size(), 1u);
}

TEST_F(GestureFields, CancelActiveFreesAllAndCancelsDragsAndLongPresses) {
    push(TouchPhase::down, 0, 1, 100, 100); // long-pressed below
    touch.tick(460);
    push(TouchPhase::down, 470, 2, 300, 100); // group turns multi: 1 is cancelled here
    touch.cancel_active(480);                 // multi: no further cancels
    EXPECT_TRUE(touch.active_pointers().empty());
    auto got = frame_gestures_now();
    ASSERT_EQ(got.size(), 2u) << describe(got);
    // Its time is 470, that of the second down, and not the 480 passed to cancel_active().
    EXPECT_EQ(got[1].kind, TouchGestureKind::cancel);
    EXPECT_EQ(got[1].t_ms, 470u);

    // Drops the gestures of the first half, so the counts and indexes below start from an empty
    // list.
    reset_touch_model();
    push(TouchPhase::down, 0, 1, 0, 0);
    push(TouchPhase::move, 10, 1, 40, 0); // dragging
    push(TouchPhase::down, 0, 1, 0, 0);   // still dragging, one pointer
    touch.cancel_active(20);
    push(TouchPhase::down, 30, 3, 10, 10); // plain down
    // Frees pointer 3 silently: it had neither dragged nor been long-pressed, so the list still
    // holds just drag_begin and the cancel at 20.
    touch.cancel_active(40);
    got = frame_gestures_now();
    ASSERT_EQ(got.size(), 2u) << describe(got);
    EXPECT_EQ(got[1].kind, TouchGestureKind::cancel);
    EXPECT_EQ(got[1].pointer, 1);
    EXPECT_EQ(got[1].t_ms, 20u);
    EXPECT_TRUE(touch.active_pointers().empty());
    // The group ended: a new pair taps again.
    push(TouchPhase::down, 100, 5, 10, 10);
    // Lands 10 ms after the first finger. Pointers left over from before would raise the finger
    // count or keep the group open, and no two-finger tap would end it.
    push(TouchPhase::down, 110, 6, 90, 10);
    push(TouchPhase::up, 120, 5, 10, 10);
    push(TouchPhase::up, 130, 6, 90, 10);
    EXPECT_EQ(frame_gestures_now().back().kind, TouchGestureKind::two_finger_tap);
}

} // namespace
} // namespace halvane::test
