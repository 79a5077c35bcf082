// The TCP touch commands: request, reply and what they leave queued.
#include <gtest/gtest.h>

#include "remote/json_reader.hpp"
#include "remote/touch/touch_auto_fixture.hpp"
#include "remote/touch/touch_commands.hpp"

namespace halvane::test {
namespace {

// Sends request lines to handle_touch_command() and checks its three results: whether the line was
// taken, the reply text, and what is left in TouchState. The table covers commands that queue
// scripted steps, along with rejected and foreign lines. The tests after it cover events recorded
// at once, the back action and the read commands. This step is queued before each table request,
// so a request that fails or is not taken must leave it there, while a successful script replaces
// it.
const std::vector<std::string> kSentinel = {"9 cancel p7 1,1 view"};

struct CommandCase {
    const char* request;
    // Whether the command was claimed, not whether it worked: a touch command with bad arguments
    // is handled and answers with ok false.
    bool handled;
    // Compared as exact text, so key order and spacing count. The replies ending in (>=2) need the
    // R"j( form, because the ) and quote in their text would end a plain raw string early.
    const char* reply;
    // The pending script afterwards; every case starts with kSentinel queued.
    std::vector<std::string> steps;
};

// The rows fix the defaults: a tap lifts after 4 frames, a long press after 40, and a drag takes 2
// frames per point with the up one frame after the last, so three points give frames 0, 2, 4 and
// 5. Multi-finger taps number their pointers from 100, ignoring the one requested, and set them 12
// apart in x. Script steps come out in frame order, with missing fields as 0. A bad later step
// rejects the whole request, and an empty script succeeds and clears the queue. Coordinates beyond
// a million either way are refused.
const CommandCase kCases[] = {
    {R"({"cmd":"touch_tap","x":120,"y":80})",
     true,
     R"({"ok":true,"queued_steps":2})",
     {"0 down p0 120,80 view", "4 up p0 120,80 view"}},
    {R"({"cmd":"touch_two_finger_tap","x":100,"y":50,"space":"drawable","pointer":9})",
     true,
     R"({"ok":true,"queued_steps":4})",
     {"0 down p100 100,50 draw", "0 down p101 112,50 draw", "4 up p100 100,50 draw",
      "4 up p101 112,50 draw"}},
    {R"({"cmd":"touch_three_finger_tap","x":1,"y":2})",
     true,
     R"({"ok":true,"queued_steps":6})",
     {"0 down p100 1,2 view", "0 down p101 13,2 view", "0 down p102 25,2 view",
      "4 up p100 1,2 view", "4 up p101 13,2 view", "4 up p102 25,2 view"}},
    {R"({"cmd":"touch_drag","points":[[0,0],[10,0],[20,0]],"pointer":3})",
     true,
     R"({"ok":true,"queued_steps":4})",
     {"0 down p3 0,0 view", "2 move p3 10,0 view", "4 move p3 20,0 view", "5 up p3 20,0 view"}},
    {R"({"cmd":"touch_drag","points":[[0,0],[10,0,5],[20,0]],"frames_per_point":0})",
     true,
     R"({"ok":true,"queued_steps":4})",
     {"0 down p0 0,0 view", "1 move p0 10,0 view", "2 move p0 20,0 view", "3 up p0 20,0 view"}},
    {R"({"cmd":"touch_long_press","x":5,"y":6,"pointer":"0x10"})",
     true,
     R"({"ok":true,"queued_steps":2})",
     {"0 down p16 5,6 view", "40 up p16 5,6 view"}},
    // A negative hold wraps far ahead; 0 counts as 1.
    {R"({"cmd":"touch_tap","hold_frames":-1})",
     true,
     R"({"ok":true,"queued_steps":2})",
     {"0 down p0 0,0 view", "4294967295 up p0 0,0 view"}},
    {R"({"cmd":"touch_tap","hold_frames":0})",
     true,
     R"({"ok":true,"queued_steps":2})",
     {"0 down p0 0,0 view", "1 up p0 0,0 view"}},
    {R"({"cmd":"touch_script","space":"drawable","steps":[{"f":3,"phase":"up","x":4},{"phase":"down","pointer":2,"y":1.5}]})",
     true,
     R"({"ok":true,"queued_steps":2})",
     {"0 down p2 0,1.5 draw", "3 up p0 4,0 draw"}},
    {R"({"cmd":"touch_script","steps":[]})", true, R"({"ok":true,"queued_steps":0})", {}},
    // Errors: a complete error object, the pending script untouched.
    {R"({"cmd":"touch_drag","points":[[0,0]]})", true,
     R"j({"ok":false,"error":"touch_drag needs points:[[x,y],...] (>=2)"})j", kSentinel},
    {R"({"cmd":"touch_drag","points":{"a":1}})", true,
     R"j({"ok":false,"error":"touch_drag needs points:[[x,y],...] (>=2)"})j", kSentinel},
    {R"({"cmd":"touch_drag","points":[[0,0],"10,0"]})", true,
     R"({"ok":false,"error":"touch_drag point must be [x,y]"})", kSentinel},
    {R"({"cmd":"touch_drag","points":[[0,0],[1,"2"]]})", true,
     R"({"ok":false,"error":"touch_drag point must be [x,y]"})", kSentinel},
    {R"({"cmd":"touch_script","steps":{}})", true,
     R"({"ok":false,"error":"touch_script needs steps:[{f,phase,pointer,x,y}]"})", kSentinel},
    {R"({"cmd":"touch_script","steps":[{"phase":"down"},{"phase":"tap"}]})", true,
     R"({"ok":false,"error":"touch_script step needs phase down|move|up|cancel"})", kSentinel},
    {R"({"cmd":"touch_script","steps":[3]})", true,
     R"({"ok":false,"error":"touch_script step needs phase down|move|up|cancel"})", kSentinel},
    {R"({"cmd":"touch_tap","x":1e999,"y":0})", true,
     R"({"ok":false,"error":"touch x/y must be finite, |v| <= 1e6"})", kSentinel},
    {R"({"cmd":"touch_two_finger_tap","x":0,"y":-2e6})", true,
     R"({"ok":false,"error":"touch x/y must be finite, |v| <= 1e6"})", kSentinel},
    {R"({"cmd":"touch_drag","points":[[0,0],[1000001,0]]})", true,
     R"({"ok":false,"error":"touch x/y must be finite, |v| <= 1e6"})", kSentinel},
    {R"({"cmd":"touch_script","steps":[{"phase":"down"},{"phase":"up","y":-1e300}]})", true,
     R"({"ok":false,"error":"touch x/y must be finite, |v| <= 1e6"})", kSentinel},
    {R"({"cmd":"touch_x"})", true, R"({"ok":false,"error":"unknown touch command"})", kSentinel},
    // Not touch commands: the line goes on down the chain.
    {R"({"cmd":"status","note":"touch_tap"})", false, "untouched", kSentinel},
    {R"({"cmd":"touch_status"} x)", false, "untouched", kSentinel},
    {R"({"cmd":"touch_tap","x":)", false, "untouched", kSentinel},
    {R"(["touch_tap"])", false, "untouched", kSentinel},
    {R"(read_iwram 0x0 4)", false, "untouched", kSentinel},
};

TEST_F(TouchModelTest, CommandTable) {
    for (const CommandCase& c : kCases) {
        SCOPED_TRACE(c.request);
        // The step whose text form is kSentinel; the two have to change together. Queuing replaces
        // the pending script, so nothing from the previous row remains.
        touch.queue_script_steps({{9, TouchPhase::cancel, 7, 1, 1, false}});
        // Set again for each row, so a line that is not taken can be seen to leave the reply
        // alone.
        std::string reply = "untouched";
        EXPECT_EQ(handle_touch_command(c.request, reply), c.handled);
        EXPECT_EQ(reply, c.reply);
        // Compares the whole queue in order, so extra, missing or reordered steps fail as well.
        EXPECT_EQ(pending_steps(), c.steps);
    }
}

// Immediate events are recorded at once, so the recognizer has already seen
// them when the reply goes out.
TEST_F(TouchModelTest, ImmediateEventsReachTheRecognizer) {
    std::string reply;
    // With no space given the position is in view pixels, so 120,80 lands at 480,320 drawable. The
    // up below names that same point in drawable pixels, which is why the pair counts as a tap and
    // not a drag.
    ASSERT_TRUE(handle_touch_command(R"({"cmd":"touch_down","x":120,"y":80,"pointer":4})", reply));
    EXPECT_EQ(reply, R"({"ok":true})");
    ASSERT_TRUE(handle_touch_command(
        R"({"cmd":"touch_up","x":480,"y":320,"pointer":4,"space":"drawable"})", reply));
    // Held for the direct reads of the frame lists below, and taken only once both commands have
    // returned.
    std::lock_guard<std::mutex> lock(touch.mutex);
    ASSERT_EQ(touch.frame_events.size(), 2u);
    const TouchEvent& down = touch.frame_events[0];
    EXPECT_EQ(down.source, TouchSource::tcp);
    EXPECT_EQ(down.pointer, 4);
    EXPECT_FLOAT_EQ(down.dx, 480.0f); // the default layout: four drawable pixels per view pixel
    EXPECT_TRUE(down.in_view);
    const TouchEvent& up = touch.frame_events[1];
    EXPECT_FLOAT_EQ(up.vx, 120.0f);
    EXPECT_FLOAT_EQ(up.vy, 80.0f);
    ASSERT_EQ(touch.frame_gestures.size(), 1u);
    EXPECT_EQ(touch.frame_gestures[0].kind, TouchGestureKind::tap);
}

TEST_F(TouchModelTest, BackCommandQueuesForTheHostUnlessClaimed) {
    std::string reply;
    ASSERT_TRUE(handle_touch_command(R"({"cmd":"touch_back"})", reply));
    EXPECT_EQ(reply, R"({"ok":true})");
    // Taking the actions also empties the queue; the emptiness check after the claim depends on
    // that.
    const std::vector<TouchGesture> actions = touch.take_host_actions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, TouchGestureKind::back);
    EXPECT_EQ(actions[0].source, TouchSource::tcp);
    EXPECT_EQ(actions[0].fingers, 1);

