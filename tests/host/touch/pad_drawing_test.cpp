// What the present draws for the on-screen pad on the recording table: which
// parts each state shows, the outline width, pressed segments, and the rings of
// held touches.
#include "host/overlay/raylib_overlay.hpp"
#include "touch_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace halvane {
namespace {

using test::FakeCall;

// Colours in the exact text the recording table logs. Tests find a drawn part by its colour, so a
// change of one component here or in the drawing makes the part count as missing.
const std::string kPressedFace = "Color{255, 214, 74, 230}";
const std::string kRingColour = "Color{80, 210, 255, 200}";
// In the order the cases index them: 0 while the toggle is held, 1 while the pad is shown, 2 while
// the player has hidden it.
const std::string kToggleFaces[] = {"Color{80, 210, 255, 170}", "Color{255, 214, 74, 120}",
                                    "Color{20, 26, 38, 110}"};

// A global because the draw callback receives no context of its own; SetUp sets it back for each
// test.
int g_callbacks = 0;
void count_callback(HostOverlay&) {
    ++g_callbacks;
}

// Tests set the overlay state directly, call frame() once and then ask the log what was drawn,
// picking parts by name and colour.
class PadDrawing : public test::TouchFixture {
protected:
    void SetUp() override {
        TouchFixture::SetUp();
        g_callbacks = 0;
    }

    void frame() {
        // Emptied first, so the queries below see the calls of a single present.
        api.clear_log();
        present();
    }
    // Relies on the colour being the last argument of the call. The comparison is textual, so
    // alpha counts as well.
    std::vector<FakeCall> drawn(const char* name, const std::string& colour) {
        std::vector<FakeCall> out;
        for (const FakeCall& c : api.calls_named(name))
            if (c.args.back() == colour)
                out.push_back(c);
        return out;
    }
    // Takes the "SELECT" label as the sign of a drawn pad. The inner quotes are needed because the
    // log writes string arguments with them.
    bool pad_drawn() {
        for (const FakeCall& c : api.calls_named("DrawText"))
            if (c.args[0] == "\"SELECT\"")
                return true;
        return false;
    }
    // The toggle's face colour, or "" when there is no toggle.
    std::string toggle_face() {
        for (const std::string& face : kToggleFaces)
            if (!drawn("DrawRectangleRounded", face).empty())
                return face;
        return "";
    }
    std::vector<FakeCall> rings() { return drawn("DrawRing", kRingColour); }
    // Places a held contact straight into slot 1, which skips hit testing, so the drawing is
    // tested apart from the touch input.
    void hold_pad(std::uint16_t bits) {
        TrackedPointer p;
        p.id = 1;
        p.active = 1;
        p.on_pad = 1;
        p.pad_bits = bits;
        state().pad_pointers[1] = p;
    }
    // Sends a press and no release, so the finger stays down while the tests move the clock.
    void finger_down_at(std::uint32_t t_ms, float x, float y) {
        TouchPointerInput e;
        e.t_ms = t_ms;
        e.pointer = 5;
        e.dx = x;
        e.dy = y;
        TouchState::instance().push_pointer_event(e);
    }
};

TEST_F(PadDrawing, EachStateShowsItsPartsOfThePad) {
    struct Case {
        const char* name;
        bool t, v, c, e, h;
        bool pad;
        int toggle; // index into kToggleFaces, -1 none
    } cases[] = {
        {"shown, game claims", true, true, true, false, false, true, 1},
        {"shown, no game claims", true, true, false, true, false, true, -1},
        {"shown but idle-hidden", true, true, true, true, true, false, -1},
        {"hidden by the player, game claims", true, false, true, false, false, false, 2},
        {"no controls, emulation, game claims", false, false, true, true, false, false, 2},
        {"no controls, no emulation", false, false, true, false, false, false, -1},
        {"hidden and idle-hidden", true, false, true, true, true, false, -1},
        {"hidden, no game claims", true, false, false, true, false, false, -1},
    };
    state().draw_callback = count_callback;
    // In these cases the pad needs controls, visibility and no idle hiding. The toggle needs a
    // game claim, no idle hiding, and either controls or emulation; its face then tells whether
    // the pad is shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().touch_controls = c.t;
        state().pad_visible = c.v;
        state().touch_game_claims = c.c;
        state().touch_emulation = c.e;
        state().pad_idle_hidden = c.h;
        g_callbacks = 0;
        frame();
        EXPECT_EQ(g_callbacks, 1) << "the game's callback runs whatever the pad shows";
        EXPECT_EQ(pad_drawn(), c.pad);
        EXPECT_EQ(toggle_face(), c.toggle < 0 ? "" : kToggleFaces[c.toggle]);
    }
}

TEST_F(PadDrawing, TheHeldToggleLightsUp) {
    state().touch_controls = state().pad_visible = state().touch_game_claims = true;
    TrackedPointer p;
    p.active = 1;
    p.on_toggle = 1;
    state().pad_pointers[2] = p;
    frame();
    // The pad is shown, which alone would give face 1, so the held state has to win over it.
    EXPECT_EQ(toggle_face(), kToggleFaces[0]);
}

