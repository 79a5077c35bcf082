// The "FF" button drawn on a recording overlay, with scripted pointers and
// overlay times. At 10 px/mm on 1200 x 800 the pill is 150 x 55 at (525, 25);
// grown by 2 mm it spans x 505..695 and y 5..100.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fake_overlay.hpp"
#include "game/ff_button.hpp"
#include "game/game_frame.hpp"

namespace zeth::test {
namespace {

using halvane::overlay_rgba;
using halvane::TouchPointerView;

// The pointers that the next draw finds down. A finger is lifted by taking it out of the list, and
// moved by giving the same id a new position.
std::vector<TouchPointerView> g_down;
int g_presses = 0;

std::vector<TouchPointerView> scripted() {
    return g_down;
}
// Checks the length and strength of each pulse and counts it. One toggle by touch gives one pulse,
// so the count tells two toggles from none where the on/off state alone would not.
void count_press(int ms, float strength) {
    EXPECT_EQ(ms, 15);
    EXPECT_EQ(strength, 0.5f);
    ++g_presses;
}

// The position under test goes into dx and dy. The -1 in x and y is outside the press zone, so
// reading the wrong pair would miss the button.
TouchPointerView finger(std::int32_t id, float dx, float dy) {
    TouchPointerView p;
    p.pointer = id;
    p.dx = dx;
    p.dy = dy;
    p.x = -1; // view coordinates are not the button's
    p.y = -1;
    return p;
}

constexpr float kInX = 600, kInY = 50;

class FfButton : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { game_layer_reset_for_tests(); }
    // Also called inside loops over cases, so that each case starts with no known pointers, no
    // touch and the default overlay.
    void reset() {
        game_layer_reset_for_tests();
        g_ff_pointer_source = scripted;
        g_ff_pulse = count_press;
        g_down.clear();
        g_presses = 0;
        overlay = FakeOverlay{};
    }
    // One draw at time t; answers the number of draw calls it made.
    std::size_t draw(std::uint32_t t) {
        // The time is absolute, not a step. Clearing the calls first makes the returned count
        // belong to this draw alone.
        overlay.now = t;
        overlay.calls.clear();
        ff_button_draw(&overlay);
        return overlay.calls.size();
    }

