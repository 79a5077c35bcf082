// The overlay on the recording table: the mapping from game units to window
// pixels and the one library call each primitive ends in.
#include "host/overlay/draw_log.hpp"
#include "host/overlay/raylib_overlay.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace halvane {
namespace {

using test::numbers_in;

// Checks how the overlay turns positions, lengths and text sizes into window pixels and which
// raylib call comes out. The fixture builds an overlay whose view is three times the logical
// surface and starts 40 pixels from the left, so offset and scale show up separately in the
// results. Each drawing primitive ends in a flag: false means logical units that are still to be
// mapped, true means window pixels that pass through. The expected numbers are read back from the
// recorded calls.
class Overlay : public ::testing::Test {
protected:
    // A 720x480 view at (40, 0) of a 240x160 surface in an 800x480 window.
    RaylibOverlay make(int logical_w = 240, int logical_h = 160) {
        return RaylibOverlay(api, 800, 480, logical_w, logical_h, HostViewRect{40, 0, 720, 480, 3},
                             3.78f, HostInsets{1, 2, 3, 4}, 1234);
    }
    // Looks at the latest call of that name, so check one call before issuing the next of its
    // kind. at() throws on a missing argument instead of reading past the end.
    std::vector<float> args(const char* name, std::size_t i) {
        return numbers_in(api.last(name).args.at(i));
    }

    test::FakeRaylibApi api;
};

TEST_F(Overlay, LogicalUnitsMapOntoTheView) {
    RaylibOverlay o = make();
    float x = -1, y = -1;
    // 720 / 240 is 3 pixels per unit, so x becomes 40 + 120 * 3 = 400 and y becomes 80 * 3 = 240.
    o.to_screen(120, 80, false, &x, &y);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 240);
    o.to_screen(120, 80, true, &x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 80);
    o.to_screen(1, 1, false, nullptr, nullptr); // null outs are allowed

    o.fill_circle(120, 80, 10, overlay_rgba(1, 2, 3, 4), false);
    EXPECT_EQ(args("DrawCircleV", 0), (std::vector<float>{400, 240}));
    EXPECT_EQ(api.last("DrawCircleV").number(1), 30);
    EXPECT_EQ(api.last("DrawCircleV").args[2], "Color{1, 2, 3, 4}");

    o.draw_line(0, 0, 240, 160, 2, 0, false);
    EXPECT_EQ(args("DrawLineEx", 0), (std::vector<float>{40, 0}));
    EXPECT_EQ(args("DrawLineEx", 1), (std::vector<float>{760, 480}));
    EXPECT_EQ(api.last("DrawLineEx").number(2), 2); // thickness stays

    o.fill_rect(10, 10, 20, 10, 0, 0, false);
    // The position takes offset and scale, 40 + 10 * 3 = 70, while width and height take the scale
    // only, 20 * 3 = 60.
    EXPECT_EQ(args("DrawRectangleRec", 0), (std::vector<float>{70, 30, 60, 30}));
}

TEST_F(Overlay, WithoutALogicalWidthEveryPointIsTheOrigin) {
    RaylibOverlay o = make(0, 160);
    float x = -1, y = -1;
    o.to_screen(120, 80, false, &x, &y);
    // A logical width of 0 allows no scale to be worked out. Points then fall on the window's 0,
    // 0, not on the view's corner at 40, 0, and the radius below keeps its 10.
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    o.fill_circle(120, 80, 10, 0, false);
    EXPECT_EQ(args("DrawCircleV", 0), (std::vector<float>{0, 0}));
    EXPECT_EQ(api.last("DrawCircleV").number(1), 10);
}

TEST_F(Overlay, RectanglesRoundOnlyAboveHalfAPixel) {
    RaylibOverlay o = make();
    // Roundness is the radius over half the shorter side: 5 / (20 / 2) = 0.5, while 100 would give
    // 10 and is held at 1. A radius of exactly 0.5 still draws plain corners.
    struct Case {
        float radius;
        const char* call;
        float roundness; // of the rounded call
    } cases[] = {{0.5f, "DrawRectangleRec", 0},
                 {100, "DrawRectangleRounded", 1},
                 {5, "DrawRectangleRounded", 0.5f}};
    for (const Case& c : cases) {
        api.clear_log();
        o.fill_rect(0, 0, 40, 20, c.radius, 0, true);
        // ASSERT ends the test here on a mismatch, because the lines below read the arguments of
        // this very call.
        ASSERT_EQ(api.names(), std::vector<std::string>{c.call}) << c.radius;
        if (c.roundness > 0) {
            EXPECT_FLOAT_EQ(float(api.last(c.call).number(1)), c.roundness);
            EXPECT_EQ(api.last(c.call).number(2), 8);
        }
    }

    api.clear_log();
    o.stroke_rect(0, 0, 40, 20, 5, 3, 0, true);
    EXPECT_EQ(api.names(), std::vector<std::string>{"DrawRectangleRoundedLines"});
    EXPECT_FLOAT_EQ(float(api.last("DrawRectangleRoundedLines").number(1)), 0.5f);
    api.clear_log();
    o.stroke_rect(0, 0, 40, 20, 0.5f, 3, 0, true);
    EXPECT_EQ(api.names(), std::vector<std::string>{"DrawRectangleLinesEx"});
    EXPECT_EQ(api.last("DrawRectangleLinesEx").number(1), 3);
}