    // From here on a back gesture belongs to whoever claimed it and is no longer queued for the
    // host.
    touch.set_claims(TouchState::kClaimBack);
    ASSERT_TRUE(handle_touch_command(R"({"cmd":"touch_back"})", reply));
    EXPECT_TRUE(touch.take_host_actions().empty());
    // Both back commands count as gestures, including the claimed one that never reached the host.
    EXPECT_EQ(touch.gestures_total, 2u);
}

// Expected replies come from the TouchState writers themselves, so these checks are about the
// arguments passed on and not the JSON format. Nothing is recorded between a command and its
// comparison, so both describe the same state.
TEST_F(TouchModelTest, ReadCommandsAnswerWithTheWriters) {
    std::string reply;
    ASSERT_TRUE(handle_touch_command(R"({"cmd":"touch_status"})", reply));
    EXPECT_EQ(reply, touch.status_json());
    // Blanks around the object are accepted, and since may be a number in quotes. With no limit
    // given, 512 events is the default.
    ASSERT_TRUE(handle_touch_command(R"( {"cmd":"touch_events","since":"3"} )", reply));
    EXPECT_EQ(reply, touch.events_json(3, 512));
    // Here since is left out and counts as 0.
    ASSERT_TRUE(handle_touch_command(R"({"cmd":"touch_gestures","limit":2})", reply));
    EXPECT_EQ(reply, touch.gestures_json(0, 2));
    // Uses since_frame where the other two lists use since, and has a larger default limit, 1024.
    ASSERT_TRUE(handle_touch_command(R"({"cmd":"key_synth","since_frame":7})", reply));
    EXPECT_EQ(reply, touch.key_synth_json(7, 1024));
}

} // namespace
} // namespace halvane::test
