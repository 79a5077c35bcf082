// Video presentation on the recording table: which frames are shown, the copy
// of the last one, surface size changes, the window operations, the FPS
// read-out in the title and the paced present.
#include "host/backend/video_fixture.hpp"
#include "platform/clock.hpp"

#include <string>
#include <vector>

namespace halvane {
namespace {

using test::pattern_frame;

class Video_ : public test::VideoFixture {};

// Only a frame of exactly the surface size is shown. A refused one leaves the texture, the window
// and the stored last frame untouched.
TEST_F(Video_, AFrameOfAnotherSizeIsNotShown) {
    BackendConfig config;
    open_at(570, 320, 285, 160, config);
    const std::vector<std::uint8_t> wide = pattern_frame(285, 160, 1);
    video().present_frame(wide.data(), 285, 160, true);
    ASSERT_EQ(api.count("UpdateTexture"), 1u);
    EXPECT_EQ(api.last("UpdateTexture").bytes, wide);

    api.clear_log();
    // Exactly its own size, so reading it as 285 wide would leave the buffer.
    const std::vector<std::uint8_t> narrow = pattern_frame(240, 160, 2);
    video().present_frame(narrow.data(), 240, 160, true);
    // The size is right here, so it is the null pointer alone that makes this frame refused.
    video().present_frame(nullptr, 285, 160, true);
    // Not even BeginDrawing may run: a frame that is refused must not clear or swap the window.
    EXPECT_TRUE(api.calls().empty());
    std::vector<std::uint8_t> copy;
    int w = 0, h = 0;
    ASSERT_TRUE(video().copy_last_frame(copy, &w, &h));
    EXPECT_EQ(copy, wide) << "the last shown frame stays";
    EXPECT_EQ(w, 285);
    EXPECT_EQ(h, 160);
}

// Without an open window no call may reach raylib, and there is no last frame to copy. The size
// pointers of copy_last_frame may be null.
TEST_F(Video_, NothingIsShownWhileClosed) {
    const std::vector<std::uint8_t> f = pattern_frame(240, 160);
    video().present_frame(f.data(), 240, 160, true);
    EXPECT_TRUE(api.calls().empty());
    std::vector<std::uint8_t> copy;
    EXPECT_FALSE(video().copy_last_frame(copy, nullptr, nullptr));
}

// The stored frame is the one after colour conversion, the same bytes that go to the texture. The
// expected picture is built here with the same table functions the "classic" screen stands for.
TEST_F(Video_, LastFrameCopyHoldsTheConvertedPicture) {
    BackendConfig config;
    config.screen = "classic";
    open_at(480, 320, 240, 160, config);
    std::vector<std::uint8_t> copy;
    EXPECT_FALSE(video().copy_last_frame(copy, nullptr, nullptr)) << "no frame yet";

    const std::vector<std::uint8_t> f = pattern_frame(240, 160, 3);
    video().present_frame(f.data(), 240, 160, true);
    LcdConfig classic;
    classic.profile = kLcdClassic;
    const LcdTable table = build_lcd_table(classic);
    std::vector<std::uint8_t> converted(f.size());
    apply_lcd_table(table, f.data(), converted.data(), 240, 160);
    // Guards the test itself: if the table left this pattern unchanged, the comparisons below
    // would pass without any conversion.
    ASSERT_NE(converted, f);
    int w = 0, h = 0;
    ASSERT_TRUE(video().copy_last_frame(copy, &w, &h));
    EXPECT_EQ(copy, converted);
    EXPECT_EQ(api.last("UpdateTexture").bytes, converted);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 160);

