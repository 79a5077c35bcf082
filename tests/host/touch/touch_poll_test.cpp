// The touch block of the input poll on scripted fingers and mouse: routing to
// the pad, the toggle, the FF button and the game, the toggle's tap and drag
// with what they save, idle hiding, the mouse and back gestures; and the
// overlay's policy, settings and visibility operations.
#include "support/temp_dir.hpp"
#include "touch_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace halvane {
namespace {

using test::centre_x;
using test::centre_y;

// The ten keys with none pressed. A pressed key clears its bit, so the expected values below are
// this mask with the key's bit taken out.
constexpr std::uint16_t kNoKeys = 0x3FF;

// A missing file gives an empty string, so looking for a key in a config that was not written
// finds nothing instead of failing.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TouchPoll : public test::TouchFixture {
protected:
    // The touches of one frame; the log line of each policy stays out of the output.
    void quiet_policy(bool game, bool emulation, int idle = 0, std::uint32_t claims = 0,
                      int pad_mode = 1) {
        ::testing::internal::CaptureStderr();
        // The test library allows one capture of stderr at a time, so this helper must not be
        // called while a case has its own capture open. Such cases call policy() directly.
        policy(game, emulation, idle, claims, pad_mode);
        ::testing::internal::GetCapturedStderr();
    }
    std::string config() { return slurp(dir.file("config.ini")); }

    // The backend uses this directory once a case passes it to load_touch_settings.
    test::TempDir dir;
};

// --- routing -------------------------------------------------------------------

TEST_F(TouchPoll, AFingerFromTheCrossOntoAStaysOnThePad) {
    // Emulation is what switches the touch controls on here. Without them there would be no pad to
    // press.
    quiet_policy(false, true);
    present();
    const TouchPadLayout l = layout();
    // 0.8 of the arm above the centre is well past the dead zone and within the reach, so it is
    // plainly Up.
    touches = {{3, l.dpad_x, l.dpad_y - 0.8f * l.dpad_arm}};
    EXPECT_EQ(poll().raw_keys, kNoKeys & ~kPadUp);
    // The same id, so this is one finger sliding and not a new touch. It began on the pad, so it
    // stays there and its key changes from Up to A.
    touches = {{3, l.a_x, l.a_y}};
    EXPECT_EQ(poll().raw_keys, kNoKeys & ~kPadA);
    // An assertion that stops the test, because at() below would throw on a missing entry.
    ASSERT_EQ(state().pad_pointers.count(3), 1u);
    EXPECT_TRUE(state().pad_pointers.at(3).on_pad);
    touches = {};
    EXPECT_EQ(poll().raw_keys, kNoKeys);
    EXPECT_TRUE(state().pad_pointers.empty());
    EXPECT_TRUE(events().empty()) << "pad touches never reach the game";
}

TEST_F(TouchPoll, AGameTouchSlidingOverAPressesNothing) {
    quiet_policy(false, true);
    present();
    const TouchPadLayout l = layout();
    // The touch begins in the middle of the window, away from the pad, and so belongs to the game
    // until it lifts. Where it goes later does not change that.
    touches = {{7, 640, 360}};
    poll();
    touches = {{7, l.a_x, l.a_y}};
    EXPECT_EQ(poll().raw_keys, kNoKeys);
    // A lifted finger simply vanishes from the list and gives no position, so the up has to use
    // the last one seen.
    touches = {};
    poll();
    const std::vector<TouchEvent> e = events();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].phase, TouchPhase::down);
    EXPECT_EQ(e[1].phase, TouchPhase::move);
    EXPECT_EQ(e[2].phase, TouchPhase::up);
    EXPECT_FLOAT_EQ(e[2].dx, l.a_x) << "the up is at the last position";
    for (const TouchEvent& ev : e) {
        EXPECT_EQ(ev.pointer, 7);
        EXPECT_EQ(ev.source, TouchSource::finger);
        // The clock is not moved in this case, so all three events carry the 5000 from SetUp.
        EXPECT_EQ(ev.t_ms, 5000u);
    }
}

