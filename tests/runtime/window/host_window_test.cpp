/*
 * Checks the life of a window facade: what it answers while closed, how opening builds a backend
 * and its configuration, what a failed or repeated open leaves behind, and which facade counts as
 * current. The factory runs inside host_window_open, and the fixture's version records the call
 * and keeps a raw pointer to the fake, while a flag handed to the fake shows when it is deleted.
 * Two helpers and a table drive the queries and setters against facades that lack an open backend.
 * Facades own their backends, so closing or destroying one ends the fake's life.
 */
#include "runtime/window/host_window.hpp"

#include "fake_backend.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace halvane {
namespace {

using test::FakeBackend;
using ::testing::_;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;

// A facade whose factory hands out one fake backend and remembers the call.
class Facade : public ::testing::Test {
protected:
    // The current facade and other process-wide state must not leak from one test into the next.
    void SetUp() override { host_window_reset_for_test(); }
    void TearDown() override { host_window_reset_for_test(); }

    HostWindow make_facade() {
        // Captures the fixture, so all facades made here write to the same records. After several
        // opens, fake and factory_facade describe the latest one.
        return HostWindow([this](HostWindow& facade, int scale, int width, int height) {
            ++factory_calls;
            factory_facade = &facade;
            factory_args = {scale, width, height};
            auto made = std::make_unique<NiceMock<FakeBackend>>(&deleted);
            fake = made.get();
            return made;
        });
    }

    // Opens `w` on a fresh fake; the fake's close is allowed from here on.
    void open(HostWindow& w) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test would go
        // on with a facade that is not open.
        ASSERT_TRUE(host_window_open(w, 3, 240, 160, "t", nullptr, false, false, false, false));
        ASSERT_NE(fake, nullptr);
    }

    // Not owned, and dangling once its facade closes or is destroyed.
    FakeBackend* fake = nullptr;
    // Stays true once a fake has been deleted; a test that builds several has to clear it in
    // between.
    bool deleted = false;
    int factory_calls = 0;
    HostWindow* factory_facade = nullptr;
    std::array<int, 3> factory_args{};
};

// The record a closed facade polls: quit, all keys released, all else zero.
void expect_closed_input(const HostFrameInput& in) {
    EXPECT_EQ(in.quit, 1);
    // A set bit means a released key, so ten set bits press nothing. A zeroed record would read as
    // all ten keys held down.
    EXPECT_EQ(in.keys, 0x3FF);
    EXPECT_EQ(in.raw_keys, 0x3FF);
    HostFrameInput rest = in;
    rest.quit = 0;
    rest.keys = 0;
    rest.raw_keys = 0;
    // Listed by hand: a flag added to HostFrameInput is not checked until it is added here.
    const std::uint8_t flags[] = {
        rest.solar_brighter, rest.solar_dimmer, rest.solar_live,      rest.fast_forward,
        rest.rewind,         rest.fullscreen,   rest.pause,           rest.window_bigger,
        rest.window_smaller, rest.volume_up,    rest.volume_down,     rest.display_perf,
        rest.menu,           rest.mouse_drag,   rest.went_background, rest.terminating};
    for (std::uint8_t f : flags)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(rest.save_slot, 0);
    EXPECT_EQ(rest.load_slot, 0);
    EXPECT_EQ(rest.mouse_dx, 0);
    EXPECT_EQ(rest.tilt, 0.0f);
}

// One query and the answer a closed facade must give. Double holds the int, float and bool answers
// alike, with true as 1.
struct ClosedQuery {
    const char* name;
    std::function<double(HostWindow&)> ask;
    double expected;
};