    FakeOverlay overlay;
};

// The finger is on the pill, yet without an overlay neither the draw nor the touch may be noted.
TEST_F(FfButton, NullOverlayDoesNothing) {
    g_down = {finger(1, kInX, kInY)};
    ff_button_draw(nullptr);
    EXPECT_FALSE(g_ff_button.drawn_before);
    EXPECT_FALSE(g_ff_button.touch_seen);
    EXPECT_FALSE(ff_button_active());
}

TEST_F(FfButton, PressZoneIsThePillGrownByTwoMillimetres) {
    struct Case {
        const char* what;
        float dx, dy;
        bool press;
    };
    // The edges belong to the zone: 505 = 525 - 20 presses and 504 does not. The zone is a plain
    // rectangle, so its corner at (505, 100) presses although the pill is rounded.
    const Case cases[] = {
        {"centre", kInX, kInY, true},       {"2 mm left", 505, kInY, true},
        {"2.1 mm left", 504, kInY, false},  {"2 mm right", 695, kInY, true},
        {"2.1 mm right", 696, kInY, false}, {"2 mm above", kInX, 5, true},
        {"2.1 mm above", kInX, 4, false},   {"2 mm below", kInX, 100, true},
        {"2.1 mm below", kInX, 101, false}, {"corner", 505, 100, true},
    };
    for (const Case& c : cases) {
        reset();
        g_down = {finger(3, c.dx, c.dy)};
        draw(1000);
        EXPECT_EQ(ff_button_active(), c.press) << c.what;
        EXPECT_EQ(g_presses, c.press ? 1 : 0) << c.what;
    }
}

TEST_F(FfButton, AFingerPressesOnlyWhenItLands) {
    g_down = {finger(1, kInX, kInY)};
    // Nineteen draws with the same id down; a button that toggled on every draw would pulse
    // nineteen times.
    for (std::uint32_t t = 1000; t < 1300; t += 16)
        draw(t);
    EXPECT_TRUE(ff_button_active()) << "held for many frames: one toggle";
    // The id stays known while the finger is down anywhere, so coming back onto the pill is not a
    // landing.
    g_down = {finger(1, 100, 400)}; // slid away and back
    draw(1300);
    g_down = {finger(1, kInX, kInY)};
    draw(1316);
    EXPECT_TRUE(ff_button_active());
    EXPECT_EQ(g_presses, 1);

    g_down.clear();
    // This draw sees no pointer and so forgets id 1. Without it the finger would still be known at
    // 1348 and would not press.
    draw(1332);
    g_down = {finger(1, kInX, kInY)}; // the same id lands again
    draw(1348);
    EXPECT_FALSE(ff_button_active());
    EXPECT_EQ(g_presses, 2);
}

TEST_F(FfButton, OneToggleWhateverLandsInADraw) {
    // Two toggles in one draw would cancel out and leave the button off, so two fingers landing
    // together must count once.
    g_down = {finger(1, kInX, kInY), finger(2, kInX + 10, kInY)};
    draw(1000);
    EXPECT_TRUE(ff_button_active());
    EXPECT_EQ(g_presses, 1);
    g_down.push_back(finger(3, kInX, kInY)); // a third one later presses again
    draw(1016);
    EXPECT_FALSE(ff_button_active());
    EXPECT_EQ(g_presses, 2);
}

TEST_F(FfButton, OnlySixteenPointersAreWatched) {
    // Ids 10 to 25 land away from the pill and take all sixteen places, which leaves none for id
    // 99 on the pill.
    for (int i = 0; i < 16; ++i)
        g_down.push_back(finger(10 + i, 100, 400));
    g_down.push_back(finger(99, kInX, kInY));
    draw(1000);
    draw(1016);
    EXPECT_FALSE(ff_button_active()) << "the 17th new pointer is ignored";
    EXPECT_EQ(g_ff_button.known_count, 16);

    // Once one of the sixteen lifts, its place is free; the newcomer is
    // taken at the next draw.
    g_down.erase(g_down.begin());
    // Ids 11 to 25 and 99 are down now. Id 99 is looked at while id 10 still holds its place; then
    // id 10 is dropped, leaving 16 - 1 = 15.
    draw(1032);
    EXPECT_FALSE(ff_button_active()) << "sixteen still known while it was looked at";
    EXPECT_EQ(g_ff_button.known_count, 15);
    draw(1048);
    EXPECT_TRUE(ff_button_active());
}

TEST_F(FfButton, ToggleClearsAfterFiveSecondsWithoutADraw) {
    g_down = {finger(1, kInX, kInY)};
    draw(1000);
    g_down.clear();
    // The gap runs from the last draw, not from the last touch: 6000 - 1000 is exactly 5000 and
    // keeps the toggle, while 11001 - 6000 is 5001 and clears it. The clearing gives no pulse, so
    // the count stays at 1.
    draw(6000);
    EXPECT_TRUE(ff_button_active()) << "exactly five seconds";
    draw(11001);
    EXPECT_FALSE(ff_button_active());
    EXPECT_EQ(g_presses, 1);

    // A finger down across the gap is new to the button again.
    g_down = {finger(1, kInX, kInY)};
    draw(12000);
    EXPECT_TRUE(ff_button_active());
    // 17001 - 12000 is 5001, so the toggle and the known pointers are both cleared. The finger
    // still down then counts as landing and makes the third press; if its id were kept, the button
    // would end up off.
    draw(17001);
    EXPECT_TRUE(ff_button_active()) << "cleared by the gap, then pressed by the same finger";
    EXPECT_EQ(g_presses, 3);
}

TEST_F(FfButton, PillShowsForFifteenSecondsAfterTheLastTouch) {
    EXPECT_EQ(draw(500), 0u) << "no touch yet";
    g_down = {finger(1, kInX, kInY)};
    EXPECT_EQ(draw(1000), 3u);
    g_down.clear();
    std::uint32_t t = 1000;
    // Draws at 2000, 3000 and so on up to 16000, which is exactly 15,000 ms after the touch. Steps
    // of one second keep the five-second gap from clearing the toggle meanwhile. The three calls
    // are fill, stroke and text.
    for (; t + 1000 <= 16000; t += 1000)
        EXPECT_EQ(draw(t + 1000), 3u) << t + 1000;
    EXPECT_EQ(draw(16001), 0u);
    EXPECT_TRUE(ff_button_active()) << "hidden, still on";
    g_down = {finger(2, 100, 400)};
    EXPECT_EQ(draw(16500), 3u) << "a touch anywhere brings it back";
}

TEST_F(FfButton, DrawsThePill) {
    // A touch away from the pill makes it show without pressing it, so these are the colours of
    // the off state.
    g_down = {finger(1, 100, 400)};
    ASSERT_EQ(draw(1000), 3u);
    const OverlayCall& fill = overlay.calls[0];
    EXPECT_EQ(fill.what, "fill");
    EXPECT_FLOAT_EQ(fill.x, 525);
    EXPECT_FLOAT_EQ(fill.y, 25);
    EXPECT_FLOAT_EQ(fill.w, 150);
    EXPECT_FLOAT_EQ(fill.h, 55);
    EXPECT_FLOAT_EQ(fill.radius, 27.5f);
    EXPECT_EQ(fill.colour, overlay_rgba(12, 16, 28, 150));
    EXPECT_TRUE(fill.screen_space);
    const OverlayCall& stroke = overlay.calls[1];
    EXPECT_EQ(stroke.what, "stroke");
    EXPECT_FLOAT_EQ(stroke.x, 525);
    EXPECT_FLOAT_EQ(stroke.radius, 27.5f);
    EXPECT_FLOAT_EQ(stroke.thickness, 4.5f);
    EXPECT_EQ(stroke.colour, overlay_rgba(240, 244, 252, 210));
    EXPECT_TRUE(stroke.screen_space);
    const OverlayCall& text = overlay.calls[2];
    EXPECT_EQ(text.what, "text");
    EXPECT_EQ(text.text, "FF");
    // The text is placed from the pill's middle: x is 525 + 150 / 2 = 600, and y is 25 + (55 - 34)
    // / 2 = 35.5.
    EXPECT_FLOAT_EQ(text.x, 600);
    EXPECT_FLOAT_EQ(text.w, 34) << "size";
    EXPECT_FLOAT_EQ(text.y, 35.5f);
    EXPECT_EQ(text.align, 1);
    EXPECT_EQ(text.colour, overlay_rgba(255, 255, 255, 235));
    EXPECT_TRUE(text.screen_space);

    // A new id on the pill switches it on, which changes the fill colour; without shapes only the
    // fill and the stroke remain.
    g_down = {finger(2, kInX, kInY)};
    overlay.shapes = false;
    ASSERT_EQ(draw(1016), 2u) << "no text without shapes";
    EXPECT_EQ(overlay.calls[0].colour, overlay_rgba(255, 214, 74, 230)) << "on";
}

TEST_F(FfButton, PillGeometryAtTheEdges) {
    struct Case {
        const char* what;
        std::int32_t w, h, top;
        float mm;
        float x, y, bw, bh, thickness;
    };
    // The pill is 15 by 5.5 mm and sits 2.5 mm below the top inset: 100 + 25 = 125. With an inset
    // of 790 that would be 815, so it is held at 800 - 55 = 745. A window smaller than the pill
    // cuts its size and puts that coordinate at 0. At 2 px/mm the pill is 30 by 11 at x = (1200 -
    // 30) / 2 = 585, and the line of 0.45 mm would be 0.9 pixels, so the floor of 2 applies.
    const Case cases[] = {
        {"inset pushes it down", 1200, 800, 100, 10, 525, 125, 150, 55, 4.5f},
        {"clamped to the bottom", 1200, 800, 790, 10, 525, 745, 150, 55, 4.5f},
        {"taller than the window", 1200, 40, 0, 10, 525, 0, 150, 40, 4.5f},
        {"narrower than the pill", 100, 800, 0, 10, 0, 25, 100, 55, 4.5f},
        {"thin line floor", 1200, 800, 0, 2, 585, 5, 30, 11, 2.0f},
    };
    for (const Case& c : cases) {
        reset();
        overlay.width = c.w;
        overlay.height = c.h;
        overlay.insets.top = c.top;
        overlay.mm = c.mm;
        // Even a finger outside the window counts as a touch, so the pill shows but is not
        // pressed.
        g_down = {finger(1, -500, -500)};
        ASSERT_EQ(draw(1000), 3u) << c.what;
        const OverlayCall& stroke = overlay.calls[1];
        EXPECT_FLOAT_EQ(stroke.x, c.x) << c.what;
        EXPECT_FLOAT_EQ(stroke.y, c.y) << c.what;
        EXPECT_FLOAT_EQ(stroke.w, c.bw) << c.what;
        EXPECT_FLOAT_EQ(stroke.h, c.bh) << c.what;
        EXPECT_FLOAT_EQ(stroke.thickness, c.thickness) << c.what;
    }
}

TEST_F(FfButton, NoSurfaceDrawsNothingButSeesTheTouch) {
    struct Case {
        const char* what;
        std::int32_t w, h;
        float mm;
    };
    // Without a usable size or density there is no zone to test. The time of the touch is still
    // noted, but the finger must not become known, or it could not press once a real surface is
    // back.
    const Case cases[] = {
        {"zero width", 0, 800, 10},          {"zero height", 1200, 0, 10},
        {"negative size", -5, -5, 10},       {"no density", 1200, 800, 0},
        {"negative density", 1200, 800, -1},
    };
    for (const Case& c : cases) {
        reset();
        overlay.width = c.w;
        overlay.height = c.h;
        overlay.mm = c.mm;
        g_down = {finger(1, kInX, kInY)};
        EXPECT_EQ(draw(1000), 0u) << c.what;
        EXPECT_FALSE(ff_button_active()) << c.what;
        EXPECT_TRUE(g_ff_button.touch_seen) << c.what;
        EXPECT_EQ(g_ff_button.last_touch_ms, 1000u) << c.what;
        EXPECT_EQ(g_ff_button.known_count, 0) << c.what;
        // Back on a real surface the finger is new and the touch recent.
        overlay = FakeOverlay{};
        EXPECT_EQ(draw(1016), 3u) << c.what;
        EXPECT_TRUE(ff_button_active()) << c.what;
    }
}

TEST_F(FfButton, TimesWrapAround) {
    // Touched and pressed 4,096 ms before the clock wraps.
    g_down = {finger(1, kInX, kInY)};
    // Ages have to be unsigned differences: from here to 0x100 is 4096 + 256 = 4352 ms, although
    // the later time is the smaller number.
    draw(0xFFFFF000u);
    ASSERT_TRUE(ff_button_active());
    g_down.clear();
    EXPECT_EQ(draw(0x00000100u), 3u) << "4,352 ms later: neither forgotten nor hidden";
    // This draw and the next each come 4,864 ms after the one before, under the five-second limit,
    // so the toggle survives and only the age of the touch decides. At 0x2A98 that age is 4096 +
    // 10904 = 15,000 ms.
    draw(0x00001400u);
    draw(0x00002700u);
    EXPECT_EQ(draw(0x00002A98u), 3u) << "15,000 ms after the touch";
    EXPECT_EQ(draw(0x00002A99u), 0u) << "15,001 ms after the touch";
    EXPECT_TRUE(ff_button_active());

    struct Case {
        std::uint32_t later;
        bool kept;
    };
    // The press comes 256 ms before the wrap, and 0x1288 is 4744, which makes the gap exactly
    // 5000; one more millisecond clears the toggle.
    for (const Case& c : {Case{0x00001288u, true}, Case{0x00001289u, false}}) {
        reset();
        g_down = {finger(1, kInX, kInY)};
        draw(0xFFFFFF00u);
        g_down.clear();
        draw(c.later); // 5,000 or 5,001 ms later
        EXPECT_EQ(ff_button_active(), c.kept) << std::hex << c.later;
    }
}

} // namespace
} // namespace zeth::test