    ASSERT_TRUE(video().set_surface_size(285, 160));
    // A new surface size forgets the last frame, so a caller never gets old pixels together with
    // the new width and height.
    EXPECT_FALSE(video().copy_last_frame(copy, &w, &h));
    // The conversion buffer follows the surface at three bytes a pixel: 285 * 160 * 3 = 136800.
    EXPECT_EQ(state().lcd_buffer.size(), 285u * 160 * 3);
    const std::vector<std::uint8_t> wide = pattern_frame(285, 160, 4);
    video().present_frame(wide.data(), 285, 160, true);
    ASSERT_TRUE(video().copy_last_frame(copy, &w, &h));
    EXPECT_EQ(copy.size(), wide.size());
    EXPECT_EQ(w, 285);

    // The same byte count at another shape is still another picture.
    ASSERT_TRUE(video().set_surface_size(160, 285));
    EXPECT_FALSE(video().copy_last_frame(copy, &w, &h));
}

// A filter belongs to one texture, so it has to be set again on every new one. Sizes below 1 are
// refused, and the current size succeeds without touching a working texture.
TEST_F(Video_, SetSurfaceSizeMakesANewTexture) {
    BackendConfig config;
    config.linear_filter = true;
    open_at(480, 320, 240, 160, config);
    EXPECT_FALSE(video().set_surface_size(0, 160));
    EXPECT_FALSE(video().set_surface_size(240, -1));
    EXPECT_TRUE(video().set_surface_size(240, 160));
    EXPECT_TRUE(api.calls().empty()) << "same size: no change";

    ASSERT_TRUE(video().set_surface_size(285, 160));
    // The old texture is released before the new one is loaded, and the filter comes last because
    // it needs the new texture.
    EXPECT_EQ(api.names(), (std::vector<std::string>{"IsWindowReady", "UnloadTexture",
                                                     "LoadTextureFromImage", "SetTextureFilter"}));
    // The new texture starts out all zero, which is black, so nothing of the old picture shows
    // before the first frame.
    EXPECT_EQ(api.last("LoadTextureFromImage").bytes, std::vector<std::uint8_t>(285 * 160 * 3));
    EXPECT_EQ(api.last("SetTextureFilter").number(1), 1);
    int w = 0, h = 0;
    video().surface_size(&w, &h);
    EXPECT_EQ(w, 285);
    EXPECT_EQ(h, 160);
    EXPECT_TRUE(state().lcd_buffer.empty()) << "raw colour converts nothing";
}

TEST_F(Video_, FailedTextureShowsNothingUntilALaterSuccess) {
    open_at(480, 320);
    // A zeroed texture has id 0, raylib's sign of a failed load. The answer is queued for one
    // call, so the later attempt succeeds.
    api.queue_answer("LoadTextureFromImage", Texture2D{});
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(video().set_surface_size(285, 160));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "raylib_backend: set_surface_size texture 285x160 failed\n");
    EXPECT_FALSE(state().texture_valid);
    int w = 0;
    video().surface_size(&w, nullptr);
    EXPECT_EQ(w, 285) << "the new size stays stored";

    api.clear_log();
    const std::vector<std::uint8_t> f = pattern_frame(285, 160);
    video().present_frame(f.data(), 285, 160, true);
    // The frame fits the stored size, yet there is no texture to update, so nothing is drawn.
    EXPECT_TRUE(api.calls().empty());

    // The same size again tries the texture again.
    ASSERT_TRUE(video().set_surface_size(285, 160));
    EXPECT_TRUE(state().texture_valid);
    EXPECT_EQ(api.count("UnloadTexture"), 0u) << "nothing to unload";
    video().present_frame(f.data(), 285, 160, true);
    EXPECT_EQ(api.count("UpdateTexture"), 1u);
    EXPECT_EQ(api.count("EndDrawing"), 1u);
}

