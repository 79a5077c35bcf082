// The pad's geometry on landscape and portrait windows, with insets and a
// saved toggle, and which keys a point presses.
#include "host/touch/touch_pad_layout.hpp"

#include <gtest/gtest.h>

#include <array>

namespace halvane {
namespace {

// In pixels. The expected values below are rounded to two or three decimals, so an exact
// comparison would fail.
constexpr float kNear = 0.01f;

// The insets go left, top, right, bottom and the view goes x, y, width, height. An empty list
// gives zeros: no insets, or no picture.
TouchPadParams params(float w, float h, float ppm, std::array<int, 4> insets,
                      std::array<int, 4> view) {
    TouchPadParams p;
    p.screen_w = w;
    p.screen_h = h;
    p.px_per_mm = ppm;
    p.inset_left = insets[0];
    p.inset_top = insets[1];
    p.inset_right = insets[2];
    p.inset_bottom = insets[3];
    p.view_x = view[0];
    p.view_y = view[1];
    p.view_w = view[2];
    p.view_h = view[3];
    return p;
}

// The saved position is a fraction of the window, so 1 stands for the far edge. The parameters are
// taken by value and the caller's copy is unchanged.
TouchPadParams with_toggle(TouchPadParams p, float x, float y) {
    p.toggle_x = x;
    p.toggle_y = y;
    p.toggle_saved = 1;
    return p;
}

struct Point {
    float x, y;
};

TEST(TouchPadLayout, PlacesThePadForTheWindow) {
    // Sizes are in millimetres times the density: at 3.78 px/mm the arm is 11.5 * 3.78 = 43.47 and
    // the radius 6.5 * 3.78 = 24.57. In portrait the pad wants 50 mm below the picture. With 40 mm
    // it shrinks by k = 40 / 50 = 0.8, so the arm is 11.5 * 15 * 0.8 = 138.
    struct Case {
        const char* name;
        TouchPadParams in;
        float arm, radius;
        // The cross, A and B are given by their centres, the other keys by their top left corners.
        // With 280 px free beside the picture the cross sits in the middle of the strip, at 140.
        // With 100 px the middle would be 50, too near the edge, so it stays at 15.12 + 43.47 =
        // 58.59.
        Point dpad, a, b, l, r, select, start, ff;
        // The toggle keeps its size when the pad shrinks: 8 mm at 15 px/mm is 120 px in all three
        // portrait cases. Saved at 1.0 it is pulled back to 1280 - 30.24 = 1249.76.
        PadRect toggle;
    } cases[] = {
        {"landscape, picture fills the height",
         params(1280, 720, 3.78f, {}, {100, 0, 1080, 720}),
         43.47f,
         24.57f,
         {58.59f, 638.73f},
         {1240.31f, 616.617f},
         {1183.799f, 660.843f},
         {15.12f, 15.12f},
         {1196.84f, 15.12f},
         {587.08f, 687.87f},
         {651.34f, 687.87f},
         {534.16f, 687.87f},
         {1238.42f, 686.887f, 30.24f, 21.773f}},
        {"landscape, room beside the picture",
         params(1280, 720, 3.78f, {}, {280, 120, 720, 480}),
         43.47f,
         24.57f,
         {140.0f, 638.73f},
         {1168.256f, 616.617f},
         {1111.745f, 660.843f},
         {15.12f, 15.12f},
         {1196.84f, 15.12f},
         {587.08f, 687.87f},
         {651.34f, 687.87f},
         {534.16f, 687.87f},
         {1238.42f, 686.887f, 30.24f, 21.773f}},
        {"landscape with insets",
         params(1280, 720, 3.78f, {40, 10, 30, 20}, {100, 0, 1080, 720}),
         43.47f,
         24.57f,
         {98.59f, 618.73f},
         {1210.31f, 596.617f},
         {1153.799f, 640.843f},
         {55.12f, 25.12f},
         {1166.84f, 25.12f},
         {592.08f, 667.87f},
         {656.34f, 667.87f},
         {539.16f, 667.87f},
         {1208.42f, 666.887f, 30.24f, 21.773f}},
        // k stays 1 and the pad rises over the picture.
        {"portrait, 30 mm below the picture",
         params(1080, 2340, 15, {}, {0, 1170, 1080, 720}),
         172.5f,
         97.5f,
         {232.5f, 1965.0f},
         {922.5f, 1877.25f},
         {698.25f, 2052.75f},
         {60, 1590},
         {750, 1590},
         {330, 2227.5f},
         {585, 2227.5f},
         {120, 2227.5f},
         {915, 2208.6f, 120, 86.4f}},
        {"portrait, 40 mm below the picture: k 0.8",
         params(1080, 2340, 15, {}, {0, 1020, 1080, 720}),
         138.0f,
         78.0f,
         {186.0f, 2040.0f},
         {954.0f, 1969.8f},
         {774.6f, 2110.2f},
         {48, 1740},
         {816, 1740},
         {363, 2250},
         {585, 2250},
         {186, 2250},
         {915, 2208.6f, 120, 86.4f}},
        {"portrait, 60 mm below the picture",
         params(1080, 2340, 15, {}, {0, 720, 1080, 720}),
         172.5f,
         97.5f,
         {232.5f, 1890.0f},
         {922.5f, 1802.25f},
         {698.25f, 1977.75f},
         {60, 1440},
         {750, 1440},
         {330, 2227.5f},
         {585, 2227.5f},
         {120, 2227.5f},
         {915, 2208.6f, 120, 86.4f}},
        {"saved toggle past the corner is clamped inside",
         with_toggle(params(1280, 720, 3.78f, {}, {100, 0, 1080, 720}), 1.0f, 1.0f),
         43.47f,
         24.57f,
         {58.59f, 638.73f},
         {1240.31f, 616.617f},
         {1183.799f, 660.843f},
         {15.12f, 15.12f},
         {1196.84f, 15.12f},
         {587.08f, 687.87f},
         {651.34f, 687.87f},
         {534.16f, 687.87f},
         {1249.76f, 698.227f, 30.24f, 21.773f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TouchPadLayout l = compute_touch_pad_layout(c.in);
        EXPECT_NEAR(l.dpad_arm, c.arm, kNear);
        // The bars of the cross are 9 mm wide for an arm of 11.5 mm, and both scale together.
        EXPECT_NEAR(l.dpad_width, c.arm * 9 / 11.5f, kNear);
        EXPECT_NEAR(l.a_radius, c.radius, kNear);
        EXPECT_NEAR(l.b_radius, c.radius, kNear);
        // The inner trace adds the key's name to the case's name in a failure message.
        const auto point = [](const char* what, float x, float y, Point want) {
            SCOPED_TRACE(what);
            EXPECT_NEAR(x, want.x, kNear);
            EXPECT_NEAR(y, want.y, kNear);
        };
        point("d-pad", l.dpad_x, l.dpad_y, c.dpad);
        point("A", l.a_x, l.a_y, c.a);
        point("B", l.b_x, l.b_y, c.b);
        point("L", l.l.x, l.l.y, c.l);
        point("R", l.r.x, l.r.y, c.r);
        point("Select", l.select.x, l.select.y, c.select);
        point("Start", l.start.x, l.start.y, c.start);
        point("FF", l.ff.x, l.ff.y, c.ff);
        // Pixels per millimetre with the pad's scale already in it, taken back from the radius of
        // 6.5 mm. For the case with k 0.8 it is 78 / 6.5 = 12, not 15.
        const float ks = c.radius / 6.5f;
        EXPECT_NEAR(l.l.w, 18 * ks, kNear);
        EXPECT_NEAR(l.r.h, 7.5f * ks, kNear);
        EXPECT_NEAR(l.select.w, 11 * ks, kNear);
        EXPECT_NEAR(l.ff.h, 4.5f * ks, kNear);
        // The toggle is compared with its own rectangle and not through ks, because it does not
        // shrink with the pad.
        EXPECT_NEAR(l.toggle.x, c.toggle.x, kNear);
        EXPECT_NEAR(l.toggle.y, c.toggle.y, kNear);
        EXPECT_NEAR(l.toggle.w, c.toggle.w, kNear);
        EXPECT_NEAR(l.toggle.h, c.toggle.h, kNear);
    }
}

TEST(TouchPadLayout, AToggleWiderThanTheWindowKeepsItsLowerBound) {
    // 8 mm at 3.78 px/mm is 30.24 px: more than the 20 x 12 window.
    for (float saved : {0.0f, 1.0f}) {
        SCOPED_TRACE(saved);
        // The largest x that fits is 20 - 30.24 = -10.24, which is below the smallest, 0. The
        // lower bound has to win, so a toggle saved at either end lands at 0. The height, 21.77 in
        // a window of 12, goes the same way.
        const TouchPadLayout l = compute_touch_pad_layout(
            with_toggle(params(20, 12, 3.78f, {}, {0, 0, 18, 12}), saved, saved));
        EXPECT_NEAR(l.toggle.x, 0.0f, kNear);
        EXPECT_NEAR(l.toggle.y, 0.0f, kNear);
    }
}

// Both windows are the same, so only the density can make a difference. Taken as it is, 0.2 would
// give a toggle of 1.6 px instead of 8.
TEST(TouchPadLayout, DensityBelowOnePixelPerMillimetreCountsAsOne) {
    const TouchPadLayout low = compute_touch_pad_layout(params(400, 300, 0.2f, {}, {}));
    const TouchPadLayout one = compute_touch_pad_layout(params(400, 300, 1.0f, {}, {}));
    EXPECT_FLOAT_EQ(low.dpad_arm, one.dpad_arm);
    EXPECT_FLOAT_EQ(low.toggle.w, one.toggle.w);
}

TEST(TouchPadHitTest, NamesTheKeysUnderAPoint) {
    // Landscape with room beside the picture: the cross at (140, 638.73) with
    // arm 43.47 (dead zone 7.82, reach 58.68), A at (1168.26, 616.62) and B at
    // (1111.74, 660.84) of radius 24.57, hit margin 7.56.
    const TouchPadLayout l =
        compute_touch_pad_layout(params(1280, 720, 3.78f, {}, {280, 120, 720, 480}));
    // The margin around the keys, 2 mm at 3.78 px/mm.
    const float h = 7.56f;
    // The cross points start from the layout's own centre so a diagonal is exact.
    const float cx = l.dpad_x, cy = l.dpad_y, r = 24.57f;
    // The rows below are built on this centre, so a wrong one stops the test here instead of
    // failing them one by one.
    ASSERT_NEAR(cx, 140.0f, kNear);
    ASSERT_NEAR(cy, 638.73f, kNear);
    // The cross gives one direction at a time, that of the longer axis: (30, 5) is only Right. On
    // an exact diagonal the vertical one wins, so (20, 20) is Down. A round button ends between
    // 1.29 and 1.31 radii, about 32 px from its centre. The point (10, 10) is 5.12 px outside L on
    // both axes and still within the margin.
    struct Case {
        const char* name;
        float x, y;
        std::uint16_t bits;
    } cases[] = {
        {"cross centre", cx, cy, 0},
        {"inside the dead zone", cx, cy - 7.5f, 0},
        {"just past the dead zone", cx, cy - 8.0f, kPadUp},
        {"exact diagonal down-right", cx + 20, cy + 20, kPadDown},
        {"exact diagonal up-left", cx - 20, cy - 20, kPadUp},
        {"mostly right", cx + 30, cy + 5, kPadRight},
        {"mostly left", cx - 30, cy - 5, kPadLeft},
        {"right at the reach", cx + 58.5f, cy, kPadRight},
        {"past the reach", cx + 59.0f, cy, 0},
        {"A at 1.29 radii", 1168.2555f + 1.29f * r, 616.617f, kPadA},
        {"A at 1.31 radii", 1168.2555f + 1.31f * r, 616.617f, 0},
        {"B at 1.29 radii", 1111.7445f - 1.29f * r, 660.843f, kPadB},
        {"Select within the margin", 587.08f - 7.0f, 690, kPadSelect},
        {"Select past the margin", 587.08f - 8.0f, 690, 0},
        {"Start within the margin", 651.34f + 41.58f + 7.0f, 695, kPadStart},
        {"L in the corner margin", 10, 10, kPadL},
        {"R within the margin", 1196.84f + 68.04f + 7.0f, 20, kPadR},
        {"the middle of the window", 640, 360, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pad_bits_at(l, c.x, c.y, h), c.bits);
    }
}

// The point (55, 50) is 5 px from the centres of both A and B, whose radius is 10, and inside
// Select, which spans 40 to 70. All three keys must be reported, not just the first one found.
TEST(TouchPadHitTest, OverlappingButtonsCombine) {
    TouchPadLayout l;
    l.dpad_arm = 10;
    l.a_x = 50;
    l.a_y = 50;
    l.a_radius = 10;
    l.b_x = 60;
    l.b_y = 50;
    l.b_radius = 10;
    l.select = {40, 40, 30, 30};
    // Moves the cross far away so that it cannot add a direction to the result.
    l.dpad_x = l.dpad_y = -1000;
    EXPECT_EQ(pad_bits_at(l, 55, 50, 0), kPadA | kPadB | kPadSelect);
}

} // namespace
} // namespace halvane
