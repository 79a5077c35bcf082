// The resize-driven view on an open facade over a fake backend and a real
// picture chip: the size each rule picks, what an applied size changes, and
// what a failed or needless step leaves alone.
#include "runtime/run/view_geometry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gba/bus/bus.hpp"
#include "gba/ppu/ppu.hpp"
#include "remote/touch/touch_state.hpp"
#include "runtime/config/launch_config.hpp"
#include "runtime/run/game_callbacks.hpp"
#include "runtime/run/run_options.hpp"
#include "runtime/window/fake_backend.hpp"
#include "runtime/window/host_window.hpp"

namespace halvane {
namespace {

using ::testing::_;
using ::testing::AnyNumber;
using ::testing::DoAll;
using ::testing::HasSubstr;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// Counts the calls and keeps the last pair of margins. SetUp clears only the count, so the margins
// mean something only once a call has been counted.
int g_margin_calls = 0;
std::uint32_t g_margin_left = 0, g_margin_right = 0;
void margins_changed(std::uint32_t left, std::uint32_t right) {
    ++g_margin_calls;
    g_margin_left = left;
    g_margin_right = right;
}

int g_hook_calls = 0;
std::uint32_t g_hook_width = 0;
void frame_hook(const GameFrameContext* context) {
    ++g_hook_calls;
    g_hook_width = context->view_width;
}

// Each test changes the fixture's members and then calls update(). The view record v holds mostly
// pointers to those members, so a changed option, width or flag takes effect without rewiring.
class ResizeViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_window_reset_for_test();
        g_margin_calls = 0;
        g_hook_calls = 0;
        // Opening the window calls the factory given to w, which sets fake. Expectations can
        // therefore only be placed after this line. A fatal failure in SetUp keeps the test body
        // from running with a null fake.
        ASSERT_TRUE(host_window_open(w, 3, 240, 160, "t", nullptr, false, false, true, false));
        // Once this expectation exists, a call with true matches nothing and fails the test, even
        // on a nice mock. A test that wants true has to add its own.
        EXPECT_CALL(fake->video_mock, set_view_flag(false)).Times(AnyNumber());
        options.max_view_width = 448;
        options.max_resize_width = 448;
        // A maximum height of 160 lets the view grow sideways only. A case that should grow taller
        // raises it.
        options.max_resize_height = 160;
        request.options = &options;
        v.request = &request;
        v.window = &w;
        v.options = &options;
        v.fixed_width = &fixed_width;
        v.adaptive = &adaptive;
        v.config = &config;
        v.ppu = ppu.get();
        v.bus = bus.get();
        v.frame = &frame;
        v.touch_has_window = true;
    }
    void TearDown() override { host_window_reset_for_test(); }

    // May be called again in the same test: gmock tries the newest matching expectation first, so
    // the latest size wins.
    void window_is(int width, int height) {
        EXPECT_CALL(fake->video_mock, window_size(_, _))
            .WillRepeatedly(DoAll(SetArgPointee<0>(width), SetArgPointee<1>(height), Return(true)));
    }
    // The surface takes every size; the margins as the window got them.
    void surface_accepts() {
        EXPECT_CALL(fake->video_mock, set_surface_size(_, _)).WillRepeatedly(Return(true));
        EXPECT_CALL(fake->video_mock, set_view_margins(_, _, _, _))
            .WillRepeatedly([this](int l, int t, int r, int b) {
                // The call passes left, top, right, bottom, but the array keeps left and right
                // first, so indexes 0 and 1 are the horizontal pair.
                window_margins = {l, r, t, b};
            });
    }
    // update_view_geometry with its standard error line.
    bool update(std::string* err = nullptr) {
        ::testing::internal::CaptureStderr();
        // The capture runs even when the caller wants no text, which keeps the line out of the
        // test's own output.
        const bool changed = update_view_geometry(v);
        const std::string text = ::testing::internal::GetCapturedStderr();
        if (err != nullptr)
            *err = text;
        return changed;
    }
    void pick(std::int32_t mode) { view_mode_set(&request, mode); }