// The scale stays within 1 to 8 and the window is resized only if it really changes. From 3, a
// step of -5 gives -2, held at 1, and a 240x160 window; a step of +1 gives 4 and 960x640. Either
// fullscreen mode blocks the step. The last row checks a huge negative step, which still ends at
// 1.
TEST_F(Video_, StepWindowScale) {
    struct Case {
        int scale;
        int fullscreen;
        int delta;
        int after;
        bool resized;
    };
    const Case cases[] = {
        {8, 0, 1, 8, false}, {3, 2, 1, 3, false}, {3, 1, -1, 3, false},
        {3, 0, -5, 1, true}, {3, 0, 1, 4, true},  {1, 0, -2147483647, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " by " + std::to_string(c.delta));
        open_at(720, 480);
        // Scale and mode are written straight into the state, so each row starts from its own
        // values without going through the operations under test.
        state().window_scale = c.scale;
        state().fullscreen_mode = c.fullscreen;
        video().step_window_scale(c.delta);
        EXPECT_EQ(video().window_scale(), c.after);
        // At a limit or in fullscreen the scale stays the same, and then the window must not be
        // resized either.
        EXPECT_EQ(api.count("SetWindowSize"), c.resized ? 1u : 0u);
        if (c.resized) {
            EXPECT_EQ(api.last("SetWindowSize").text(), "SetWindowSize(" +
                                                            std::to_string(240 * c.after) + ", " +
                                                            std::to_string(160 * c.after) + ")");
        }
        backend.close();
    }
}

// Modes are held to 0 to 2, so 7 becomes 2 and -3 becomes 0. Modes 1 and 2 both set raylib's
// fullscreen flag, whose value is 2, and mode 0 clears it.
TEST_F(Video_, FullscreenModeIsClampedAndApplied) {
    struct Case {
        int mode, stored;
        const char* call;
    };
    open_at(720, 480);
    for (const Case& c : {Case{7, 2, "SetWindowState(2)"}, Case{-3, 0, "ClearWindowState(2)"},
                          Case{1, 1, "SetWindowState(2)"}}) {
        SCOPED_TRACE(c.mode);
        api.clear_log();
        video().set_fullscreen_mode(c.mode);
        EXPECT_EQ(video().fullscreen_mode(), c.stored);
        EXPECT_EQ(api.calls().back().text(), c.call);
    }
    backend.close();
    api.clear_log();
    // A closed backend has no window to change, so the mode is just remembered.
    video().set_fullscreen_mode(2);
    EXPECT_EQ(video().fullscreen_mode(), 2);
    EXPECT_TRUE(api.calls().empty()) << "closed: stored only";

    BackendConfig config;
    config.window_mode = 1;
    // The mode from the config replaces the 2 stored while closed and is applied during open.
    ASSERT_EQ(backend.open(config).code, 0);
    EXPECT_EQ(video().fullscreen_mode(), 1);
    EXPECT_EQ(api.last("SetWindowState").number(0), 2);
}

// Sharp scaling and the linear filter exclude each other: turning the filter on also ends sharp
// scaling and frees its target.
TEST_F(Video_, LinearFilterTurnsSharpScalingOff) {
    BackendConfig config;
    config.sharp_scaling = true;
    open_at(1000, 700, 240, 160, config);
    fx([](FxSettings& s) { s.dither = 0.0f; });
    present();
    // 1000x700 gives a scale of about 4.16, so this frame really makes a sharp target. At an exact
    // scale there would be none to free.
    ASSERT_TRUE(state().sharp_target.valid);
    api.clear_log();
    video().set_linear_filter(true);
    EXPECT_TRUE(video().linear_filter());
    EXPECT_FALSE(state().sharp_scaling);
    EXPECT_FALSE(state().sharp_target.valid);
    EXPECT_EQ(api.count("UnloadRenderTexture"), 1u);
    EXPECT_EQ(api.last("SetTextureFilter").number(1), 1);
    video().set_linear_filter(false);
    EXPECT_FALSE(video().linear_filter());
    EXPECT_EQ(api.last("SetTextureFilter").number(1), 0);
}

