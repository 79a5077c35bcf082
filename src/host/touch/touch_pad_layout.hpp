// Where the on-screen pad sits in the window and which of its parts a point
// touches. Pure geometry: the input poll hit-tests with it and the present
// draws from the same layout.
#pragma once

#include <cstdint>

namespace halvane {

struct PadRect {
    float x = 0, y = 0, w = 0, h = 0;
};

struct TouchPadParams {
    float screen_w = 0, screen_h = 0;
    float px_per_mm = 0;
    int inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
    int view_x = 0, view_y = 0, view_w = 0, view_h = 0;
    int view_scale = 0; // not used by the layout
    float toggle_x = 0, toggle_y = 0;
    std::uint8_t toggle_saved = 0;
};

// Window pixels.
struct TouchPadLayout {
    float dpad_x = 0, dpad_y = 0, dpad_arm = 0, dpad_width = 0;
    float a_x = 0, a_y = 0, a_radius = 0;
    float b_x = 0, b_y = 0, b_radius = 0;
    PadRect l, r, select, start, ff, toggle;
};

TouchPadLayout compute_touch_pad_layout(const TouchPadParams& p);

// KEYINPUT bits, active high.
inline constexpr std::uint16_t kPadA = 0x001, kPadB = 0x002, kPadSelect = 0x004, kPadStart = 0x008,
                               kPadRight = 0x010, kPadLeft = 0x020, kPadUp = 0x040,
                               kPadDown = 0x080, kPadR = 0x100, kPadL = 0x200;

// Whether (x, y) lies in `r` grown by `grow` on every side.
bool pad_rect_hit(const PadRect& r, float x, float y, float grow);

// The keys under (x, y): the cross, A, B, and Select, Start, R and L with their
// rectangles grown by `grow`. Several may combine.
std::uint16_t pad_bits_at(const TouchPadLayout& layout, float x, float y, float grow);

} // namespace halvane