// The non-zero rows are the ones where 0 would not do as an answer, such as full volume, scale 1
// or a usable pixel density. A new query belongs in this table with its closed answer.
const ClosedQuery kClosedQueries[] = {
    {"volume", [](HostWindow& w) { return host_window_volume(w); }, 100},
    {"window_scale", [](HostWindow& w) { return host_window_window_scale(w); }, 1},
    {"ff_multiplier", [](HostWindow& w) { return host_window_fast_forward_multiplier(w); }, 4},
    {"px_per_mm", [](HostWindow& w) { return host_window_px_per_mm(w); }, 3.7795276f},
    {"lcd_boost", [](HostWindow& w) { return host_window_lcd_boost(w); }, 1.0},
    {"lcd_dither", [](HostWindow& w) { return host_window_lcd_dither(w); }, 1.0},
    {"grid_alpha", [](HostWindow& w) { return host_window_grid_alpha(w); }, 0.4f},
    {"lcd_deband", [](HostWindow& w) { return host_window_lcd_deband(w); }, 0.0},
    {"assist_tools", [](HostWindow& w) { return host_window_assist_tools(w); }, 1},
    {"fullscreen_mode", [](HostWindow& w) { return host_window_fullscreen_mode(w); }, 0},
    {"linear_filter", [](HostWindow& w) { return host_window_linear_filter(w); }, 0},
    {"show_fps", [](HostWindow& w) { return host_window_show_fps(w); }, 0},
    {"audio_enabled", [](HostWindow& w) { return host_window_audio_enabled(w); }, 0},
    {"dual_motor", [](HostWindow& w) { return host_window_has_dual_motor(w); }, 0},
    {"foreground", [](HostWindow& w) { return host_window_bring_to_foreground(w); }, 0},
    {"capability", [](HostWindow& w) { return host_window_query_capability(w); }, 0},
    {"pad_visible", [](HostWindow& w) { return host_window_pad_visible(w); }, 0},
    {"frame_interp", [](HostWindow& w) { return host_window_frame_interp(w); }, 0},
    {"frame_blend", [](HostWindow& w) { return host_window_frame_blend(w); }, 0},
    {"lcd_shader", [](HostWindow& w) { return host_window_lcd_shader(w); }, 0},
    {"pixel_grid", [](HostWindow& w) { return host_window_pixel_grid(w); }, 0},
    {"sharp_scaling", [](HostWindow& w) { return host_window_sharp_scaling(w); }, 0},
    {"edge_smoothing", [](HostWindow& w) { return host_window_edge_smoothing(w); }, 0},
    {"copy_last_frame",
     [](HostWindow& w) {
         // A real vector and real pointers, so the 0 comes from the facade being closed and not
         // from a missing argument.
         std::vector<std::uint8_t> dst;
         int width = 0, height = 0;
         return host_window_copy_last_frame(w, dst, &width, &height);
     },
     0},
    {"window_size",
     [](HostWindow& w) {
         // Both pointers are valid, because a null one gives false on an open facade too.
         int width = 0, height = 0;
         return host_window_window_size(w, &width, &height);
     },
     0},
    {"set_surface_size", [](HostWindow& w) { return host_window_set_surface_size(w, 240, 160); },
     0},
};

// Every operation with arguments a backend would take; none may reach one.
void call_every_setter(HostWindow& w) {
    const std::uint8_t frame[3] = {};
    const std::int16_t samples[4] = {};
    // Frame, samples and folder are non-null here. With null arguments an open facade would drop
    // these calls as well, and the test would show nothing about being closed.
    host_window_present(w, frame, 1, 1, true);
    host_window_present_interpolated(w, frame, 5);
    host_window_set_title(w, "x");
    host_window_step_window_scale(w, 1);
    host_window_set_linear_filter(w, true);
    host_window_set_adaptive_view(w, true);
    host_window_set_view_margins(w, 1, 2, 3, 4);
    host_window_set_fullscreen_mode(w, 2);
    host_window_set_view_flag(w, true);
    host_window_set_show_fps(w, true);
    host_window_push_audio(w, samples, 4, 32768);
    host_window_set_volume(w, 50);
    host_window_set_audio_enabled(w, true);
    host_window_configure(w, "/tmp", true, 4);
    host_window_rumble(w, 10, 1.0f);
    host_window_vibrate(w, 1.0f, 1.0f, 10);
    host_window_set_touch_policy(w, true, 2, 1, true, 20);
    host_window_load_touch_settings(w, "/tmp");
    host_window_set_overlay_draw(w, nullptr);
    host_window_set_pad_visible(w, true);
    host_window_pump(w);
    host_window_set_frame_interp(w, true);
    host_window_set_frame_blend(w, true);
    host_window_set_lcd_shader(w, true);
    host_window_set_lcd_boost(w, 2.0f);
    host_window_set_lcd_dither(w, 0.0f);
    host_window_set_lcd_deband(w, 8.0f);
    host_window_set_pixel_grid(w, true);
    host_window_set_grid_alpha(w, 1.0f);
    host_window_set_sharp_scaling(w, true);
    host_window_set_edge_smoothing(w, true);
    host_window_fx_commit(w);
}