TEST_F(Overlay, TextIsAnchoredByItsMeasuredWidth) {
    RaylibOverlay o = make();
    api.set_answer("MeasureText", 51);
    // With a measured width of 51 and x at 100.4, align 0 rounds to 100, align 1 goes back by half
    // the width to about 75, and align 2 goes back by all of it, to 49.4 and so 49.
    struct Case {
        std::uint8_t align;
        double left;
    } cases[] = {{0, 100}, {1, 75}, {2, 49}};
    for (const Case& c : cases) {
        o.draw_text(100.4f, 10.5f, 16, 0, "text", c.align, true);
        const test::FakeCall call = api.last("DrawText");
        EXPECT_EQ(call.number(1), c.left) << int(c.align);
        EXPECT_EQ(call.number(2), 11);
        EXPECT_EQ(call.number(3), 16);
    }
    // A positive size below 1 is lifted to 1, whereas a size of 0, tried further down, draws
    // nothing.
    o.draw_text(0, 0, 0.3f, 0, "t", 0, true);
    EXPECT_EQ(api.last("DrawText").number(3), 1);
    o.draw_text(0, 0, 10, 0, "t", 0, false); // a logical size scales like a length
    EXPECT_EQ(api.last("DrawText").number(3), 30);

    api.clear_log();
    o.draw_text(0, 0, 16, 0, "", 0, true);
    o.draw_text(0, 0, 16, 0, nullptr, 0, true);
    o.draw_text(0, 0, 0, 0, "t", 0, true);
    // Not even MeasureText may be logged: these three inputs return before the library is reached.
    EXPECT_TRUE(api.calls().empty());
}

TEST_F(Overlay, MeasuredWidthIsInWindowPixels) {
    RaylibOverlay o = make();
    api.set_answer("MeasureText", 42);
    // The size is scaled on the way in, 10 * 3 = 30, but the 42 comes back undivided. A caller
    // that works in logical units has to convert it.
    EXPECT_EQ(o.measure_text("abc", 10, false), 42);
    EXPECT_EQ(api.last("MeasureText").number(1), 30);
    EXPECT_EQ(o.measure_text(nullptr, 10, true), 0);
    EXPECT_EQ(o.measure_text("abc", 0, true), 0);
}

TEST_F(Overlay, RingsAndArcs) {
    RaylibOverlay o = make();
    // The thickness 4 goes inwards from radius 10, leaving 6. Angles are given in turns from the
    // top: 0 becomes -90 degrees and 0.25 becomes 0.25 * 360 - 90 = 0.
    o.draw_arc(0, 0, 10, 4, 0, 0.25f, 0, true);
    test::FakeCall arc = api.last("DrawRing");
    EXPECT_EQ(arc.number(1), 6);
    EXPECT_EQ(arc.number(2), 10);
    EXPECT_EQ(arc.number(3), -90);
    EXPECT_EQ(arc.number(4), 0);
    EXPECT_EQ(arc.number(5), 24);

    // 3 - 5 would be -2, so the ring becomes a full disc of radius 3.
    o.draw_ring(0, 0, 3, 5, 0, true); // the inner radius never goes below 0
    test::FakeCall ring = api.last("DrawRing");
    EXPECT_EQ(ring.number(1), 0);
    EXPECT_EQ(ring.number(2), 3);
    EXPECT_EQ(ring.number(3), 0);
    EXPECT_EQ(ring.number(4), 360);
    EXPECT_EQ(ring.number(5), 32);
}

TEST_F(Overlay, PolylineDrawsASegmentBetweenEachPair) {
    RaylibOverlay o = make();
    const float points[] = {0, 0, 240, 0, 240, 160};
    // Null points and a single point both draw nothing; the count is in points, not in floats.
    o.draw_polyline(nullptr, 3, 1, 0, false);
    o.draw_polyline(points, 1, 1, 0, false);
    EXPECT_EQ(api.count("DrawLineEx"), 0u);
    o.draw_polyline(points, 3, 1, 0, false);
    ASSERT_EQ(api.count("DrawLineEx"), 2u);
    EXPECT_EQ(numbers_in(api.calls_named("DrawLineEx")[1].args[0]), (std::vector<float>{760, 0}));
    EXPECT_EQ(numbers_in(api.calls_named("DrawLineEx")[1].args[1]), (std::vector<float>{760, 480}));
}

} // namespace
} // namespace halvane