TEST_F(TouchPoll, GameTouchesCarryTheViewPositionOnceThereIsAView) {
    quiet_policy(true, true);
    // No present yet: no view rectangle.
    touches = {{1, 640, 200}};
    poll();
    touches = {};
    poll();
    present(); // the 240 x 160 picture at (100, 0), 1080 x 720
    touches = {{2, 640, 360}};
    poll();
    const std::vector<TouchEvent> e = events();
    // Entries 0 and 1 are the down and up made before the picture was presented; entry 2 is the
    // down made after it.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_FALSE(e[0].in_view);
    EXPECT_EQ(e[0].vx, 0.0f);
    EXPECT_EQ(e[0].vy, 0.0f);
    EXPECT_EQ(e[0].dx, 640.0f);
    EXPECT_TRUE(e[2].in_view);
    // The window position scaled to the picture: (640 - 100) * 240 / 1080 = 120, and 360 * 160 /
    // 720 = 80 below.
    EXPECT_FLOAT_EQ(e[2].vx, 120.0f);
    EXPECT_FLOAT_EQ(e[2].vy, 80.0f);
    const TouchLayout model = TouchState::instance().layout();
    EXPECT_EQ(model.layout_x, 100);
    EXPECT_EQ(model.layout_w, 1080);
    EXPECT_EQ(model.drawable_w, kWinW);
    EXPECT_EQ(model.view_w, 240);
}

TEST_F(TouchPoll, TheModelGetsTheViewMarginsByName) {
    quiet_policy(true, false);
    // The user's scale multiplies the density given to the model, so 3.78 px/mm becomes about
    // 5.67.
    state().touch_scale = 1.5f;
    // Four different values, so that two swapped sides show. The call takes top second, while the
    // model keeps right second.
    backend.video()->set_view_margins(1, 2, 3, 4); // left, top, right, bottom
    poll();
    const TouchLayout model = TouchState::instance().layout();
    EXPECT_EQ(model.margins[0], 1u); // left
    EXPECT_EQ(model.margins[1], 3u); // right
    EXPECT_EQ(model.margins[2], 2u); // top
    EXPECT_EQ(model.margins[3], 4u); // bottom
    EXPECT_FLOAT_EQ(model.px_per_mm, state().px_per_mm * 1.5f);
}

TEST_F(TouchPoll, TheMouseIsAFingerOnlyUnderEmulation) {
    // Emulation off has to go first: once on, it leaves the touch controls on for the rest of the
    // case.
    for (bool emulation : {false, true}) {
        SCOPED_TRACE(emulation);
        // The model would otherwise still hold the events of the round before, and the counts
        // below start from zero.
        TouchState::instance().reset();
        quiet_policy(true, emulation);
        present();
        mouse_at(640, 360, true);
        poll();
        mouse_at(640, 360, false);
        poll();
        const std::vector<TouchEvent> e = events();
        if (!emulation) {
            EXPECT_TRUE(e.empty());
            continue;
        }
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[0].pointer, kMousePointer);
        EXPECT_EQ(e[0].source, TouchSource::mouse);
        EXPECT_EQ(e[1].phase, TouchPhase::up);
        EXPECT_EQ(e[1].source, TouchSource::mouse) << "an up carries its down's source";
    }
}

TEST_F(TouchPoll, HoldingFastForwardLastsWhileOnTheButton) {
    quiet_policy(false, true);
    present();
    const TouchPadLayout l = layout();
    // The button sets the fast_forward flag and leaves the key mask alone.
    touches = {{4, centre_x(l.ff), centre_y(l.ff)}};
    HostFrameInput in = poll();
    EXPECT_EQ(in.fast_forward, 1);
    EXPECT_EQ(in.raw_keys, kNoKeys);
    touches = {{4, 640, 300}};
    EXPECT_EQ(poll().fast_forward, 0) << "slid off the button";
    // The same finger comes back without having lifted. Leaving the button ended the hold, and
    // returning does not start it again.
    touches = {{4, centre_x(l.ff), centre_y(l.ff)}};
    EXPECT_EQ(poll().fast_forward, 0) << "off for good once it left";
    EXPECT_TRUE(events().empty());
}

// No policy is set, so the touch controls are still off. A finger is scripted all the same, to
// show that the backend does not even ask for the count.
TEST_F(TouchPoll, WithoutTouchFeaturesNothingIsRead) {
    touches = {{1, 640, 360}};
    mouse_at(10, 10, true);
    const HostFrameInput in = poll();
    EXPECT_EQ(api.count("GetTouchPointCount"), 0u);
    EXPECT_EQ(in.mouse_drag, 1) << "the mouse still drags when touch is off";
    EXPECT_TRUE(events().empty());
}

