/*
 * Turns touches into a fast-forward toggle and draws the pill that shows it. Each draw first
 * updates its timers, then lays out the pill from the screen's size and density, handles the
 * pointers and paints, so a press changes the colour in the same draw. All state sits in one
 * global that the rest of the game reads through a getter. The pointer source and the pulse are
 * function pointers that can be replaced.
 */
#include "game/ff_button.hpp"

#include <algorithm>
#include <cstddef>

#include "host/overlay/host_overlay.hpp"
#include "remote/touch/touch_state.hpp"
#include "runtime/window/host_calls.hpp"

namespace zeth {

FfButtonState g_ff_button{};

namespace {

std::vector<halvane::TouchPointerView> touch_model_pointers() {
    return halvane::TouchState::instance().active_pointers();
}

constexpr std::uint32_t kForgetAfterMs = 5000; // not drawn that long: paused or hidden
constexpr std::uint32_t kShowAfterTouchMs = 15000;

bool known(const FfButtonState& s, std::int32_t id) {
    return std::find(s.known_ids, s.known_ids + s.known_count, id) != s.known_ids + s.known_count;
}

// True when a pointer seen down for the first time lands on the grown pill.
bool take_new_pointers(FfButtonState& s, const std::vector<halvane::TouchPointerView>& pointers,
                       float x0, float y0, float x1, float y1) {
    // Both loops see the same first 16 pointers at most, so the known ids always fit their array.
    const std::size_t taken = std::min<std::size_t>(pointers.size(), kFfKnownIds);
    bool press = false;
    for (std::size_t i = 0; i < taken; ++i) {
        const halvane::TouchPointerView& p = pointers[i];
        if (known(s, p.pointer) || s.known_count >= kFfKnownIds)
            continue;
        // The id is stored before the hit test, so a finger that lands outside and then slides
        // onto the pill does not press.
        s.known_ids[s.known_count++] = p.pointer;
        if (p.dx >= x0 && p.dx <= x1 && p.dy >= y0 && p.dy <= y1)
            press = true;
    }
    // A lifted finger's id must go, or a later touch with the same id would be ignored. The last
    // id moves into the gap and k stays put, so the moved id is checked too.
    for (std::int32_t k = 0; k < s.known_count;) {
        const bool still_down = std::any_of(
            pointers.begin(), pointers.begin() + static_cast<std::ptrdiff_t>(taken),
            [&](const halvane::TouchPointerView& p) { return p.pointer == s.known_ids[k]; });
        if (still_down)
            ++k;
        else
            s.known_ids[k] = s.known_ids[--s.known_count];
    }
    return press;
}

} // namespace

FfPointerSource g_ff_pointer_source = touch_model_pointers;
FfPulseFn g_ff_pulse = host_haptic_pulse;

void ff_button_draw(halvane::HostOverlay* overlay) {
    if (overlay == nullptr)
        return;
    FfButtonState& s = g_ff_button;
    const std::uint32_t t = overlay->time_ms();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF9C to 100 is 200
    // ms. A long gap also switches fast-forward off.
    if (s.drawn_before && t - s.last_draw_ms > kForgetAfterMs) {
        s.active = false;
        s.known_count = 0;
    }
    s.drawn_before = true;
    s.last_draw_ms = t;

    const std::int32_t w = overlay->screen_width();
    const std::int32_t h = overlay->screen_height();
    const float mm = overlay->px_per_mm();
    const std::int32_t top_inset = overlay->safe_insets().top;
    // Without a usable size there is no pill to hit, but a touch still restarts the display timer.
    if (w < 1 || h < 1 || mm <= 0.0f) {
        if (!g_ff_pointer_source().empty()) {
            s.touch_seen = true;
            s.last_touch_ms = t;
        }
        s.known_count = 0;
        return;
    }

    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // At 6 pixels per mm on a 1080-pixel-wide screen the pill is 90 wide and starts at x = 495.
    const float bw = std::min(fw, 15.0f * mm);
    const float bh = std::min(fh, 5.5f * mm);
    const float x = (fw - bw) / 2.0f;
    float y = static_cast<float>(top_inset) + 2.5f * mm;
    if (y > fh - bh)
        y = std::max(fh - bh, 0.0f);

    const std::vector<halvane::TouchPointerView> pointers = g_ff_pointer_source();
    if (pointers.empty()) {
        s.known_count = 0;
        // Hiding the pill leaves the toggle as it is. At exactly 15000 ms it is still drawn.
        if (!s.touch_seen || t - s.last_touch_ms > kShowAfterTouchMs)
            return;
    } else {
        s.touch_seen = true;
        s.last_touch_ms = t;
        // A finger presses only in the first draw that sees it down, and one
        // draw presses at most once.
        const float grow = 2.0f * mm;
        if (take_new_pointers(s, pointers, x - grow, y - grow, x + bw + grow, y + bh + grow)) {
            s.active = !s.active;
            g_ff_pulse(15, 0.5f);
        }
    }

    const float radius = bh / 2.0f;
    const std::uint32_t fill = s.active ? halvane::overlay_rgba(255, 214, 74, 230)
                                        : halvane::overlay_rgba(12, 16, 28, 150);
    overlay->fill_rect(x, y, bw, bh, radius, fill, true);
    overlay->stroke_rect(x, y, bw, bh, radius, std::max(2.0f, 0.45f * mm),
                         halvane::overlay_rgba(240, 244, 252, 210), true);
    if (overlay->supports_shapes()) {
        const float ts = std::min(3.4f * mm, 0.62f * bh);
        overlay->draw_text(x + bw / 2.0f, y + (bh - ts) / 2.0f, ts,
                           halvane::overlay_rgba(255, 255, 255, 235), "FF",
                           static_cast<std::uint8_t>(halvane::TextAlign::Centre), true);
    }
}

bool ff_button_active() {
    return g_ff_button.active;
}

void ff_button_reset_for_tests() {
    g_ff_button = FfButtonState{};
    g_ff_pointer_source = touch_model_pointers;
    g_ff_pulse = host_haptic_pulse;
}

} // namespace zeth
