/*
 * Puts game frames on the screen and keeps the window's size, title, filter and fullscreen state.
 * A frame passes through optional colour conversion into the streaming texture and a saved copy,
 * then the layout is computed and picture, overlays and menu are drawn over one another.
 * present_frame_at wraps that path with timing for interpolated frames and may sleep or skip the
 * draw. Everything works on the shared State; the frame mutex guards the saved copy together with
 * the game size it belongs to. Most window calls are skipped until the backend is open and the
 * window ready.
 */
#include "host/backend/video_passes.hpp"
#include "host/overlay/raylib_overlay.hpp"
#include "host/touch/touch_controls.hpp"
#include "platform/clock.hpp"
#include "remote/touch/touch_clock.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <numeric>

namespace halvane {
namespace {

using State = RaylibBackend::State;

constexpr unsigned kWindowColour = 0x00070B14;
constexpr unsigned kFullscreenFlag = 0x2;
constexpr int kFilterPoint = 0;
constexpr int kFilterBilinear = 1;
constexpr int kPixelFormatR8G8B8 = 4;
constexpr std::size_t kTitleBytes = 192; // with the terminating NUL
// At 60 calls a second this is about every ten seconds.
constexpr std::uint32_t kRateRereadCalls = 600;
constexpr int kMaxTickSteps = 4096;

// Widening before the multiplication keeps large sizes from overflowing int.
std::size_t frame_bytes(int w, int h) {
    return std::size_t(w) * std::size_t(h) * 3;
}

// An identity table would copy each pixel unchanged, so it counts as no conversion.
bool converts_colour(const State& s) {
    return s.lcd_table && !s.lcd_table->identity;
}

// The largest whole multiple of the game's aspect unit that fits the window.
void store_layout(State& s) {
    const int sw = s.api->GetScreenWidth();
    const int sh = s.api->GetScreenHeight();
    int view[4] = {};
    int integer_scale = 0;
    const int gw = s.game_width, gh = s.game_height;
    // With a minimised or unknown size the view stays all zero, and the divisions below are
    // avoided.
    if (sw > 0 && sh > 0 && gw > 0 && gh > 0) {
        // Reducing the aspect lets the view grow in finer steps than whole game sizes. For 240x160
        // the divisor is 80 and the unit 3x2. An 800x600 window gives k = min(266, 300) = 266, so
        // the view is 798x532 at (1, 34).
        const int g = std::gcd(gw, gh);
        const int aw = gw / g, ah = gh / g;
        const int k = std::min(sw / aw, sh / ah);
        if (k >= 1) {
            view[2] = aw * k;
            view[3] = ah * k;
            view[0] = (sw - view[2]) / 2;
            view[1] = (sh - view[3]) / 2;
            // Nonzero only when the view is a whole multiple of the game size: k = 240 with g = 80
            // gives 3, while k = 266 gives 0.
            integer_scale = k % g == 0 ? k / g : 0;
        }
    }
    std::copy(view, view + 4, s.view_rect);
    s.integer_scale = integer_scale;
    s.screen_width = sw;
    s.screen_height = sh;
}

RaylibOverlay make_overlay(State& s, int screen_w, int screen_h, float px_per_mm) {
    const HostViewRect view{s.view_rect[0], s.view_rect[1], s.view_rect[2], s.view_rect[3],
                            s.integer_scale};
    const HostInsets insets{s.safe_insets[0], s.safe_insets[1], s.safe_insets[2], s.safe_insets[3]};
    return RaylibOverlay(*s.api, screen_w, screen_h, s.game_width, s.game_height, view, px_per_mm,
                         insets, touch_clock_ms());
}

// The game's overlay callback over the picture, then the on-screen pad.
void draw_overlays(State& s) {
    // Skips building an overlay when neither the game's callback nor a touch feature could need
    // it.
    if (!s.touch_controls && !s.touch_game_claims && !s.touch_emulation && !s.draw_callback)
        return;
    // touch_scale enlarges the millimetre measure here, so the callback and the pad scale
    // together; the menu's overlay uses the plain value.
    RaylibOverlay overlay =
        make_overlay(s, s.screen_width, s.screen_height, s.px_per_mm * s.touch_scale);
    if (s.draw_callback)
        s.draw_callback(overlay);
    draw_touch_controls(s, overlay);
}

void draw_stashed_menu(State& s) {
    const MenuModel* menu = s.stashed_menu;
    // Taken once: the menu has to be stashed again for each frame it should appear in. The pointer
    // is borrowed, so the model must live until this present.
    s.stashed_menu = nullptr;
    if (!menu)
        return;
    if (!s.menu_engine) {
        // A static flag limits the message to one per process instead of one per frame.
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true))
            std::fputs(
                "raylib_backend: menu stashed but no engine — MenuImpl wiring bug, draw skipped\n",
                stderr);
        return;
    }
    RaylibOverlay overlay =
        make_overlay(s, s.api->GetScreenWidth(), s.api->GetScreenHeight(), s.px_per_mm);
    s.menu_engine->draw(overlay, *menu);
}