// --- the toggle ----------------------------------------------------------------

TEST_F(TouchPoll, WithoutTheGameClaimingTouchAToggleTapGoesToTheGame) {
    quiet_policy(false, true);
    // Gives the backend a directory to save in, so that the missing file at the end means that
    // nothing was saved.
    overlay().load_touch_settings(dir.path().c_str());
    present();
    const TouchPadLayout l = layout();
    // The mouse has whole pixels. Cutting off the fraction moves the point by less than one, well
    // inside the toggle.
    mouse_at(int(centre_x(l.toggle)), int(centre_y(l.toggle)), true);
    poll();
    mouse_at(int(centre_x(l.toggle)), int(centre_y(l.toggle)), false);
    poll();
    EXPECT_TRUE(state().pad_visible);
    // The down and the up both reached the game, so the tap was an ordinary touch and not a press
    // of the toggle.
    EXPECT_EQ(events().size(), 2u);
    EXPECT_FALSE(test::file_exists(dir.file("config.ini")));
}

TEST_F(TouchPoll, AToggleTapFlipsThePadAndSavesIt) {
    quiet_policy(true, true);
    overlay().load_touch_settings(dir.path().c_str());
    present();
    // The order matters: the pad starts visible, so the first tap hides it and the second shows it
    // again.
    for (const char* expected : {"pad_visible = 0", "pad_visible = 1"}) {
        SCOPED_TRACE(expected);
        const TouchPadLayout l = layout();
        touches = {{1, centre_x(l.toggle), centre_y(l.toggle)}};
        poll();
        touches = {};
        ::testing::internal::CaptureStderr();
        // The flip happens on the poll where the finger has gone. Until then the press could still
        // turn into a drag, so only this poll is captured.
        poll();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The last character of the expected line is the new state, 0 or 1.
        const bool shown = std::string(expected).back() == '1';
        EXPECT_EQ(state().pad_visible, shown);
        EXPECT_EQ(err, shown ? "raylib_backend: touch pad shown\n"
                             : "raylib_backend: touch pad hidden\n");
        EXPECT_NE(config().find(expected), std::string::npos) << config();
        // A tap saves the visibility alone. Writing a position as well would pin the toggle where
        // it happens to be.
        EXPECT_EQ(config().find("toggle_x"), std::string::npos);
    }
    // With the game claiming touch, presses on the toggle are kept from it.
    EXPECT_TRUE(events().empty());
}

