/*
 * Checks how calls on an open facade reach its backend: which part receives them, with which
 * arguments, and what comes back. The fixture opens a HostWindow whose factory builds a
 * FakeBackend and keeps a raw pointer to it, so a test first sets expectations on the fake's
 * video, audio, input or overlay part and then calls the facade. Effect settings go to a recorder
 * instead, which counts writes and commits. The calls without a window argument act on the current
 * facade, which opening sets and closing clears. Guards, the pad scale range, the rumble rules and
 * the quit answer are covered as well.
 */
#include "runtime/window/host_calls.hpp"
#include "runtime/window/host_window.hpp"

#include "fake_backend.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace halvane {
namespace {

using test::FakeBackend;
using ::testing::_;
using ::testing::DoAll;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// One open facade on a fake backend with strict parts.
class OpenFacade : public ::testing::Test {
protected:
    void SetUp() override {
        // State such as the quit answer outlives a facade, so it is reset on both sides of each
        // test.
        host_window_reset_for_test();
        // A failure here is fatal in SetUp, so the test body does not run with a null fake.
        ASSERT_TRUE(host_window_open(w, 3, 240, 160, "t", nullptr, false, false, false, false));
    }
    void TearDown() override { host_window_reset_for_test(); }

    // Not owned: the facade holds the backend and deletes it on close, after which this pointer
    // must not be used. It is null until the factory runs inside host_window_open.
    FakeBackend* fake = nullptr;
    HostWindow w{[this](HostWindow&, int, int, int) {
        // Nice covers just the backend's own methods. The part mocks inside it stay strict, so a
        // forwarded call without an expectation fails the test.
        auto made = std::make_unique<NiceMock<FakeBackend>>();
        fake = made.get();
        return made;
    }};
};

// A named function, so that the overlay test can compare its address.
void draw_nothing(HostOverlay&) {}

TEST_F(OpenFacade, VideoCallsPassTheirArgumentsUnchanged) {
    const std::uint8_t frame[3] = {1, 2, 3};
    std::vector<std::uint8_t> dst;
    int width = 0, height = 0;
    auto& v = fake->video_mock;
    EXPECT_CALL(v, present_frame(frame, 256, 176, true));
    EXPECT_CALL(v, present_frame(frame, 240, 160, false));
    // Ref matches by address: the backend must fill the caller's own vector and not a copy of it.
    EXPECT_CALL(v, copy_last_frame(::testing::Ref(dst), &width, &height)).WillOnce(Return(true));
    EXPECT_CALL(v, window_size(&width, &height))
        .WillOnce(DoAll(SetArgPointee<0>(720), SetArgPointee<1>(480), Return(true)));
    EXPECT_CALL(v, set_surface_size(304, 160)).WillOnce(Return(true));
    // Compared by content, while the plain pointer arguments in these tests are compared by
    // address.
    EXPECT_CALL(v, set_title(::testing::StrEq("Zethport")));
    // The answers here differ from those of a closed facade, which gives scale 1, fullscreen mode
    // 0 and about 3.78 pixels per mm. A facade that answered by itself would therefore fail.
    EXPECT_CALL(v, window_scale()).WillOnce(Return(5));
    EXPECT_CALL(v, step_window_scale(-1));
    EXPECT_CALL(v, set_linear_filter(true));
    EXPECT_CALL(v, linear_filter()).WillOnce(Return(true));
    EXPECT_CALL(v, set_adaptive_view(true));
    EXPECT_CALL(v, set_view_margins(1, 3, 2, 4)); // (left, right, top, bottom) in
    EXPECT_CALL(v, set_fullscreen_mode(2));
    EXPECT_CALL(v, fullscreen_mode()).WillOnce(Return(2));
    EXPECT_CALL(v, px_per_mm()).WillOnce(Return(15.0f));
    EXPECT_CALL(v, set_view_flag(true));
    EXPECT_CALL(v, set_show_fps(true));
    EXPECT_CALL(v, show_fps()).WillOnce(Return(true));

    host_window_present(w, frame, 256, 176, true);
    host_window_present(w, frame, 240, 160, false);
    EXPECT_TRUE(host_window_copy_last_frame(w, dst, &width, &height));
    EXPECT_TRUE(host_window_window_size(w, &width, &height));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(host_window_set_surface_size(w, 304, 160));
    host_window_set_title(w, "Zethport");
    EXPECT_EQ(host_window_window_scale(w), 5);
    host_window_step_window_scale(w, -1);
    host_window_set_linear_filter(w, true);
    EXPECT_TRUE(host_window_linear_filter(w));
    host_window_set_adaptive_view(w, true);
    // The middle two arguments change places on the way: 1, 2, 3, 4 here arrives as 1, 3, 2, 4.
    // Four different values make a wrong order visible.
    host_window_set_view_margins(w, 1, 2, 3, 4);
    host_window_set_fullscreen_mode(w, 2);
    EXPECT_EQ(host_window_fullscreen_mode(w), 2);
    EXPECT_FLOAT_EQ(host_window_px_per_mm(w), 15.0f);
    host_window_set_view_flag(w, true);
    host_window_set_show_fps(w, true);
    EXPECT_TRUE(host_window_show_fps(w));
}

TEST_F(OpenFacade, AudioInputAndWindowCallsPassTheirArgumentsUnchanged) {
    const std::int16_t samples[3] = {-1, 0, 1};
    auto& a = fake->audio_mock;
    auto& in = fake->input_mock;
    EXPECT_CALL(a, submit_samples(samples, 3, 32768u));
    // 65536 does not fit in 16 bits, so a rate narrowed on the way would arrive as 0.
    EXPECT_CALL(a, submit_samples(samples, 1, 65536u));
    EXPECT_CALL(a, set_volume(35));
    EXPECT_CALL(a, volume()).WillOnce(Return(35));
    EXPECT_CALL(a, set_enabled(false));
    EXPECT_CALL(a, enabled()).WillOnce(Return(true));
    // False on purpose, since a closed facade answers true here; the 7 below likewise differs from
    // the closed answer of 4.
    EXPECT_CALL(in, assist_tools()).WillOnce(Return(false));
    EXPECT_CALL(in, fast_forward_multiplier()).WillOnce(Return(7));
    EXPECT_CALL(in, has_dual_motor()).WillOnce(Return(true));
    EXPECT_CALL(in, rumble(250, 0.75f));
    EXPECT_CALL(in, vibrate(0.25f, 0.5f, 300u));
    HostFrameInput polled;
    polled.keys = 0x3FE;
    polled.save_slot = 3;
    EXPECT_CALL(*fake, poll_frame_input()).WillOnce(Return(polled));
    EXPECT_CALL(*fake, bring_to_foreground()).WillOnce(Return(true));

    host_window_push_audio(w, samples, 3, 32768);
    host_window_push_audio(w, samples, 1, 65536);
    host_window_set_volume(w, 35);
    EXPECT_EQ(host_window_volume(w), 35);
    host_window_set_audio_enabled(w, false);
    EXPECT_TRUE(host_window_audio_enabled(w));
    EXPECT_FALSE(host_window_assist_tools(w));
    EXPECT_EQ(host_window_fast_forward_multiplier(w), 7);
    EXPECT_TRUE(host_window_has_dual_motor(w));
    host_window_rumble(w, 250, 0.75f);
    host_window_vibrate(w, 0.25f, 0.5f, 300);
    const HostFrameInput got = host_window_poll_frame_input(w);
    EXPECT_EQ(got.keys, 0x3FE);
    EXPECT_EQ(got.save_slot, 3);
    // Left at the record's own default. A closed facade would report 1, so this also shows that
    // the record came from the backend.
    EXPECT_EQ(got.quit, 0);
    EXPECT_TRUE(host_window_bring_to_foreground(w));
}

TEST_F(OpenFacade, ConfigureReadsInputThenEffectsFromOneFolder) {
    const char* dir = "/home/p/.config/zethport";
    // The action runs in the middle of host_window_configure, the one moment when the order of the
    // two reads can be seen: the recorder must not have a folder yet.
    EXPECT_CALL(fake->input_mock, configure(dir, false, 6)).WillOnce([&](const char*, bool, int) {
        EXPECT_EQ(fake->fx_record.loaded_from, nullptr) << "effects read before input";
    });
    host_window_configure(w, dir, false, 6);
    // Compares pointers, so the effects get the very folder argument that the input part got.
    EXPECT_EQ(fake->fx_record.loaded_from, dir);
}

TEST_F(OpenFacade, CapabilityIsTheSixthFlag) {
    BackendCapabilities others;
    for (bool& f : others.flags)
        f = true;
    // Index 5 is the sixth flag. With all the others set, an answer taken from a neighbour would
    // come back true and fail the first query.
    others.flags[5] = false;
    BackendCapabilities only_fifth;
    only_fifth.flags[5] = true;
    // The answers are used up in order, one per query, so the facade has to ask the backend each
    // time and cannot keep the first result.
    EXPECT_CALL(*fake, capabilities())
        .WillOnce(Return(others))
        .WillOnce(Return(only_fifth))
        .WillOnce(Return(only_fifth));
    EXPECT_FALSE(host_window_query_capability(w));
    EXPECT_TRUE(host_window_query_capability(w));
    // Takes no window and goes through the current facade, which is the fixture's.
    EXPECT_TRUE(host_query_capability());
}

TEST_F(OpenFacade, TouchCallsCarryThePadScale) {
    auto& o = fake->overlay_mock;
    const char* dir = "/cfg";
    {
        // The order binds the two policy calls inside these braces; the expectations after them
        // may be met at any time.
        InSequence order;
        EXPECT_CALL(o, set_touch_policy(AllOf(Field(&TouchPolicy::game_claims, true),
                                              Field(&TouchPolicy::claims, 0x22u),
                                              Field(&TouchPolicy::pad_mode, 2),
                                              Field(&TouchPolicy::emulation, false),
                                              Field(&TouchPolicy::idle_hide_seconds, 20),
                                              Field(&TouchPolicy::pad_scale, 1.25f))));
        // The idle time of -3 must arrive as it is, neither clamped nor replaced.
        EXPECT_CALL(o, set_touch_policy(AllOf(Field(&TouchPolicy::game_claims, false),
                                              Field(&TouchPolicy::emulation, true),
                                              Field(&TouchPolicy::idle_hide_seconds, -3),
                                              Field(&TouchPolicy::pad_scale, 1.25f))));
    }
    EXPECT_CALL(o, load_touch_settings(dir));
    EXPECT_CALL(o, set_draw_callback(&draw_nothing));
    // Null is passed on here, unlike a null title or frame, because it takes the place of the
    // callback set before.
    EXPECT_CALL(o, set_draw_callback(nullptr));
    EXPECT_CALL(o, pad_visible()).WillOnce(Return(true));
    EXPECT_CALL(o, set_pad_visible(false));

    // Makes no backend call by itself. The facade stores the scale and adds it to each touch
    // policy it sends later.
    host_window_set_pad_scale(w, 1.25f);
    host_window_set_touch_policy(w, true, 0x22, 2, false, 20);
    host_window_set_pad_scale(w, 1.51f); // ignored: the policy keeps 1.25
    host_window_set_touch_policy(w, false, 0, 0, true, -3);
    host_window_load_touch_settings(w, dir);
    host_window_set_overlay_draw(w, &draw_nothing);
    host_window_set_overlay_draw(w, nullptr);
    EXPECT_TRUE(host_window_pad_visible(w));
    host_window_set_pad_visible(w, false);
}

TEST_F(OpenFacade, GuardedCallsDropNullAndEmptyArguments) {
    // The strict parts fail the test on any call.
    const std::int16_t samples[2] = {};
    int width = 7;
    host_window_push_audio(w, nullptr, 2, 32768);
    host_window_push_audio(w, samples, 0, 32768);
    // With either pointer null the backend is not asked and the other pointer is not written, so
    // width keeps its 7.
    EXPECT_FALSE(host_window_window_size(w, nullptr, &width));
    EXPECT_FALSE(host_window_window_size(w, &width, nullptr));
    EXPECT_EQ(width, 7);
    host_window_set_title(w, nullptr);
    host_window_present(w, nullptr, 240, 160, true);
    host_window_configure(w, nullptr, true, 4);
    // The effects are a recorder and not a strict mock, so a load with a null folder has to be
    // looked for by hand.
    EXPECT_EQ(fake->fx_record.loaded_from, nullptr);
    host_window_load_touch_settings(w, nullptr);
    host_window_present_interpolated(w, nullptr, 0);
    host_window_pump(w);
}

// Both ends of the range are accepted. A value outside it is dropped and not clamped: 0.49 leaves
// the starting 1.0 in place, not 0.5.
TEST(FacadePadScale, TakesHalfToOneAndAHalfOpenOrClosed) {
    struct Case {
        float scale;
        float kept;
    } cases[] = {{0.5f, 0.5f}, {1.5f, 1.5f}, {0.49f, 1.0f}, {1.51f, 1.0f}, {0.8f, 0.8f}};
    for (const Case& c : cases) {
        // The scale lives in the facade itself, so it can be set before a backend exists.
        HostWindow closed;
        host_window_set_pad_scale(closed, c.scale);
        EXPECT_FLOAT_EQ(closed.pad_scale, c.kept) << "closed, " << c.scale;

        HostWindow w([&](HostWindow&, int, int, int) {
            auto made = std::make_unique<NiceMock<FakeBackend>>();
            // Set inside the factory because the fake does not exist before the open. It is
            // checked when the facade, and the fake with it, is destroyed at the end of the round.
            EXPECT_CALL(made->overlay_mock,
                        set_touch_policy(Field(&TouchPolicy::pad_scale, c.kept)));
            return made;
        });
        ASSERT_TRUE(host_window_open(w, 3, 240, 160, "t", nullptr, false, false, false, false));
        host_window_set_pad_scale(w, c.scale);
        host_window_set_touch_policy(w, true, 0, 1, false, 0);
    }
    host_window_reset_for_test();
}

// Effect setters: one field changes, and only interpolation and blending commit.
TEST_F(OpenFacade, EffectSettersRewriteOneFieldAndOnlyTwoCommit) {
    // One setter call, the same change made by hand to default settings, and whether the setter
    // must also commit.
    struct Case {
        const char* name;
        std::function<void(HostWindow&)> set;
        std::function<void(FxSettings&)> expect;
        bool commits;
    } cases[] = {
        {"frame_interp", [](HostWindow& h) { host_window_set_frame_interp(h, true); },
         [](FxSettings& s) { s.frame_interp = true; }, true},
        {"frame_blend", [](HostWindow& h) { host_window_set_frame_blend(h, true); },
         [](FxSettings& s) { s.ghosting = 1.0f; }, true},
        {"lcd_shader", [](HostWindow& h) { host_window_set_lcd_shader(h, true); },
         [](FxSettings& s) { s.lcd = true; }, false},
        {"lcd_boost", [](HostWindow& h) { host_window_set_lcd_boost(h, 2.5f); },
         [](FxSettings& s) { s.boost = 2.5f; }, false},
        {"lcd_dither", [](HostWindow& h) { host_window_set_lcd_dither(h, 0.0f); },
         [](FxSettings& s) { s.dither = 0.0f; }, false},
        {"lcd_deband", [](HostWindow& h) { host_window_set_lcd_deband(h, 12.0f); },
         [](FxSettings& s) { s.deband = 12.0f; }, false},
        {"pixel_grid", [](HostWindow& h) { host_window_set_pixel_grid(h, true); },
         [](FxSettings& s) { s.pixel_grid = true; }, false},
        {"grid_alpha", [](HostWindow& h) { host_window_set_grid_alpha(h, 0.9f); },
         [](FxSettings& s) { s.grid_alpha = 0.9f; }, false},
        {"sharp_scaling", [](HostWindow& h) { host_window_set_sharp_scaling(h, true); },
         [](FxSettings& s) { s.sharp_scaling = true; }, false},
        {"edge_smoothing", [](HostWindow& h) { host_window_set_edge_smoothing(h, true); },
         [](FxSettings& s) { s.edge_smoothing = true; }, false},
    };
    // Compares field by field, so a setter that also disturbs another setting fails. A field added
    // to FxSettings has to be added here too, or changes to it go unnoticed. Exact comparison of
    // floats is fine because the values are stored and not computed.
    auto same = [](const FxSettings& a, const FxSettings& b) {
        return a.frame_interp == b.frame_interp && a.ghosting == b.ghosting && a.lcd == b.lcd &&
               a.boost == b.boost && a.dither == b.dither && a.deband == b.deband &&
               a.pixel_grid == b.pixel_grid && a.grid_alpha == b.grid_alpha &&
               a.sharp_scaling == b.sharp_scaling && a.edge_smoothing == b.edge_smoothing;
    };
    test::RecordingFx& fx = fake->fx_record;
    for (const Case& c : cases) {
        // Clears the settings and both counters, so each setter is judged from the defaults.
        fx = test::RecordingFx{};
        FxSettings expected;
        c.expect(expected);
        c.set(w);
        EXPECT_TRUE(same(fx.value, expected)) << c.name;
        EXPECT_EQ(fx.writes, 1) << c.name;
        EXPECT_EQ(fx.commits, c.commits ? 1 : 0) << c.name;
    }
    fx = test::RecordingFx{};
    host_window_set_frame_blend(w, false);
    EXPECT_EQ(fx.value.ghosting, 0.0f);
    host_window_fx_commit(w);
    // One commit came from the blend setter and one from the explicit call. The write count stays
    // at 1, so committing does not write the settings again.
    EXPECT_EQ(fx.commits, 2);
    EXPECT_EQ(fx.writes, 1);
}

TEST_F(OpenFacade, EffectGettersReadTheirField) {
    FxSettings& s = fake->fx_record.value;
    s.frame_interp = true;
    s.ghosting = 0.25f; // any value but 0 reads as on
    s.lcd = true;
    s.boost = 2.0f;
    s.dither = 1.5f;
    s.deband = 4.0f;
    s.pixel_grid = true;
    s.grid_alpha = 0.7f;
    s.sharp_scaling = true;
    s.edge_smoothing = true;
    EXPECT_TRUE(host_window_frame_interp(w));
    EXPECT_TRUE(host_window_frame_blend(w));
    EXPECT_TRUE(host_window_lcd_shader(w));
    EXPECT_FLOAT_EQ(host_window_lcd_boost(w), 2.0f);
    EXPECT_FLOAT_EQ(host_window_lcd_dither(w), 1.5f);
    EXPECT_FLOAT_EQ(host_window_lcd_deband(w), 4.0f);
    EXPECT_TRUE(host_window_pixel_grid(w));
    EXPECT_FLOAT_EQ(host_window_grid_alpha(w), 0.7f);
    EXPECT_TRUE(host_window_sharp_scaling(w));
    EXPECT_TRUE(host_window_edge_smoothing(w));
    // Changed behind the facade's back: the getter must read the backend's settings at each call.
    s.ghosting = 0.0f;
    EXPECT_FALSE(host_window_frame_blend(w));
}

// With one motor the time is cut to 60000 ms, so 90000 becomes 60000 and 1500 passes unchanged.
// With two motors both get the same strength and the full 90000 ms. The arguments also swap:
// host_rumble takes strength first, the backend's rumble takes the time first.
TEST_F(OpenFacade, RumbleSkipsZeroAndCapsAMinuteOnOneMotor) {
    auto& in = fake->input_mock;
    host_rumble(0.8f, 0); // strict: no query, no rumble

    EXPECT_CALL(in, has_dual_motor()).WillRepeatedly(Return(false));
    EXPECT_CALL(in, rumble(60000, 0.8f));
    EXPECT_CALL(in, rumble(1500, 0.3f));
    host_rumble(0.8f, 90000);
    host_rumble(0.3f, 1500);
    ::testing::Mock::VerifyAndClearExpectations(&in);

    // The single-motor expectations have been checked and dropped, so a call to rumble in this
    // half would fail.
    EXPECT_CALL(in, has_dual_motor()).WillRepeatedly(Return(true));
    EXPECT_CALL(in, vibrate(0.6f, 0.6f, 90000u));
    host_rumble(0.6f, 90000);
    ::testing::Mock::VerifyAndClearExpectations(&in);

    // A pulse and a vibration go straight to their own calls. No expectation for has_dual_motor is
    // left, so asking for it would fail.
    EXPECT_CALL(in, rumble(40, 1.0f));
    EXPECT_CALL(in, vibrate(0.1f, 0.9f, 200u));
    host_haptic_pulse(40, 1.0f);
    host_vibrate(0.1f, 0.9f, 200);
}

TEST_F(OpenFacade, GameCallsDoNothingOnceTheFacadeCloses) {
    // Deletes the backend, so fake dangles from here on and the test must not touch it.
    host_window_close(w);
    EXPECT_EQ(host_window_current(), nullptr);
    host_rumble(1.0f, 100);
    host_haptic_pulse(100, 1.0f);
    host_vibrate(1.0f, 1.0f, 100);
    EXPECT_FALSE(host_query_capability());
}

// No facade is open here. The first ask after a reset says no and later ones say yes, and another
// reset starts that over.
TEST(FacadeQuit, FirstAskIsFalseThenAlwaysTrue) {
    host_window_reset_for_test();
    EXPECT_FALSE(host_quit_requested());
    EXPECT_TRUE(host_quit_requested());
    EXPECT_TRUE(host_quit_requested());
    host_window_reset_for_test();
    EXPECT_FALSE(host_quit_requested());
}

} // namespace
} // namespace halvane