// Ends `text` (of `length` bytes) before a UTF-8 sequence the length cut short.
void cut_to_whole_character(char* text, std::size_t length) {
    // Steps back over continuation bytes (10xxxxxx) to reach the last lead byte. If the text ends
    // in E2 80, lead lands on E2, which needs three bytes; only two are there, so the text is cut
    // before E2.
    std::size_t lead = length;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return;
    --lead;
    const unsigned char c = static_cast<unsigned char>(text[lead]);
    const std::size_t need = c < 0x80             ? 1
                             : (c & 0xE0) == 0xC0 ? 2
                             : (c & 0xF0) == 0xE0 ? 3
                             : (c & 0xF8) == 0xF0 ? 4
                                                  : 1;
    // A final character that is complete stays.
    if (lead + need > length)
        text[lead] = '\0';
}

void update_fps_title(State& s) {
    if (!s.show_fps)
        return;
    s.fps_frames += 1;
    const double t = s.clock->now();
    if (s.fps_start == 0.0) {
        // The frame that starts the window is its time zero, not one of its frames.
        s.fps_start = t;
        s.fps_frames = 0;
        return;
    }
    const double elapsed = t - s.fps_start;
    // The title changes at most about twice a second; 31 frames over 0.5 s show as 62.0 fps.
    if (elapsed < 0.5)
        return;
    char text[kTitleBytes];
    const int n = std::snprintf(text, sizeof text, "%s — %.1f fps", s.title.c_str(),
                                double(s.fps_frames) / elapsed);
    // snprintf returns the length it wanted, so 192 or more means that 191 bytes were kept and the
    // cut may fall inside a character of the title.
    if (n >= int(sizeof text))
        cut_to_whole_character(text, sizeof text - 1);
    s.api->SetWindowTitle(text);
    s.fps_frames = 0;
    s.fps_start = t;
}

void reread_display_rate(State& s) {
    RaylibApi& api = *s.api;
    const int monitor = api.GetCurrentMonitor();
    const int hz = api.GetMonitorRefreshRate(monitor);
    // A bad reading keeps the period already in use.
    if (hz < 1 || hz > 1000)
        return;
    s.refresh_known = true;
    const std::uint64_t period = 1000000000ull / unsigned(hz);
    if (period == s.frame_period_ns)
        return;
    s.frame_period_ns = period;
    // The old tick was spaced by the old period, so the schedule starts afresh.
    s.next_tick_ns = 0;
    std::fprintf(stderr, "raylib_backend: interp display=%d@%dHz period=%lluns\n", monitor, hz,
                 static_cast<unsigned long long>(period));
}

} // namespace