    // Set by the factory below, while the window owns the backend. Do not use it after the window
    // is closed.
    test::FakeBackend* fake = nullptr;
    HostWindow w{[this](HostWindow&, int, int, int) {
        auto made = std::make_unique<NiceMock<test::FakeBackend>>();
        fake = made.get();
        return made;
    }};
    std::unique_ptr<gba::GbaBus> bus = std::make_unique<gba::GbaBus>();
    std::unique_ptr<gba::GbaPpu> ppu = std::make_unique<gba::GbaPpu>();
    RunOptions options;
    LaunchConfig config;
    ViewModeState request;
    std::int32_t fixed_width = 0;
    bool adaptive = true;
    std::vector<std::uint8_t> frame;
    // -1 marks margins that were never passed to the window, as 0 is a real value.
    std::array<int, 4> window_margins{-1, -1, -1, -1};
    ResizeView v;
};

TEST_F(ResizeViewTest, PlainRuleFollowsTheWindowsAspect) {
    // The first width is 1280 x 160 / 720 = 284.4, rounded to 284, and the 44 extra columns split
    // into 22 and 22. For 2560x720 the result would be 569, so the limit of 448 applies. 721x480
    // is just wider than 3:2, yet 240.3 rounds back to 240 and nothing changes.
    struct Case {
        int ww, wh;
        std::uint16_t max_height;
        std::uint32_t w, h, left, right;
    } cases[] = {
        {1280, 720, 160, 284, 160, 22, 22},   // (1280 x 160 + 360) / 720
        {2560, 720, 160, 448, 160, 104, 104}, // capped at the resize maximum
        {1920, 1080, 160, 284, 160, 22, 22},
        {720, 720, 240, 240, 240, 0, 0}, // at most 3:2: taller instead
        {721, 480, 160, 240, 160, 0, 0}, // rounds to 240: the current view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ww << "x" << c.wh);
        // Returns the picture to 240x160, so every case starts from the native view and the
        // expected return value depends on that case alone.
        ppu->set_margins(0, 0, 0, 0);
        options.max_resize_height = c.max_height;
        window_is(c.ww, c.wh);
        surface_accepts();
        std::string err;
        const bool changed = update(&err);
        EXPECT_EQ(ppu->frame_width(), c.w);
        EXPECT_EQ(ppu->frame_height(), c.h);
        EXPECT_EQ(ppu->margin_left, c.left);
        EXPECT_EQ(ppu->margin_right, c.right);
        EXPECT_EQ(changed, c.w != 240 || c.h != 160);
        // Without a change these values are left over from an earlier case, so they are compared
        // only after one.
        if (changed) {
            // Three bytes per pixel: 284 x 160 x 3 = 136320 for the first case.
            EXPECT_EQ(frame.size(), std::size_t{c.w} * c.h * 3);
            EXPECT_EQ(config.view_width, static_cast<std::int32_t>(c.w));
            EXPECT_EQ(gba::g_ppu_view_margins.width, c.w);
            EXPECT_EQ(window_margins[0], static_cast<int>(c.left));
            EXPECT_EQ(window_margins[1], static_cast<int>(c.right));
        }
    }
}

TEST_F(ResizeViewTest, AppliedViewPrintsItsLine) {
    window_is(1280, 720);
    surface_accepts();
    std::string err;
    EXPECT_TRUE(update(&err));
    EXPECT_EQ(err, "[halvane:runtime] resize-driven view applied: drawable=1280x720 "
                   "logical=284x160 margins=22/22\n");
}