TEST_F(Facade, ClosedAnswersDefaultsAndTouchesNoBackend) {
    // Never opened; opened and closed; and a backend present but not open,
    // whose strict parts fail on any call.
    HostWindow never;
    HostWindow closed = make_facade();
    open(closed);
    host_window_close(closed);
    // Closing deletes the backend at once, while the facade object itself lives on.
    EXPECT_TRUE(deleted);
    EXPECT_EQ(host_window_backend(closed), nullptr);
    auto lingering = std::make_unique<FakeBackend>();
    // Set before the fake moves into the facade below, since lingering is empty after that.
    EXPECT_CALL(*lingering, close()).Times(1); // by the destructor only
    HostWindow not_open;
    // A backend without the open flag: a facade that checked just the pointer would call into the
    // strict parts and fail.
    not_open.backend = std::move(lingering);
    HostWindow open_without_backend;
    // The opposite case: a facade that trusted the flag alone would follow a null backend pointer.
    open_without_backend.open = true;

    struct Case {
        const char* name;
        HostWindow* w;
    } facades[] = {{"never opened", &never},
                   {"closed", &closed},
                   {"backend not open", &not_open},
                   {"open without backend", &open_without_backend}};
    for (const Case& c : facades) {
        // Queries run before the setters, so the defaults are read from a facade the sweep below
        // has not touched.
        for (const ClosedQuery& q : kClosedQueries)
            EXPECT_FLOAT_EQ(q.ask(*c.w), q.expected) << c.name << ": " << q.name;
        expect_closed_input(host_window_poll_frame_input(*c.w));
        call_every_setter(*c.w);
    }
    // Spells out the table's 3.7795276: 96 pixels per inch over 25.4 mm per inch.
    EXPECT_FLOAT_EQ(host_window_px_per_mm(never), 96.0f / 25.4f);
}

TEST_F(Facade, OpenBuildsTheConfigAndBecomesCurrent) {
    BackendConfig seen;
    bool configured = false;
    // Has its own factory because the fake's open must be set up before the facade calls it, which
    // happens right after the factory returns.
    HostWindow v([&](HostWindow& facade, int scale, int width, int height) {
        ++factory_calls;
        factory_facade = &facade;
        factory_args = {scale, width, height};
        auto made = std::make_unique<NiceMock<FakeBackend>>(&deleted);
        ON_CALL(*made, open(_)).WillByDefault([&](const BackendConfig& c) {
            // The copy keeps title and screen as pointers. Both are literals in this test, so they
            // can still be read after the open.
            seen = c;
            configured = true;
            // A default status means success, as the ASSERT_TRUE on the open below shows.
            return BackendStatus{};
        });
        fake = made.get();
        return made;
    });
    ASSERT_TRUE(host_window_open(v, 4, 480, 200, "Title", "backlit", true, true, true, true));
    EXPECT_EQ(factory_calls, 1);
    EXPECT_EQ(factory_facade, &v);
    // The extra parentheses keep the commas of the array type from splitting the macro's
    // arguments.
    EXPECT_EQ(factory_args, (std::array<int, 3>{4, 480, 200}));
    ASSERT_TRUE(configured);
    EXPECT_EQ(seen.scale, 4);
    EXPECT_EQ(seen.width, 480);
    EXPECT_EQ(seen.height, 200);
    EXPECT_STREQ(seen.title, "Title");
    EXPECT_STREQ(seen.screen, "backlit");
    // Not an argument of host_window_open; the facade fills it in.
    EXPECT_EQ(seen.window_mode, 0);
    EXPECT_TRUE(seen.linear_filter);
    EXPECT_TRUE(seen.sharp_scaling);
    EXPECT_TRUE(seen.game_flag);
    EXPECT_TRUE(seen.adaptive_view);
    EXPECT_TRUE(v.open);
    EXPECT_EQ(host_window_backend(v), fake);
    EXPECT_EQ(host_window_current(), &v);

    // Flags passed one at a time land in their own fields.
    HostWindow u([&](HostWindow&, int, int, int) {
        auto made = std::make_unique<NiceMock<FakeBackend>>();
        ON_CALL(*made, open(_)).WillByDefault([&](const BackendConfig& c) {
            seen = c;
            return BackendStatus{};
        });
        return made;
    });
    // Just the last argument is true and it must land in game_flag. With all four true, as above,
    // two swapped flags would go unnoticed.
    ASSERT_TRUE(host_window_open(u, 1, 240, 160, "t", nullptr, false, false, false, true));
    EXPECT_FALSE(seen.linear_filter);
    EXPECT_FALSE(seen.sharp_scaling);
    EXPECT_TRUE(seen.game_flag);
    EXPECT_FALSE(seen.adaptive_view);
}