TEST_F(PadDrawing, OutlinesAreTwoPixelsAtDefaultDensityAndGrowWithThePadScale) {
    struct Case {
        // The width is 0.45 times 3.7795276 times the scale, but at least 2. Scale 1 gives about
        // 1.7 and is raised to 2, while scale 2 gives about 3.4 and is used as it is.
        float scale, stroke;
    } cases[] = {{1.0f, 2.0f}, {2.0f, 0.45f * 3.7795276f * 2.0f}};
    state().touch_controls = state().pad_visible = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        state().touch_scale = c.scale;
        frame();
        const TouchPadLayout l = layout();
        const std::vector<FakeCall> outlines = drawn("DrawRing", "Color{240, 244, 252, 210}");
        ASSERT_EQ(outlines.size(), 2u) << "A and B";
        for (const FakeCall& ring : outlines) {
            EXPECT_NEAR(ring.number(2), l.a_radius, 1e-3);
            // A ring logs its inner radius before its outer one, so their difference is the
            // stroke, drawn inwards from the button's edge.
            EXPECT_NEAR(ring.number(2) - ring.number(1), c.stroke, 1e-3);
        }
        const FakeCall label = api.calls_named("DrawText")[0];
        EXPECT_EQ(label.args[0], "\"A\"");
        // The text size is rounded to whole pixels: about 19.65 becomes 20 at scale 1, and about
        // 39.3 becomes 39 at scale 2.
        EXPECT_EQ(label.number(3), std::lround(5.2f * 3.7795276f * c.scale));
    }
}

TEST_F(PadDrawing, UpAndRightLightBothArmsAndNotTheCentre) {
    state().touch_controls = state().pad_visible = true;
    hold_pad(kPadUp | kPadRight | kPadA);
    frame();
    const TouchPadLayout l = layout();
    const float cx = l.dpad_x, cy = l.dpad_y, a = l.dpad_arm, w = l.dpad_width;
    const std::vector<FakeCall> lit = drawn("DrawRectangleRounded", kPressedFace);
    // Exactly two, so neither the centre nor the opposite arms are lit. It also guards the two
    // index accesses below.
    ASSERT_EQ(lit.size(), 2u);
    const auto rect_is = [](const FakeCall& c, float x, float y, float rw, float rh) {
        // Parses the rectangle from its logged text so that it can be compared with a tolerance. A
        // failed parse leaves the lambda before unset numbers are read.
        float v[4];
        ASSERT_EQ(
            std::sscanf(c.args[0].c_str(), "Rectangle{%f, %f, %f, %f}", &v[0], &v[1], &v[2], &v[3]),
            4);
        EXPECT_NEAR(v[0], x, 1e-3);
        EXPECT_NEAR(v[1], y, 1e-3);
        EXPECT_NEAR(v[2], rw, 1e-3);
        EXPECT_NEAR(v[3], rh, 1e-3);
    };
    rect_is(lit[0], cx - w / 2, cy - a, w, a - w / 2);     // Up ends at the centre's top
    rect_is(lit[1], cx + w / 2, cy - w / 2, a - w / 2, w); // Right starts at its right
    EXPECT_EQ(drawn("DrawCircleV", kPressedFace).size(), 1u) << "A pressed";
    EXPECT_EQ(drawn("DrawCircleV", "Color{40, 120, 200, 190}").size(), 1u) << "B at rest";
}

TEST_F(PadDrawing, RingsFillTowardsTheLongPressOnceHeld150Ms) {
    state().touch_game_claims = true;
    finger_down_at(5000, 300, 200);
    const float u = 3.7795276f;
    // 149 ms after the press, one short of the threshold; the next frame at 5150 is the first to
    // show a ring.
    test::g_touch_now = 5149;
    frame();
    EXPECT_TRUE(rings().empty());
    test::g_touch_now = 5150;
    frame();
    const std::vector<FakeCall> r = rings();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].args[0], "Vector2{300, 200}");
    EXPECT_NEAR(r[0].number(1), 7 * u - 1.2f * u, 1e-3);
    EXPECT_NEAR(r[0].number(2), 7 * u, 1e-3);
    EXPECT_EQ(r[0].number(3), -90);
    // The ring starts at the top, at -90 degrees, and 150 of 650 ms is about 83 degrees of the
    // circle, so it ends near -6.9.
    EXPECT_NEAR(r[0].number(4), 150.0 / 650.0 * 360.0 - 90.0, 1e-3);
    EXPECT_EQ(r[0].number(5), 24);
    // Held for 4000 ms, far beyond the 650, so the fill must stop at 360 - 90 = 270 degrees
    // instead of running on.
    test::g_touch_now = 9000;
    frame();
    ASSERT_EQ(rings().size(), 1u);
    EXPECT_NEAR(rings()[0].number(4), 270.0, 1e-3) << "full once the long press is due";
}

TEST_F(PadDrawing, NoRingsWhenTheMenuIsOpenTheGameTakesLongPressesOrThereAreNone) {
    struct Case {
        const char* name;
        bool menu_open;
        std::uint32_t claims;
        std::uint32_t long_press_ms;
    } cases[] = {
        {"menu open", true, 0, 650},
        {"the game claims long presses", false, 0x2, 650},
        {"no long press", false, 0, 0},
    };
    state().touch_game_claims = true;
    finger_down_at(5000, 300, 200);
    // 400 ms into the press, past the 150 ms threshold, so a ring would appear if the case did not
    // suppress it.
    test::g_touch_now = 5400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state().menu_open = c.menu_open;
        TouchState::instance().set_claims(c.claims);
        TouchState::instance().set_gesture_timing(350, c.long_press_ms);
        frame();
        EXPECT_TRUE(rings().empty());
    }
    // The finger is still down and just the three conditions are restored. The ring's return shows
    // that the empty results above came from the cases and not from a lost touch.
    state().menu_open = false;
    TouchState::instance().set_claims(0);
    TouchState::instance().set_gesture_timing(350, 650);
    frame();
    EXPECT_EQ(rings().size(), 1u) << "and back once all three clear";
}

} // namespace
} // namespace halvane