void RaylibBackend::VideoImpl::present_frame(const std::uint8_t* rgb, int width, int height,
                                             bool /*new_frame*/) {
    State& s = *s_;
    if (!rgb || !s.open || !s.texture_valid)
        return;
    // During a view change the caller's frame may still have the old size.
    if (width != s.game_width || height != s.game_height)
        return;
    RaylibApi& api = *s.api;
    const std::size_t bytes = frame_bytes(width, height);
    const std::uint8_t* source = rgb;
    // The size test keeps the conversion from writing past a buffer that was sized for another
    // surface; without a match the frame is shown unconverted.
    if (converts_colour(s) && s.lcd_buffer.size() == bytes) {
        apply_lcd_table(*s.lcd_table, rgb, s.lcd_buffer.data(), width, height);
        source = s.lcd_buffer.data();
    }
    api.UpdateTexture(s.texture, source);
    {
        // Saves the converted pixels, so copy_last_frame returns the colours sent to the texture
        // but no overlay, menu or shader effect. The lock is held for the copy alone, not for the
        // drawing.
        std::lock_guard<std::mutex> lock(s.frame_mutex);
        s.last_frame.assign(source, source + bytes);
    }

    // Has to precede the drawing below, since draw_overlays takes the screen size and view
    // rectangle from it.
    store_layout(s);
    const Color window = api.GetColor(kWindowColour);
    api.BeginDrawing();
    api.ClearBackground(window);
    draw_picture(s, window);
    draw_overlays(s);
    draw_stashed_menu(s);
    api.EndDrawing();
    update_fps_title(s);
}

// Shows an interpolated frame if there is time before deadline_ns, which is on the platform
// clock's nanosecond scale. It works in three steps: wait or give up, present, then plan the next
// tick. The call blocks while it waits.
void RaylibBackend::VideoImpl::present_frame_at(const std::uint8_t* rgb, int width, int height,
                                                std::uint64_t deadline_ns) {
    State& s = *s_;
    if (!rgb || !s.frame_interp || !s.open || !s.api->IsWindowReady())
        return;
    s.interp_presents += 1;
    if (s.interp_presents % kRateRereadCalls == 0)
        reread_display_rate(s);

    platform::Clock& clock = platform::default_clock();
    const std::uint64_t period = s.frame_period_ns;
    std::uint64_t now = clock.now_ns();
    // Starts the schedule on first use, and again after falling two periods behind, so a long
    // stall is not followed by a burst of catch-up frames.
    if (s.next_tick_ns == 0 || now >= s.next_tick_ns + 2 * period)
        s.next_tick_ns = now;

    if (s.vsync_paced && period > 0) {
        // The swap waits for the display: only a frame due a whole period ahead goes now.
        if (deadline_ns < now + period) {
            // Waits out the deadline without drawing, because a swap could block past it. With a
            // period of 16.7 ms, a deadline 10 ms away ends here, while one 20 ms away is
            // presented at once.
            if (deadline_ns > now)
                clock.sleep_until_ns(deadline_ns);
            return;
        }
    } else if (period > 0) {
        if (now < s.next_tick_ns) {
            // Wakes at whichever comes first, the deadline or the tick, but ignores a deadline
            // already past.
            const bool deadline_first = now < deadline_ns && deadline_ns <= s.next_tick_ns;
            clock.sleep_until_ns(deadline_first ? deadline_ns : s.next_tick_ns);
        }
    } else if (!s.vsync_paced) {
        // With neither vsync nor a period to pace by, a 1 ms sleep keeps the caller's loop from
        // spinning.
        clock.sleep_until_ns(now + 1000000);
    }

    present_frame(rgb, width, height, false);

    now = clock.now_ns();
    if (!s.vsync_paced && period > 0) {
        int steps = 0;
        // Advances in whole periods to keep the original rhythm. With a tick at 100, a period of
        // 16 and now at 135, it goes through 116 and 132 to 148.
        while (s.next_tick_ns <= now && steps < kMaxTickSteps) {
            s.next_tick_ns += period;
            ++steps;
        }
        // Reached when the step cap stopped the loop; the rhythm is given up so that the next tick
        // still lies ahead.
        if (s.next_tick_ns <= now)
            s.next_tick_ns = now + period;
    } else {
        s.next_tick_ns = now;
    }

    s.interp_ticks += 1;
    if (s.interp_ticks == 1)
        s.interp_start_ns = now;
    // Reports once 600 frames have been shown. The time test avoids dividing by zero, and
    // resetting the count makes the next frame start a new measurement.
    if (s.interp_ticks > 599 && now > s.interp_start_ns) {
        const double elapsed = double(now - s.interp_start_ns);
        std::fprintf(stderr, "raylib_backend: interp ticks=%u rate=%.1f/s\n", s.interp_ticks,
                     double(s.interp_ticks) * 1e9 / elapsed);
        s.interp_ticks = 0;
    }
}