TEST_F(Video_, SmallOperations) {
    int w = -1, h = -1;
    EXPECT_FALSE(video().window_size(&w, &h)) << "closed";
    open_at(720, 480);
    EXPECT_TRUE(video().window_size(&w, &h));
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 480);
    // Both pointers are required here, unlike surface_size, which accepts a null height.
    EXPECT_FALSE(video().window_size(&w, nullptr));
    api.set_answer("GetScreenHeight", 0);
    // A window with a zero side counts as having no size, so callers need not guard a division by
    // it.
    EXPECT_FALSE(video().window_size(&w, &h));
    api.clear_answers("GetScreenHeight");

    video().set_title("Game");
    EXPECT_EQ(api.last("SetWindowTitle").text(), R"(SetWindowTitle("Game"))");
    video().set_title(nullptr);
    // Passing null leaves "Game" as the last title set.
    EXPECT_EQ(api.last("SetWindowTitle").text(), R"(SetWindowTitle("Game"))");

    video().set_view_margins(1, 2, 3, 4);
    EXPECT_EQ(state().view_margins[0], 1);
    EXPECT_EQ(state().view_margins[1], 2);
    EXPECT_EQ(state().view_margins[2], 3);
    EXPECT_EQ(state().view_margins[3], 4);
    video().set_show_fps(true);
    EXPECT_TRUE(video().show_fps());
    video().set_adaptive_view(true);
    video().set_view_flag(true);
    EXPECT_TRUE(state().adaptive_view);
    EXPECT_TRUE(state().view_flag);
    EXPECT_FLOAT_EQ(video().px_per_mm(), 3.7795276f);
    // The rate is derived from the frame period in whole nanoseconds, 16666666, which is about 60
    // Hz.
    EXPECT_FLOAT_EQ(video().display_refresh_hz(), 1e9f / 16666666.0f);
}

TEST_F(Video_, StashedMenuWithoutAnEngineIsDroppedAndReportedOnce) {
    open_at(480, 320);
    fx([](FxSettings& s) { s.dither = 0.0f; });
    state().menu_engine.reset();
    // An int stands in for the model, so the pointer must never be followed. That holds because
    // the missing engine makes the backend drop it without drawing.
    int model_stand_in = 0;
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        state().stashed_menu = reinterpret_cast<MenuModel*>(&model_stand_in);
        // The pointer is cleared on both frames, while the message comes only on the first, so a
        // lasting fault does not flood stderr.
        present();
        EXPECT_EQ(state().stashed_menu, nullptr);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "raylib_backend: menu stashed but no engine — MenuImpl wiring bug, draw skipped\n");
}

// Takes each character's length from its lead byte and checks that the right number of
// continuation bytes follow. "€" is E2 82 AC: E2 announces three bytes, so a string cut after 82
// runs past the end and fails. This is enough to catch a cut in the middle of a character.
bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        if (i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

class FpsTitle : public test::VideoFixture {
protected:
    // Presents `frames` frames at 60 a second; answers the titles set and the
    // frame each came at.
    std::vector<std::pair<int, std::string>> run(int frames) {
        std::vector<std::pair<int, std::string>> titles;
        // Every run starts at 100 seconds again, so a second run in the same test sets the clock
        // back.
        const double start = 100.0;
        for (int i = 0; i < frames; ++i) {
            // Computed from the frame number instead of adding 1/60 each time, so rounding errors
            // do not pile up and shift a read-out to the next frame.
            clock.set(start + i / 60.0);
            // Cleared for each frame, so a title found after present() belongs to frame i.
            api.clear_log();
            present();
            for (const test::FakeCall& c : api.calls_named("SetWindowTitle"))
                titles.emplace_back(i, c.args[0].substr(1, c.args[0].size() - 2));
        }
        return titles;
    }
};

// The first frame only starts the measurement. After that each half second holds 30 frames, and 30
// / 0.5 = 60.0. With 121 frames, numbered 0 to 120, the titles come at 30, 60, 90 and 120.
TEST_F(FpsTitle, ReadsSixtyTwiceASecond) {
    BackendConfig config;
    config.title = "Game";
    open_at(480, 320, 240, 160, config);
    video().set_show_fps(true);
    const auto titles = run(121);
    ASSERT_EQ(titles.size(), 4u);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(titles[i].first, int(30 * (i + 1)));
        EXPECT_EQ(titles[i].second, "Game — 60.0 fps");
    }

    // Off: the last read-out stays until a new title.
    video().set_show_fps(false);
    EXPECT_TRUE(run(60).empty());
}

