// Scripts played by the per-frame pump on the script clock: one GBA frame of
// 16.7427 ms per pump, whatever the host clock says.
#include <gtest/gtest.h>

#include "remote/touch/touch_auto_fixture.hpp"

namespace halvane::test {
namespace {

constexpr std::uint64_t kFirstFrame = 100;
constexpr std::uint32_t kHostNow = 1000; // the host clock stands still

TouchScriptStep at(std::uint32_t frame, TouchPhase phase, std::int32_t pointer = 0) {
    return TouchScriptStep{frame, phase, pointer, 120, 80, false};
}

struct PumpCase {
    const char* name;
    std::vector<TouchScriptStep> script;
    int pumps;
    // After this many pumps an empty script is queued (-1: never).
    int clear_after;
    std::vector<std::string> trace;
};

class TouchPump : public TouchModelTest, public ::testing::WithParamInterface<PumpCase> {};

TEST_P(TouchPump, PlaysTheScriptFrameByFrame) {
    const PumpCase& c = GetParam();
    touch.queue_script_steps(c.script);
    std::vector<std::string> trace;
    for (int i = 0; i < c.pumps; ++i) {
        if (i == c.clear_after)
            touch.queue_script_steps({});
        const TouchFrame f = touch_frame_pump(touch, kFirstFrame + i, kHostNow);
        append_frame(trace, f);
        // The ring entries carry the frame the pump stamped.
        for (const TouchEvent& e : f.events)
            EXPECT_EQ(touch.event_ring[e.seq - 1].frame, e.frame) << "event " << e.seq;
        for (const TouchGesture& g : f.gestures)
            EXPECT_EQ(touch.gesture_ring[g.seq - 1].frame, g.frame) << "gesture " << g.seq;
    }
    EXPECT_EQ(trace, c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TouchPump,
    ::testing::Values(
        PumpCase{"TapQueuedWhileIdle",
                 {at(0, TouchPhase::down), at(4, TouchPhase::up)},
                 6,
                 -1,
                 {"100 ev down p0 @1000", "104 ev up p0 @1067", "104 gs tap @1067"}},
        // 27 frames are 452.05 ms: the first pump past the 450 ms hold.
        PumpCase{"LongPressBeforeTheUp",
                 {at(0, TouchPhase::down), at(40, TouchPhase::up)},
                 41,
                 -1,
                 {"100 ev down p0 @1000", "127 gs long_press @1452", "140 ev up p0 @1670"}},
        PumpCase{"LoneUpIsAnEventOnly", {at(0, TouchPhase::up)}, 2, -1, {"100 ev up p0 @1000"}},
        PumpCase{
            "OutOfOrderStepsSortStably",
            {at(5, TouchPhase::down, 1), at(0, TouchPhase::down, 2), at(5, TouchPhase::down, 3)},
            6,
            -1,
            {"100 ev down p2 @1000", "105 ev down p1 @1084", "105 ev down p3 @1084"}},
        PumpCase{"EmptyScriptDropsPendingSteps",
                 {at(0, TouchPhase::down), at(4, TouchPhase::up)},
                 8,
                 1,
                 {"100 ev down p0 @1000"}},
        PumpCase{"NothingToPump", {}, 2, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the steps are gone the clock runs on at 17 ms per pump while a pointer
// is down, and stops with the last pointer.
TEST_F(TouchModelTest, ScriptClockDrainsWhileAPointerIsDown) {
    touch.queue_script_steps({at(0, TouchPhase::down)});
    EXPECT_TRUE(touch.script_pending());
    EXPECT_EQ(touch_frame_pump(touch, 10, 500).t_ms, 500u);
    EXPECT_EQ(touch_frame_pump(touch, 11, 9000).t_ms, 517u);
    EXPECT_EQ(touch_frame_pump(touch, 12, 9000).t_ms, 534u);
    EXPECT_TRUE(touch.script_pending());
    // The host timer leaves long presses to the script clock meanwhile.
    touch.tick(100000);
    EXPECT_TRUE(frame_gestures_now().empty());

    // A new script continues from the running clock.
    touch.queue_script_steps({at(0, TouchPhase::up)});
    const TouchFrame up = touch_frame_pump(touch, 13, 9000);
    ASSERT_EQ(up.events.size(), 1u);
    EXPECT_EQ(up.events[0].t_ms, 534u);
    EXPECT_EQ(touch_frame_pump(touch, 14, 9000).t_ms, 551u);
    EXPECT_EQ(touch_frame_pump(touch, 15, 9000).t_ms, 9000u);
    EXPECT_FALSE(touch.script_pending());
}

} // namespace
} // namespace halvane::test
