/*
 * Places the pad's controls in window pixels from sizes given in millimetres, and tells which keys
 * lie under a point. A window at least as wide as high gets the cross and the A-B pair beside the
 * picture where the gaps allow; a portrait window gets them below it, shrunk if space is short.
 * The toggle is placed on its own and never shrinks with the pad. The hit tests read only the
 * finished layout, so they follow whatever size and place it was given.
 */
#include "host/touch/touch_pad_layout.hpp"

#include <algorithm>
#include <cmath>

namespace halvane {
namespace {

// Half the width of the A-B pair with its margin, in millimetres.
constexpr float kFaceHalfMm = 13.975f;
// Below this many millimetres beside a portrait picture the pad shrinks.
constexpr float kPortraitWidthMm = 63.95f;
// Height the full-size portrait pad takes up from the bottom edge.
constexpr float kRoomMm = 50.0f;
// A strip below the picture shorter than this no longer shrinks the pad, which covers part of the
// picture instead. It is 0.65 of kRoomMm, the same floor the width rule has.
constexpr float kShrinkFromMm = 32.5f;

// A saved position is a fraction of the area inside the insets and gives the toggle's centre;
// without one it sits 3 mm from the bottom right corner of that area.
PadRect centred_toggle(const TouchPadParams& p, float s, float il, float it, float re, float be) {
    const float t = 8.0f * s;
    const float half_h = 0.36f * t;
    float x, y;
    if (p.toggle_saved) {
        x = il + (re - il) * p.toggle_x;
        y = it + (be - it) * p.toggle_y;
    } else {
        const float g = 3.0f * s;
        x = re - g - t / 2;
        y = be - g - half_h;
    }
    // The lower bound wins when the window is narrower than the toggle.
    x = std::max(il + t / 2, std::min(x, std::max(il + t / 2, re - t / 2)));
    y = std::max(it + half_h, std::min(y, std::max(it + half_h, be - half_h)));
    return {x - t / 2, y - half_h, t, 0.72f * t};
}

} // namespace

TouchPadLayout compute_touch_pad_layout(const TouchPadParams& p) {
    const float s = std::max(1.0f, p.px_per_mm);
    const float W = p.screen_w, H = p.screen_h;
    const float il = float(p.inset_left), it = float(p.inset_top);
    const float re = W - float(p.inset_right), be = H - float(p.inset_bottom);
    const float uw = re - il;
    const float vb = float(p.view_y) + float(p.view_h);
    const float sb = be - vb;

    float k = 1.0f;
    if (H > W) {
        // A usable width of 51.16 mm gives 0.8. A 40 mm strip below the picture also gives 0.8,
        // while a 30 mm strip leaves the factor to the width alone.
        k = std::min(1.0f, std::max(0.65f, uw / s / kPortraitWidthMm));
        if (sb / s >= kShrinkFromMm)
            k = std::min(k, sb / s / kRoomMm);
    }
    const float ks = k * s;
    const float arm = 11.5f * ks, r = 6.5f * ks, m = 4.0f * ks;
    const float shoulder_w = 18.0f * ks, shoulder_h = 7.5f * ks;
    const float small_w = 11.0f * ks, small_h = 4.5f * ks;
    const float g = 3.0f * s;

    TouchPadLayout out;
    out.dpad_arm = arm;
    out.dpad_width = 9.0f * ks;
    out.a_radius = out.b_radius = r;
    float small_y;
    if (W >= H) {
        const float left_gap = std::max(0.0f, float(p.view_x) - il);
        const float right_gap = std::max(0.0f, re - (float(p.view_x) + float(p.view_w)));
        // Centred in the gap when the cross fits with a margin on both sides (31 mm), else held at
        // the edge, where it may overlap the picture.
        out.dpad_x = left_gap >= 2 * (m + arm) ? il + left_gap / 2 : il + m + arm;
        const float face_half = kFaceHalfMm * s;
        const float face_x =
            right_gap >= 2 * (m + face_half) ? re - right_gap / 2 : re - m - face_half;
        // Leaves the cross's lower end 1.5 mm above the Select and Start row.
        const float n = be - m - arm - 6.0f * s;
        out.dpad_y = n;
        // The centres end up about 2.92 radii apart and each button reacts within 1.3, so one
        // point cannot press both A and B.
        out.a_x = face_x + 1.15f * r;
        out.a_y = n - 0.9f * r;
        out.b_x = face_x - 1.15f * r;
        out.b_y = n + 0.9f * r;
        out.l = {il + m, it + m, shoulder_w, shoulder_h};
        out.r = {re - m - shoulder_w, it + m, shoulder_w, shoulder_h};
        small_y = be - m - small_h;
    } else {
        // Too short a strip moves the top up over the picture: 30 mm at full size covers its
        // lowest 20 mm.
        const float top = sb < kRoomMm * ks ? be - kRoomMm * ks : vb;
        out.l = {il + m, top, shoulder_w, shoulder_h};
        out.r = {re - m - shoulder_w, top, shoulder_w, shoulder_h};
        small_y = be - 0.75f * m - small_h;
        const float centre_y = (top + shoulder_h + small_y) / 2;
        out.dpad_x = il + m + arm;
        out.dpad_y = centre_y;
        out.a_x = re - m - r;
        out.a_y = centre_y - 0.9f * r;
        out.b_x = re - m - 3.3f * r;
        out.b_y = centre_y + 0.9f * r;
    }
    const float cx = (il + re) / 2;
    out.select = {cx - small_w - g, small_y, small_w, small_h};
    out.start = {cx + g, small_y, small_w, small_h};
    out.ff = {cx - 2 * small_w - 2 * g, small_y, small_w, small_h};
    out.toggle = centred_toggle(p, s, il, it, re, be);
    return out;
}

// The edges count as inside.
bool pad_rect_hit(const PadRect& r, float x, float y, float grow) {
    return x >= r.x - grow && x <= r.x + r.w + grow && y >= r.y - grow && y <= r.y + r.h + grow;
}

std::uint16_t pad_bits_at(const TouchPadLayout& l, float x, float y, float grow) {
    std::uint16_t bits = 0;
    const float dx = x - l.dpad_x, dy = y - l.dpad_y;
    // The cross reacts in a square a little larger than itself and gives at most one direction.
    // With an arm of 100, an offset of (30, -50) is Up, and (10, -10) falls in the dead zone of 18
    // and gives nothing.
    const float reach = 1.35f * l.dpad_arm;
    if (std::fabs(dx) <= reach && std::fabs(dy) <= reach) {
        const float dead = 0.18f * l.dpad_arm;
        // Vertical wins a tie, so an exact diagonal is Up or Down.
        if (std::fabs(dx) <= std::fabs(dy)) {
            if (dy < -dead)
                bits |= kPadUp;
            else if (dy > dead)
                bits |= kPadDown;
        } else if (dx > dead) {
            bits |= kPadRight;
        } else if (dx < -dead) {
            bits |= kPadLeft;
        }
    }
    if (std::hypot(x - l.a_x, y - l.a_y) <= 1.3f * l.a_radius)
        bits |= kPadA;
    if (std::hypot(x - l.b_x, y - l.b_y) <= 1.3f * l.b_radius)
        bits |= kPadB;
    if (pad_rect_hit(l.select, x, y, grow))
        bits |= kPadSelect;
    if (pad_rect_hit(l.start, x, y, grow))
        bits |= kPadStart;
    if (pad_rect_hit(l.r, x, y, grow))
        bits |= kPadR;
    if (pad_rect_hit(l.l, x, y, grow))
        bits |= kPadL;
    return bits;
}

} // namespace halvane