// The pair is five bytes long, so the title reaches 300 bytes and is longer than the limit by
// itself. What remains is a prefix of the title without any read-out.
TEST_F(FpsTitle, ALongTitleIsCutAtACharacterBoundary) {
    std::string title;
    while (title.size() < 300)
        title += "é€"; // two and three bytes
    BackendConfig config;
    config.title = title.c_str();
    open_at(480, 320, 240, 160, config);
    video().set_show_fps(true);
    // Frames 0 to 30 are just enough for the first read-out.
    const auto titles = run(31);
    ASSERT_EQ(titles.size(), 1u);
    const std::string& got = titles[0].second;
    // A cut at 191 bytes would fall inside an "é", since 38 pairs fill 190. The lower bound allows
    // for giving up part of a character but no more.
    EXPECT_LE(got.size(), 191u);
    EXPECT_GE(got.size(), 188u);
    EXPECT_TRUE(valid_utf8(got)) << got;
    EXPECT_EQ(got, title.substr(0, got.size()));
}

// The paced present reads the platform's default clock, not the fixture's, so these cases install
// a manual one whose time moves only by sleeping or by hand.
class PacedPresent : public test::VideoFixture {
protected:
    void SetUp() override {
        VideoFixture::SetUp();
        platform::set_default_clock(&steady);
    }
    void TearDown() override {
        // The base class tears down while the manual clock is still installed. The default is then
        // reset, because steady dies with this fixture and the global pointer would outlive it.
        VideoFixture::TearDown();
        platform::set_default_clock(nullptr);
    }
    void open_paced() {
        open_at(480, 320);
        fx([](FxSettings& s) {
            s.frame_interp = true;
            s.dither = 0.0f;
        });
        api.clear_log();
    }
    // The deadline is an absolute time on the steady clock in nanoseconds, not a delay.
    void present_at(std::uint64_t deadline) {
        video().present_frame_at(frame.data(), 240, 160, deadline);
    }

    // One frame at 60 Hz in whole nanoseconds, rounded down from 16666666.67.
    static constexpr std::uint64_t kPeriod = 16666666;
    // Starts well above zero, so a deadline slightly in the past does not wrap around as an
    // unsigned number.
    platform::ManualClock steady{1000000000};
    std::vector<std::uint8_t> frame = pattern_frame(240, 160);
};