bool RaylibBackend::VideoImpl::copy_last_frame(std::vector<std::uint8_t>& out, int* w, int* h) {
    State& s = *s_;
    if (!s.open)
        return false;
    std::lock_guard<std::mutex> lock(s.frame_mutex);
    // Fails before the first present and after a size change, which empties the saved frame.
    if (s.last_frame.size() != frame_bytes(s.game_width, s.game_height))
        return false;
    out = s.last_frame;
    if (w)
        *w = s.game_width;
    if (h)
        *h = s.game_height;
    return true;
}

float RaylibBackend::VideoImpl::display_refresh_hz() {
    // 16666666 ns gives about 60 Hz, which is also the answer when the real rate is unknown.
    return 1e9f / float(s_->frame_period_ns);
}

bool RaylibBackend::VideoImpl::window_size(int* w, int* h) {
    State& s = *s_;
    if (!s.open || !s.api->IsWindowReady())
        return false;
    const int sw = s.api->GetScreenWidth();
    const int sh = s.api->GetScreenHeight();
    if (w)
        *w = sw;
    if (h)
        *h = sh;
    // Succeeds only with both pointers given; with one null, the other is still filled in but the
    // result is false.
    return w && h && sw > 0 && sh > 0;
}

void RaylibBackend::VideoImpl::surface_size(int* w, int* h) {
    if (w)
        *w = s_->game_width;
    if (h)
        *h = s_->game_height;
}

bool RaylibBackend::VideoImpl::set_surface_size(int w, int h) {
    State& s = *s_;
    RaylibApi& api = *s.api;
    if (w < 1 || h < 1)
        return false;
    // The same size again retries a texture that failed to come back.
    const bool texture_missing = s.open && !s.texture_valid;
    // Returning early keeps the texture and saved frame when nothing would change.
    if (w == s.game_width && h == s.game_height && !texture_missing)
        return true;
    {
        // A picture of the old size is no screenshot of the new one, even with
        // the same byte count.
        std::lock_guard<std::mutex> lock(s.frame_mutex);
        s.game_width = w;
        s.game_height = h;
        s.last_frame.clear();
    }
    unload_render_target(s, s.sharp_target);

    if (s.open && api.IsWindowReady()) {
        if (s.texture_valid) {
            api.UnloadTexture(s.texture);
            s.texture_valid = false;
        }
        s.frame_rgb.assign(frame_bytes(w, h), 0);
        s.frame_image = Image{s.frame_rgb.data(), w, h, 1, kPixelFormatR8G8B8};
        s.texture = api.LoadTextureFromImage(s.frame_image);
        if (s.texture.id == 0) {
            std::fprintf(stderr, "raylib_backend: set_surface_size texture %dx%d failed\n", w, h);
            // The new size stays recorded and texture_valid stays false, so present_frame draws
            // nothing until a repeated call succeeds.
            return false;
        }
        s.texture_valid = true;
        api.SetTextureFilter(s.texture, s.linear_filter ? kFilterBilinear : kFilterPoint);
    }
    // Resized along with the surface, because present_frame converts only when the buffer matches
    // the frame exactly.
    if (converts_colour(s))
        s.lcd_buffer.assign(frame_bytes(w, h), 0);
    return true;
}