TEST_F(Facade, FailedOpenPrintsTheStatusAndDeletesTheBackend) {
    struct Case {
        const char* message;
        const char* printed;
    } cases[] = {{nullptr, "host_window: backend open failed (no detail)\n"},
                 {"window init failed", "host_window: backend open failed (window init failed)\n"}};
    for (const Case& c : cases) {
        // The case before has set it, and a stale true would hide a backend that was not deleted.
        deleted = false;
        HostWindow w([&](HostWindow&, int, int, int) {
            auto made = std::make_unique<NiceMock<FakeBackend>>(&deleted);
            // A non-zero code marks the failure. The message may be null, in which case the
            // printed line says "no detail".
            EXPECT_CALL(*made, open(_)).WillOnce(Return(BackendStatus{1, c.message}));
            return made;
        });
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(host_window_open(w, 3, 240, 160, "t", nullptr, false, false, false, false));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
        // Checked while w is still alive, so it is the failed open that deletes the backend and
        // not the facade's destructor.
        EXPECT_TRUE(deleted) << c.printed;
        EXPECT_FALSE(w.open);
        EXPECT_EQ(host_window_backend(w), nullptr);
        EXPECT_EQ(host_window_current(), nullptr);
        // After the failure the facade answers like one that was never opened.
        EXPECT_EQ(host_window_volume(w), 100);
    }

    // A factory that makes nothing: false, silently.
    HostWindow none([](HostWindow&, int, int, int) { return std::unique_ptr<WindowBackend>{}; });
    ::testing::internal::CaptureStderr();
    // No backend means no status to report, so the open fails without printing.
    EXPECT_FALSE(host_window_open(none, 3, 240, 160, "t", nullptr, false, false, false, false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Facade, SecondOpenKeepsTheFirstBackend) {
    HostWindow w = make_facade();
    open(w);
    FakeBackend* first = fake;
    // The first open has already happened in the helper; from here on the backend must not be
    // opened again.
    EXPECT_CALL(*first, open(_)).Times(0);
    // Returns true because the facade is open, and the new size, title and flags are ignored: the
    // factory does not run a second time.
    EXPECT_TRUE(host_window_open(w, 5, 100, 100, "other", nullptr, true, true, true, true));
    EXPECT_EQ(factory_calls, 1);
    EXPECT_EQ(host_window_backend(w), first);
    EXPECT_FALSE(deleted);
}

TEST_F(Facade, CurrentPointerFollowsTheFacadeOpenedLast) {
    HostWindow a = make_facade();
    open(a);
    // Has to be set now, while fake still points to the backend of a; opening b replaces the
    // pointer.
    EXPECT_CALL(*fake, close()).Times(1);
    HostWindow b = make_facade();
    open(b);
    EXPECT_EQ(host_window_current(), &b);
    // Closing a facade that is not current leaves the current one alone.
    host_window_close(a);
    EXPECT_EQ(host_window_current(), &b);
    {
        HostWindow c = make_facade();
        open(c);
        EXPECT_EQ(host_window_current(), &c);
        EXPECT_CALL(*fake, close()).Times(1);
    } // destroyed: closed, deleted, no longer current
    // The pointer does not fall back to b, although b is still open: no list of earlier facades is
    // kept.
    EXPECT_EQ(host_window_current(), nullptr);
    host_window_close(b);
    EXPECT_EQ(host_window_current(), nullptr);
}

TEST_F(Facade, DestructionClosesAndDeletesTheBackend) {
    {
        HostWindow w = make_facade();
        open(w);
        // One close in total, made by the destructor before the backend is deleted. The count is
        // checked when the fake is destroyed.
        EXPECT_CALL(*fake, close()).Times(1);
    }
    // The flag belongs to the fixture and outlives both facade and fake, so it can be read after
    // the block.
    EXPECT_TRUE(deleted);
    EXPECT_EQ(host_window_current(), nullptr);
}

} // namespace
} // namespace halvane