TEST_F(ResizeViewTest, SameGeometryTouchesNothing) {
    window_is(1280, 720);
    surface_accepts();
    ASSERT_TRUE(update());
    const int hooks = g_hook_calls;
    // These newer expectations override the accepting ones, so a second resize with the same
    // result would fail here.
    EXPECT_CALL(fake->video_mock, set_surface_size(_, _)).Times(0);
    EXPECT_CALL(fake->video_mock, set_view_margins(_, _, _, _)).Times(0);
    options.frame_hook = frame_hook;
    std::string err;
    EXPECT_FALSE(update(&err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(g_hook_calls, hooks);
}

TEST_F(ResizeViewTest, FailedSurfaceResizeChangesNothing) {
    window_is(1280, 720);
    // The surface must be resized before anything else. If the picture, the configuration or the
    // frame buffer changed first, a refusal would leave them at a size the window does not have.
    EXPECT_CALL(fake->video_mock, set_surface_size(284, 160)).WillRepeatedly(Return(false));
    EXPECT_CALL(fake->video_mock, set_view_margins(_, _, _, _)).Times(0);
    options.view_margins_changed = margins_changed;
    options.frame_hook = frame_hook;
    config.view_width = 240;
    frame.assign(240 * 160 * 3, 7);
    std::string err;
    EXPECT_FALSE(update(&err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(ppu->frame_width(), 240u);
    EXPECT_EQ(config.view_width, 240);
    EXPECT_EQ(frame.size(), std::size_t{240 * 160 * 3});
    EXPECT_EQ(g_margin_calls, 0);
    EXPECT_EQ(g_hook_calls, 0);
    // The next frame tries again.
    surface_accepts();
    // The failure must leave no mark that blocks this attempt, although the window size is still
    // the same.
    EXPECT_TRUE(update());
    EXPECT_EQ(ppu->frame_width(), 284u);
}

TEST_F(ResizeViewTest, MarginsChangedOnlyForTheFirstWidenedView) {
    options.view_margins_changed = margins_changed;
    options.frame_hook = frame_hook;
    surface_accepts();
    window_is(1280, 720);
    ASSERT_TRUE(update());
    window_is(2560, 720);
    ASSERT_TRUE(update());
    // The second update widens the margins to 104, but the game was already told of a widened
    // view. The recorded pair therefore stays at 22, while the frame hook receives the new width.
    EXPECT_EQ(g_margin_calls, 1);
    EXPECT_EQ(g_margin_left, 22u);
    EXPECT_EQ(g_margin_right, 22u);
    EXPECT_EQ(g_hook_calls, 2) << "the frame hook hears of every geometry";
    EXPECT_EQ(g_hook_width, 448u);
}

TEST_F(ResizeViewTest, FixedAndNativeRequests) {
    // Mode 2 is a fixed width, mode 0 the native view. A request of 0 stands for 285, whose 45
    // extra columns split into 22 and 23, the odd one going right. Requests are held between 240
    // and the game's maximum, so 100 gives 240 and 600 gives 448. In mode 0 the request of 300 is
    // ignored.
    struct Case {
        std::int32_t mode, request;
        std::uint16_t extended;
        std::uint32_t w, left, right;
    } cases[] = {
        {2, 0, 448, 285, 22, 23}, {2, 0, 240, 240, 0, 0},       {2, 241, 448, 241, 0, 1},
        {2, 100, 448, 240, 0, 0}, {2, 600, 448, 448, 104, 104}, {0, 300, 448, 240, 0, 0},
    };
    adaptive = false;
    surface_accepts();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.mode << " request " << c.request << " max " << c.extended);
        // Starts at 240 + 30 + 30 = 300 columns, a width that no case ends with, so each update
        // has something to apply and returns true.
        ppu->set_margins(30, 30, 0, 0);
        options.max_view_width = c.extended;
        fixed_width = c.request;
        pick(c.mode);
        // Every pass adds an expectation of exactly one call. The newest is matched first, so
        // those of earlier passes stay fulfilled.
        EXPECT_CALL(fake->video_mock, set_adaptive_view(false));
        EXPECT_TRUE(update());
        EXPECT_EQ(request.changed, 0);
        EXPECT_FALSE(adaptive);
        EXPECT_EQ(ppu->frame_width(), c.w);
        EXPECT_EQ(ppu->margin_left, c.left);
        EXPECT_EQ(ppu->margin_right, c.right);
        EXPECT_EQ(ppu->frame_height(), 160u);
    }
}

TEST_F(ResizeViewTest, RequestForTheCurrentWidthAppliesNothing) {
    adaptive = false;
    fixed_width = 240;
    pick(2);
    // The window is still told that it no longer drives the view, although the size stays the
    // same.
    EXPECT_CALL(fake->video_mock, set_adaptive_view(false));
    EXPECT_CALL(fake->video_mock, set_surface_size(_, _)).Times(0);
    EXPECT_FALSE(update());
    EXPECT_EQ(request.changed, 0) << "the request is taken";
}

TEST_F(ResizeViewTest, AdaptiveRequestHandsOverToTheWindow) {
    adaptive = false;
    pick(1);
    window_is(1280, 720);
    surface_accepts();
    // The one call both takes the request and sizes the view by the window. Waiting for the next
    // update would show the old width for a frame.
    EXPECT_CALL(fake->video_mock, set_adaptive_view(true));
    EXPECT_TRUE(update());
    EXPECT_TRUE(adaptive);
    EXPECT_EQ(ppu->frame_width(), 284u);
}

TEST_F(ResizeViewTest, PendingRequestWaitsWhileClosed) {
    host_window_close(w);
    fixed_width = 300;
    pick(2);
    EXPECT_FALSE(update());
    // The request stays pending, so it is not lost if no window is open when it is made.
    EXPECT_EQ(request.changed, 1);
    EXPECT_EQ(ppu->frame_width(), 240u);
    adaptive = true;
    EXPECT_FALSE(update()) << "no window to follow";
}

TEST_F(ResizeViewTest, GameThatGovernsTheViewKeepsItNative) {
    options.view_flags = [](ViewFlags* out) {
        out->game_governs_view = 1;
        out->window_view_flag = 1;
    };
    // Starts from a widened view of 284 columns, so going back to native is a real change and
    // update() returns true.
    ppu->set_margins(22, 22, 0, 0);
    window_is(1280, 720);
    surface_accepts();
    // Needed because the expectation in SetUp allows only false. The flag comes from the game's
    // answer above.
    EXPECT_CALL(fake->video_mock, set_view_flag(true));
    EXPECT_TRUE(update());
    EXPECT_EQ(ppu->frame_width(), 240u);
}

TEST_F(ResizeViewTest, DensityRuleKeepsPixelsAboveTheirMinimumSize) {
    v.density = true;
    options.min_pixel_mm = 0.3f;
    window_is(1280, 720);
    EXPECT_CALL(fake->video_mock, px_per_mm()).WillRepeatedly(Return(3.7795276f));
    surface_accepts();
    // s = max(0.3 x 3.78, 1280 / 448) = 2.857 < 720 / 160: k = min(1280 / 240, 4.5).
    EXPECT_TRUE(update());
    // Dividing the window by k = 4.5 gives 1280 / 4.5 = 284.4 columns and 720 / 4.5 = 160 lines.
    EXPECT_EQ(ppu->frame_width(), 284u);
    EXPECT_EQ(ppu->frame_height(), 160u);
}

// All bits set means no key pressed. The test needs a handler to be present, not a key from it.
std::uint16_t no_touch_keys(const TouchFrameInput*) {
    return 0xFFFF;
}

TEST_F(ResizeViewTest, TouchLayoutWithoutAWindow) {
    TouchState::instance().reset();
    options.touch_handler = no_touch_keys;
    v.touch_has_window = false;
    window_is(1280, 720);
    surface_accepts();
    ASSERT_TRUE(update());
    const TouchLayout l = TouchState::instance().layout();
    // The layout is built from the view at 4 pixels each, 1136x640, and not from the 1280x720 the
    // backend reports.
    EXPECT_EQ(l.drawable_w, 4 * 284);
    EXPECT_EQ(l.drawable_h, 4 * 160);
    EXPECT_EQ(l.layout_w, 4 * 284);
    EXPECT_EQ(l.scale, 4);
    EXPECT_EQ(l.view_w, 284);
    EXPECT_EQ(l.view_h, 160);
    EXPECT_EQ(l.margins[0], 22u);
    EXPECT_EQ(l.margins[1], 22u);
    EXPECT_FLOAT_EQ(l.px_per_mm, 16.0f);
    TouchState::instance().reset();
}

} // namespace
} // namespace halvane