void RaylibBackend::VideoImpl::set_title(const char* title) {
    State& s = *s_;
    // Null keeps the stored title and just sends it to the window again, which also removes an fps
    // suffix.
    if (title)
        s.title = title;
    if (s.open && s.api->IsWindowReady())
        s.api->SetWindowTitle(s.title.c_str());
}

int RaylibBackend::VideoImpl::window_scale() {
    return s_->window_scale;
}

void RaylibBackend::VideoImpl::step_window_scale(int delta) {
    State& s = *s_;
    if (s.fullscreen_mode != 0)
        return;
    // The wider type keeps an extreme delta from overflowing before the clamp. From scale 3, +10
    // gives 8 and -5 gives 1.
    const long long wanted = static_cast<long long>(s.window_scale) + delta;
    const int scale = static_cast<int>(std::clamp(wanted, 1LL, 8LL));
    if (scale == s.window_scale)
        return;
    s.window_scale = scale;
    if (s.open && s.api->IsWindowReady())
        s.api->SetWindowSize(scale * s.game_width, scale * s.game_height);
}

void RaylibBackend::VideoImpl::set_linear_filter(bool on) {
    State& s = *s_;
    // The two modes exclude each other, so turning linear filtering on drops sharp scaling and its
    // target. Turning it off does not bring sharp scaling back.
    if (on && s.sharp_scaling) {
        s.sharp_scaling = false;
        unload_render_target(s, s.sharp_target);
    }
    s.linear_filter = on;
    if (!s.open || !s.api->IsWindowReady())
        return;
    const int filter = on ? kFilterBilinear : kFilterPoint;
    if (s.texture_valid)
        s.api->SetTextureFilter(s.texture, filter);
    // The mmpx target has its own texture, whose filter is separate from the game texture's.
    if (s.mmpx_target.valid)
        s.api->SetTextureFilter(s.mmpx_target.target.texture, filter);
}

bool RaylibBackend::VideoImpl::linear_filter() {
    return s_->linear_filter;
}

void RaylibBackend::VideoImpl::set_adaptive_view(bool on) {
    s_->adaptive_view = on;
}

void RaylibBackend::VideoImpl::set_view_margins(int left, int top, int right, int bottom) {
    int* m = s_->view_margins;
    m[0] = left;
    m[1] = top;
    m[2] = right;
    m[3] = bottom;
}

// Borderless and fullscreen are the same on this backend.
void RaylibBackend::VideoImpl::set_fullscreen_mode(int mode) {
    State& s = *s_;
    // Out-of-range modes are pulled in, so -1 becomes 0 and 5 becomes 2. The mode is stored even
    // without a window, and step_window_scale then refuses to resize while it is nonzero.
    s.fullscreen_mode = std::clamp(mode, 0, 2);
    if (!s.open || !s.api->IsWindowReady())
        return;
    if (s.fullscreen_mode == 0)
        s.api->ClearWindowState(kFullscreenFlag);
    else
        s.api->SetWindowState(kFullscreenFlag);
}

int RaylibBackend::VideoImpl::fullscreen_mode() {
    return s_->fullscreen_mode;
}

float RaylibBackend::VideoImpl::px_per_mm() {
    return s_->px_per_mm;
}

void RaylibBackend::VideoImpl::set_view_flag(bool on) {
    s_->view_flag = on;
}

void RaylibBackend::VideoImpl::set_show_fps(bool on) {
    s_->show_fps = on;
}

bool RaylibBackend::VideoImpl::show_fps() {
    return s_->show_fps;
}

} // namespace halvane