// With vsync a frame is shown only if its deadline is at least one full period away, and then
// without sleeping. A nearer deadline sleeps until that moment and shows nothing. A deadline of
// now or earlier returns at once.
TEST_F(PacedPresent, VsyncRule) {
    open_paced();
    struct Case {
        const char* name;
        std::int64_t deadline_from_now;
        bool presented;
        std::uint64_t slept_to; // 0: no sleep
    };
    const Case cases[] = {
        {"a period ahead", std::int64_t(kPeriod), true, 0},
        {"further ahead", 3 * std::int64_t(kPeriod), true, 0},
        {"inside the period", 5000000, false, 5000000},
        {"already past", -5, false, 0},
        {"now", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew in each row, since a sleep in an earlier row has moved the clock.
        const std::uint64_t now = steady.now_ns();
        const std::uint64_t sleeps = steady.sleeps();
        api.clear_log();
        // The sum is taken in signed numbers so that the offset of -5 works, then converted back.
        present_at(std::uint64_t(std::int64_t(now) + c.deadline_from_now));
        EXPECT_EQ(api.count("UpdateTexture"), c.presented ? 1u : 0u);
        EXPECT_EQ(steady.sleeps() - sleeps, c.slept_to ? 1u : 0u);
        EXPECT_EQ(steady.now_ns(), now + c.slept_to);
        if (c.presented) {
            EXPECT_EQ(state().next_tick_ns, steady.now_ns());
        }
    }
}

// The deadline is ten periods ahead, plenty under the vsync rule, so it is the setting alone that
// stops the frame.
TEST_F(PacedPresent, NothingWithoutFrameInterpolation) {
    open_at(480, 320);
    present_at(steady.now_ns() + 10 * kPeriod);
    EXPECT_EQ(api.count("UpdateTexture"), 0u);
    EXPECT_EQ(state().interp_presents, 0u);
}

TEST_F(PacedPresent, EverySixHundredthCallRereadsTheRate) {
    open_paced();
    // Answered only after opening, so the period still comes from the old rate until the backend
    // asks again.
    api.set_answer("GetMonitorRefreshRate", 144);
    ::testing::internal::CaptureStderr();
    for (int i = 1; i < 600; ++i)
        present_at(steady.now_ns() + kPeriod);
    // After 599 calls the old period still holds and the monitor has not been asked.
    EXPECT_EQ(state().frame_period_ns, kPeriod);
    EXPECT_EQ(api.count("GetMonitorRefreshRate"), 0u);
    present_at(steady.now_ns() + kPeriod);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // 1000000000 / 144 is 6944444.4, cut to whole nanoseconds.
    EXPECT_EQ(state().frame_period_ns, 6944444u);
    EXPECT_EQ(api.count("GetMonitorRefreshRate"), 1u);
    EXPECT_NE(err.find("raylib_backend: interp display=0@144Hz period=6944444ns\n"),
              std::string::npos)
        << err;
    // Re-read before the wait: the new, shorter period lets this frame go.
    EXPECT_EQ(api.count("UpdateTexture"), 600u);
}

// Here the backend keeps its own tick instead of relying on vsync. next_tick_ns is the earliest
// time for the next regular frame and moves on by whole periods, so small delays do not add up.
TEST_F(PacedPresent, WithoutVsyncTheTickAdvancesByWholePeriods) {
    open_paced();
    state().vsync_paced = false;
    const std::uint64_t start = steady.now_ns();
    present_at(start + kPeriod / 2);
    // First call: the tick starts now, nothing to wait for; then one period on.
    EXPECT_EQ(api.count("UpdateTexture"), 1u);
    EXPECT_EQ(state().next_tick_ns, start + kPeriod);
    // Early: sleeps to the deadline when it comes before the tick, else to the tick.
    present_at(start + kPeriod / 4);
    EXPECT_EQ(steady.now_ns(), start + kPeriod / 4);
    // The early frame is shown at its own deadline and does not use up the tick, which stays one
    // period after the start.
    EXPECT_EQ(state().next_tick_ns, start + kPeriod);
    present_at(start + 3 * kPeriod);
    // The deadline is three periods out, but the wait ends at the tick, and the tick then moves
    // from one period to two.
    EXPECT_EQ(steady.now_ns(), start + kPeriod);
    EXPECT_EQ(state().next_tick_ns, start + 2 * kPeriod);
    // Two periods behind the tick: it starts again from now, without a wait.
    steady.advance_ns(5 * kPeriod);
    // The clock is now six periods after the start with the tick at two. Catching up in single
    // periods would send out a burst of frames, so the tick is set anew from this moment.
    const std::uint64_t late = steady.now_ns();
    present_at(late);
    EXPECT_EQ(steady.now_ns(), late);
    EXPECT_EQ(state().next_tick_ns, late + kPeriod);
    // All four calls drew a frame, the last one with a deadline of exactly now, which the vsync
    // rule would have refused.
    EXPECT_EQ(api.count("UpdateTexture"), 4u);
}

} // namespace
} // namespace halvane