TEST_F(TouchPoll, ATogglePressMovedMoreThanTwoAndAHalfMillimetresDrags) {
    // Pixels per millimetre, the 3.78 of the policy line with more digits. The limit of 2.5 mm is
    // therefore about 9.4 px.
    const float mm = 3.7795276f;
    struct Case {
        const char* name;
        // The straight distance counts, not the sum of both axes: 1.7 mm each way is 2.4 mm and
        // still a tap, although the sum is 3.4.
        float dx, dy; // millimetres
        bool drags;
    } cases[] = {
        {"2 mm wiggle is a tap", 2.0f, 0.0f, false},
        {"2.4 mm diagonal is a tap", 1.7f, 1.7f, false},
        {"2.6 mm drags", 0.0f, -2.6f, true},
        {"a long drag", -30.0f, -12.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each round, so that no round reads the settings saved by the one
        // before.
        test::TempDir here;
        // Forgets the visibility and position chosen in the last round, since a saved choice would
        // win over the policy's default.
        state().pad_user_set = false;
        state().toggle_saved = false;
        quiet_policy(true, true);
        overlay().load_touch_settings(here.path().c_str());
        present();
        const TouchPadLayout before = layout();
        // The finger lands 3 px left of the centre and 2 px below it. A toggle that jumped to be
        // centred on the finger would miss the position checked below by that much.
        const float x0 = centre_x(before.toggle) - 3, y0 = centre_y(before.toggle) + 2;
        touches = {{9, x0, y0}};
        poll();
        touches = {{9, x0 + c.dx * mm, y0 + c.dy * mm}};
        poll();
        touches = {};
        ::testing::internal::CaptureStderr();
        poll();
        ::testing::internal::GetCapturedStderr();
        const std::string text = slurp(here.file("config.ini"));
        // The pad starts visible: a drag leaves it so and a tap hides it, so being visible is the
        // same as having been dragged.
        EXPECT_EQ(state().pad_visible, c.drags) << "a tap flips the pad";
        EXPECT_EQ(text.find("pad_visible") != std::string::npos, !c.drags) << text;
        EXPECT_EQ(text.find("toggle_x = ") != std::string::npos, c.drags) << text;
        EXPECT_EQ(text.find("toggle_y = ") != std::string::npos, c.drags) << text;
        if (c.drags) {
            // The toggle keeps its offset from the finger.
            const TouchPadLayout after = layout();
            EXPECT_NEAR(centre_x(after.toggle), centre_x(before.toggle) + c.dx * mm, 0.01f);
            EXPECT_NEAR(centre_y(after.toggle), centre_y(before.toggle) + c.dy * mm, 0.01f);
        }
        // Puts the pad back for the next round, and forgetting the pointers makes finger 9 a new
        // touch there.
        set_touch_pad_visible(state(), true);
        state().pad_pointers.clear();
    }
}

// --- idle hiding ---------------------------------------------------------------

TEST_F(TouchPoll, TheIdlePadHidesAfterTwentyQuietSecondsAndTheNextTouchOnlyWakesIt) {
    quiet_policy(false, true, 20);
    present();
    const TouchPadLayout l = layout();
    // One millisecond short of 20 s, counted from the 5000 at which the policy was set.
    test::g_touch_now = 5000 + 19999;
    poll();
    EXPECT_FALSE(state().pad_idle_hidden);
    test::g_touch_now = 5000 + 20000;
    ::testing::internal::CaptureStderr();
    poll();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "raylib_backend: pad idle-hidden (20 s quiet)\n");
    EXPECT_TRUE(state().pad_idle_hidden);
    EXPECT_TRUE(state().pad_visible) << "hiding is not a choice of the player";

    const float up_x = l.dpad_x, up_y = l.dpad_y - 0.8f * l.dpad_arm;
    touches = {{1, up_x, up_y}};
    // The finger is where Up would be pressed, so the empty mask shows that the touch was
    // swallowed and did not merely miss.
    EXPECT_EQ(poll().raw_keys, kNoKeys) << "the waking touch presses nothing";
    EXPECT_FALSE(state().pad_idle_hidden);
    // The waking touch restarts the quiet time at 5000 + 20000.
    EXPECT_EQ(state().last_touch_ms, 25000u);
    touches = {};
    poll();
    // A new finger on the same spot presses Up as usual, so only the waking touch was lost.
    touches = {{2, up_x, up_y}};
    EXPECT_EQ(poll().raw_keys, kNoKeys & ~kPadUp);
}

TEST_F(TouchPoll, IdleHidingCountsAcrossTheClocksWrap) {
    // Both starts are 4096 ms before a boundary: the first where the top bit turns on, the second
    // where the counter returns to 0. In the second, 20000 ms later the clock reads 15904, and
    // only an unsigned difference still gives 20000.
    for (std::uint32_t start : {0x7FFFF000u, 0xFFFFF000u}) {
        SCOPED_TRACE(start);
        // Set before the policy, because the policy call starts the quiet time. The other way
        // round it would count from an old clock value.
        test::g_touch_now = start;
        quiet_policy(false, true, 20);
        test::g_touch_now = start + 19999u;
        poll();
        EXPECT_FALSE(state().pad_idle_hidden);
        test::g_touch_now = start + 20000u;
        ::testing::internal::CaptureStderr();
        poll();
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(state().pad_idle_hidden);
    }
}

TEST_F(TouchPoll, NoIdleHidingWithoutAnIdleTimeOrWhileThePadIsHeld) {
    // An idle time of 0 turns hiding off, so even 1000 quiet seconds change nothing.
    quiet_policy(false, true, 0);
    test::g_touch_now += 1000000;
    poll();
    EXPECT_FALSE(state().pad_idle_hidden);

    quiet_policy(false, true, 20);
    present();
    const TouchPadLayout l = layout();
    touches = {{1, l.a_x, l.a_y}};
    poll();
    // Quiet for 30 s by the clock, but a finger holds the pad: it stays up.
    state().last_touch_ms = test::g_touch_now - 30000;
    poll();
    EXPECT_FALSE(state().pad_idle_hidden);
}

