/*
 * Draws the on-screen gamepad, its show/hide toggle and the rings that fill while a finger is
 * held. draw_touch_controls() decides from the state which parts appear, gets one layout and one
 * summary of the held pointers, and hands them to the drawing helpers. Those work in screen pixels
 * through HostOverlay, with text, strokes and rings sized from `u`, the pixels per millimetre
 * times the pad scale. Later shapes cover earlier ones, so faces come before outlines and labels.
 */
#include "host/overlay/host_overlay.hpp"
#include "host/touch/touch_controls.hpp"
#include "remote/touch/touch_state.hpp"

#include <algorithm>

namespace halvane {
namespace {

using State = RaylibBackend::State;

constexpr std::uint32_t kButtonFace = overlay_rgba(12, 16, 28, 150);
constexpr std::uint32_t kOutline = overlay_rgba(240, 244, 252, 210);
constexpr std::uint32_t kPressedFace = overlay_rgba(255, 214, 74, 230);
constexpr std::uint32_t kLabel = overlay_rgba(255, 255, 255, 235);
constexpr std::uint32_t kAFace = overlay_rgba(196, 52, 64, 190);
constexpr std::uint32_t kBFace = overlay_rgba(40, 120, 200, 190);
constexpr std::uint32_t kFfFace = overlay_rgba(40, 180, 170, 190);
constexpr std::uint32_t kToggleHeld = overlay_rgba(80, 210, 255, 170);
constexpr std::uint32_t kToggleShown = overlay_rgba(255, 214, 74, 120);
constexpr std::uint32_t kToggleHidden = overlay_rgba(20, 26, 38, 110);
constexpr std::uint32_t kToggleOutline = overlay_rgba(230, 238, 248, 150);
constexpr std::uint32_t kToggleIcon = overlay_rgba(230, 238, 248, 190);
constexpr std::uint32_t kRing = overlay_rgba(80, 210, 255, 200);

constexpr std::uint8_t kCentre = static_cast<std::uint8_t>(TextAlign::Centre);
// Quick taps end before this and show no ring.
constexpr std::uint32_t kRingAfterMs = 150;
constexpr std::size_t kMaxRings = 10;

struct PadInputs {
    std::uint16_t pressed = 0;
    bool ff_held = false;
    bool toggle_held = false;
};

// Combines all active pointers, so one finger on a direction and another on A give both bits; one
// finger on FF is enough to light it.
PadInputs pad_inputs(const State& s) {
    PadInputs in;
    for (const auto& [id, p] : s.pad_pointers) {
        if (!p.active)
            continue;
        if (p.on_pad)
            in.pressed |= p.pad_bits;
        in.ff_held = in.ff_held || p.on_ff;
        in.toggle_held = in.toggle_held || p.on_toggle;
    }
    return in;
}

void fill(HostOverlay& o, float x, float y, float w, float h, float radius, std::uint32_t c) {
    o.fill_rect(x, y, w, h, radius, c, true);
}

void rect_button(HostOverlay& o, const PadRect& r, float radius, std::uint32_t face,
                 const char* label, float u, float stroke) {
    fill(o, r.x, r.y, r.w, r.h, radius, face);
    o.stroke_rect(r.x, r.y, r.w, r.h, radius, stroke, kOutline, true);
    // The smaller limit wins: with u = 10 and a height of 40 it is min(34, 24.8) = 24.8, and the
    // text starts 7.6 below the top.
    const float size = std::min(3.4f * u, 0.62f * r.h);
    if (o.supports_shapes() && label && *label && size > 0)
        o.draw_text(r.x + r.w / 2, r.y + (r.h - size) / 2, size, kLabel, label, kCentre, true);
}

void round_button(HostOverlay& o, float x, float y, float radius, std::uint32_t face,
                  const char* label, float u, float stroke) {
    o.fill_circle(x, y, radius, face, true);
    o.draw_ring(x, y, radius, stroke, kOutline, true);
    // The text is 5.2 u tall and starts 2.6 u above the centre, which centres it vertically.
    if (5.2f * u > 0)
        o.draw_text(x, y - 2.6f * u, 5.2f * u, kLabel, label, kCentre, true);
}

// Two bars cross to form the pad. Each arm reaches from its tip to the central square: with a = 50
// and w = 30 it is 50 - 15 = 35 long, and the 30 by 30 centre keeps its plain face when a
// direction lights up.
void draw_cross(HostOverlay& o, const TouchPadLayout& l, std::uint16_t pressed, float stroke) {
    const float cx = l.dpad_x, cy = l.dpad_y, a = l.dpad_arm, w = l.dpad_width;
    const float radius = 0.2f * w;
    const PadRect vertical{cx - w / 2, cy - a, w, 2 * a};
    const PadRect horizontal{cx - a, cy - w / 2, 2 * a, w};
    fill(o, vertical.x, vertical.y, vertical.w, vertical.h, radius, kButtonFace);
    fill(o, horizontal.x, horizontal.y, horizontal.w, horizontal.h, radius, kButtonFace);
    const float arm = a - w / 2;
    const struct {
        std::uint16_t bit;
        PadRect r;
    } arms[] = {
        {kPadUp, {cx - w / 2, cy - a, w, arm}},
        {kPadDown, {cx - w / 2, cy + w / 2, w, arm}},
        {kPadLeft, {cx - a, cy - w / 2, arm, w}},
        {kPadRight, {cx + w / 2, cy - w / 2, arm, w}},
    };
    // Each bit is tested by itself, so a diagonal lights two arms.
    for (const auto& segment : arms)
        if (pressed & segment.bit)
            fill(o, segment.r.x, segment.r.y, segment.r.w, segment.r.h, radius, kPressedFace);
    // Last, so that a lit arm does not cover the outlines.
    for (const PadRect& bar : {vertical, horizontal})
        o.stroke_rect(bar.x, bar.y, bar.w, bar.h, radius, stroke, kOutline, true);
}

void draw_pad(HostOverlay& o, const TouchPadLayout& l, const PadInputs& in, float u) {
    const float stroke = std::max(2.0f, 0.45f * u);
    draw_cross(o, l, in.pressed, stroke);
    round_button(o, l.a_x, l.a_y, l.a_radius, in.pressed & kPadA ? kPressedFace : kAFace, "A", u,
                 stroke);
    round_button(o, l.b_x, l.b_y, l.b_radius, in.pressed & kPadB ? kPressedFace : kBFace, "B", u,
                 stroke);
    const auto face = [&](std::uint16_t bit) {
        return in.pressed & bit ? kPressedFace : kButtonFace;
    };
    rect_button(o, l.l, 2 * u, face(kPadL), "L", u, stroke);
    rect_button(o, l.r, 2 * u, face(kPadR), "R", u, stroke);
    rect_button(o, l.select, l.select.h / 2, face(kPadSelect), "SELECT", u, stroke);
    rect_button(o, l.start, l.start.h / 2, face(kPadStart), "START", u, stroke);
    rect_button(o, l.ff, l.ff.h / 2, in.ff_held ? kPressedFace : kFfFace, "FF", u, stroke);
}

void draw_toggle(HostOverlay& o, const PadRect& t, bool held, bool pad_shown) {
    // Held beats shown, so a press is visible in either state.
    const std::uint32_t face = held ? kToggleHeld : pad_shown ? kToggleShown : kToggleHidden;
    fill(o, t.x, t.y, t.w, t.h, 0.3f * t.h, face);
    o.stroke_rect(t.x, t.y, t.w, t.h, 0.3f * t.h, 1.5f, kToggleOutline, true);
    // Icon unit, so the cross and two dots grow with the button: height 50 gives s = 9 and bars of
    // 21.6 by 7.2.
    const float s = 0.18f * t.h;
    const float px = t.x + 0.32f * t.w, py = t.y + 0.5f * t.h;
    fill(o, px - 0.4f * s, py - 1.2f * s, 0.8f * s, 2.4f * s, 0, kToggleIcon);
    fill(o, px - 1.2f * s, py - 0.4f * s, 2.4f * s, 0.8f * s, 0, kToggleIcon);
    o.fill_circle(t.x + 0.68f * t.w, py - 0.5f * s, 0.55f * s, kToggleIcon, true);
    o.fill_circle(t.x + 0.8f * t.w, py + 0.5f * s, 0.55f * s, kToggleIcon, true);
}

// Held touches the game leaves to the host fill a ring towards the long press.
void draw_long_press_rings(HostOverlay& o, float u) {
    TouchState& model = TouchState::instance();
    if (model.claims() & TouchState::kClaimLongPress)
        return;
    const std::uint32_t long_press = model.metrics().long_press_ms;
    // Also guards the division by `long_press` below.
    if (long_press == 0)
        return;
    const std::uint32_t now = o.time_ms();
    std::size_t drawn = 0;
    for (const TouchPointerView& p : model.active_pointers()) {
        if (drawn == kMaxRings)
            break;
        // Unsigned subtraction stays right when the clock wraps: down at 0xFFFFFFF0 and now at
        // 0x10 gives 32 ms.
        const std::uint32_t held = now - p.down_ms;
        if (p.moved || p.long_pressed || held < kRingAfterMs)
            continue;
        // With a 650 ms long press, a hold of 325 gives 0.5, half a ring; past the limit it stays
        // full.
        const float progress = std::min(float(held) / float(long_press), 1.0f);
        o.draw_arc(p.dx, p.dy, 7 * u, 1.2f * u, 0, progress, kRing, true);
        ++drawn;
    }
}

} // namespace

void draw_touch_controls(const State& s, HostOverlay& overlay) {
    const float u = s.px_per_mm * s.touch_scale;
    const bool shown = s.touch_controls && s.pad_visible;
    const bool full_pad = shown && !s.pad_idle_hidden;
    // With the pad shown, the toggle follows it and needs a game that claims touches. With the pad
    // off, it also needs touch controls or emulation. Idle hiding removes it in both cases.
    const bool toggle = shown ? full_pad && s.touch_game_claims
                              : s.touch_game_claims && (s.touch_emulation || s.touch_controls) &&
                                    !s.pad_idle_hidden;
    if (full_pad || toggle) {
        const TouchPadLayout layout = touch_pad_layout_for(s, s.screen_width, s.screen_height);
        const PadInputs in = pad_inputs(s);
        if (full_pad)
            draw_pad(overlay, layout, in, u);
        if (toggle)
            draw_toggle(overlay, layout.toggle, in.toggle_held, s.pad_visible);
    }
    // Independent of the pad: rings appear even when it is hidden, but not over an open menu.
    if (!s.menu_open)
        draw_long_press_rings(overlay, u);
}

} // namespace halvane