// --- gestures ------------------------------------------------------------------

TEST_F(TouchPoll, MouseButtonsPushMultiFingerTaps) {
    quiet_policy(false, true);
    present();
    mouse_x = 640;
    mouse_y = 360;
    // Button 1 stands for a tap with two fingers and button 2 for one with three. Only the press
    // counts here; no button is reported as held.
    mouse_pressed = 1;
    poll();
    // Replaces button 1, so the second poll adds no further tap with two fingers.
    mouse_pressed = 2;
    // Moves the clock so that the two taps can be told apart by their time.
    test::g_touch_now = 6000;
    poll();
    const std::vector<TouchGesture> two = gestures(TouchGestureKind::two_finger_tap);
    const std::vector<TouchGesture> three = gestures(TouchGestureKind::three_finger_tap);
    ASSERT_EQ(two.size(), 1u);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(two[0].fingers, 2);
    EXPECT_EQ(three[0].fingers, 3);
    EXPECT_EQ(two[0].t_ms, 5000u);
    EXPECT_EQ(three[0].t_ms, 6000u);
    for (const TouchGesture& g : {two[0], three[0]}) {
        EXPECT_EQ(g.source, TouchSource::mouse);
        EXPECT_FLOAT_EQ(g.dx, 640);
        // A tap from the mouse has no travel: its start is where it ends, both in the window and
        // in the picture.
        EXPECT_FLOAT_EQ(g.start_dy, 360);
        EXPECT_FLOAT_EQ(g.x, 120);
        EXPECT_FLOAT_EQ(g.start_y, 80);
        EXPECT_TRUE(g.start_in_view);
    }
}

TEST_F(TouchPoll, BackGesturesFromTheBackKeyAndBackspaceUnderEmulation) {
    struct Case {
        const char* name;
        bool emulation;
        int key;
        bool back;
    } cases[] = {
        {"Backspace under emulation", true, 259, true},
        {"Backspace without emulation", false, 259, false},
        {"the back key", false, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gestures of an earlier round would otherwise be counted again.
        TouchState::instance().reset();
        quiet_policy(true, c.emulation);
        // Scripted as pressed for a single poll, then cleared so that the next round has only its
        // own key.
        keys_pressed = {c.key};
        poll();
        keys_pressed.clear();
        const std::vector<TouchGesture> back = gestures(TouchGestureKind::back);
        ASSERT_EQ(back.size(), c.back ? 1u : 0u);
        if (c.back) {
            EXPECT_EQ(back[0].fingers, 1);
            // Even a back from Backspace is recorded as one finger and not as the mouse, and it
            // has no position.
            EXPECT_EQ(back[0].source, TouchSource::finger);
            EXPECT_EQ(back[0].t_ms, 5000u);
            EXPECT_EQ(back[0].x, 0.0f);
        }
    }
}

// --- the policy ----------------------------------------------------------------

TEST_F(TouchPoll, EmulationTurnsTouchControlsOnAndNeverOff) {
    EXPECT_FALSE(state().touch_controls);
    quiet_policy(false, false);
    EXPECT_FALSE(state().touch_controls);
    EXPECT_FALSE(state().pad_visible) << "no controls, no pad";
    quiet_policy(false, true);
    EXPECT_TRUE(state().touch_controls);
    EXPECT_TRUE(state().pad_visible);
    quiet_policy(false, false);
    // Turning emulation off again leaves the controls as they are, since it can only add them.
    EXPECT_TRUE(state().touch_controls);
    // Pad mode 0 can hide the pad here because no choice of the player has been stored.
    quiet_policy(false, false, 0, 0, 0);
    EXPECT_FALSE(state().pad_visible) << "pad mode 0 hides it by default";
}

TEST_F(TouchPoll, ASavedVisibilitySurvivesThePolicy) {
    quiet_policy(false, true);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // settings are loaded.
    std::ofstream(dir.file("config.ini")) << "[Touch]\npad_visible = 0\ntoggle_y = 0.25\n";
    overlay().load_touch_settings(dir.path().c_str());
    EXPECT_FALSE(state().pad_visible);
    EXPECT_TRUE(state().pad_user_set);
    // One saved coordinate is enough for the toggle to count as saved; the file has no toggle_x.
    EXPECT_TRUE(state().toggle_saved);
    EXPECT_FLOAT_EQ(state().toggle_y, 0.25f);
    // Pad mode 1 would show the pad by default, but the loaded choice wins.
    quiet_policy(false, true, 0, 0, 1);
    EXPECT_FALSE(state().pad_visible);
    ::testing::internal::CaptureStderr();
    // Called directly and not through quiet_policy, because this case needs the log line itself.
    policy(true, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "raylib_backend: touch policy=game claims=0x0 pad=hidden(saved) emulation=on "
              "px_per_mm=3.78 insets=0,0,0,0\n");
}

TEST_F(TouchPoll, LoadedVisibilityNeedsTouchControls) {
    std::ofstream(dir.file("config.ini")) << "[Touch]\npad_visible = 1\n";
    overlay().load_touch_settings(dir.path().c_str());
    // The file asks for a visible pad, but without touch controls it stays hidden. The choice
    // still counts as the player's.
    EXPECT_FALSE(state().pad_visible);
    EXPECT_TRUE(state().pad_user_set);
    EXPECT_FALSE(state().toggle_saved);
    // A null directory keeps the one given before.
    state().touch_controls = true;
    overlay().load_touch_settings(nullptr);
    EXPECT_TRUE(state().pad_visible);
}

TEST_F(TouchPoll, GestureTimingAndClaimsFollowThePolicy) {
    struct Case {
        bool game;
        std::uint32_t claims;
        // Claim bit 0x02 is what shortens the long press from 650 to 450 ms, and only if the game
        // claims touch: 0x20 alone leaves it at 650, and so does 0x22 without the game.
        std::uint32_t long_press, model_claims;
    } cases[] = {
        {true, 0x22, 450, 0x22},
        {true, 0x20, 650, 0x20},
        {false, 0x22, 650, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claims);
        quiet_policy(c.game, false, 0, c.claims);
        const TouchMetrics m = TouchState::instance().metrics();
        EXPECT_EQ(m.tap_ms, 350u);
        EXPECT_EQ(m.long_press_ms, c.long_press);
        // Without the game claiming touch the model is told of no claims, while the backend's own
        // state keeps the value it was given.
        EXPECT_EQ(TouchState::instance().claims(), c.model_claims);
        EXPECT_EQ(state().touch_claims, c.claims);
    }
}

TEST_F(TouchPoll, ThePolicyLineSaysWhatTheBackendDoes) {
    // Index 0 is the first number of the printed insets and index 3 the last.
    state().safe_insets[0] = 12;
    state().safe_insets[3] = 34;
    ::testing::internal::CaptureStderr();
    // Pad mode 1 is not enough: the line says hidden because the touch controls are off. The
    // negative idle time is stored as 0, which means no hiding.
    policy(false, false, -5, 0x22, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "raylib_backend: touch policy=none claims=0x22 pad=hidden(default) emulation=off "
              "px_per_mm=3.78 insets=12,0,0,34\n");
    EXPECT_EQ(state().idle_hide_seconds, 0);
}

TEST_F(TouchPoll, ShowingThePadWithoutTouchControlsStoresFalse) {
    overlay().load_touch_settings(dir.path().c_str());
    ::testing::internal::CaptureStderr();
    // Asking for the pad without touch controls ends as hidden, and that result is what gets
    // logged and saved. It also becomes the player's own choice, so the second call below has
    // nothing to change.
    overlay().set_pad_visible(true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "raylib_backend: touch pad hidden\n");
    EXPECT_FALSE(overlay().pad_visible());
    EXPECT_TRUE(state().pad_user_set);
    EXPECT_NE(config().find("pad_visible = 0"), std::string::npos);
    // The same value again, already the user's: nothing happens.
    ::testing::internal::CaptureStderr();
    overlay().set_pad_visible(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(TouchPoll, ShowingThePadReleasesHeldPadKeys) {
    quiet_policy(false, true);
    present();
    const TouchPadLayout l = layout();
    touches = {{1, l.a_x, l.a_y}};
    poll();
    ::testing::internal::CaptureStderr();
    set_touch_pad_visible(state(), false);
    ::testing::internal::GetCapturedStderr();
    // The finger is still down and its entry remains, but with no key bits, so A does not stay
    // pressed after the pad's visibility changes.
    EXPECT_EQ(state().pad_pointers.at(1).pad_bits, 0);
}

} // namespace
} // namespace halvane
