// Both menu engines on the recording table: the shared layout, the backdrop and
// panel, rows of every kind, hidden and disabled rows, the message, and the
// control set's style left as it was found.
#include "host/hostlib/gui/gui.hpp"
#include "host/menu/menu_builder.hpp"
#include "host/overlay/draw_log.hpp"
#include "host/overlay/menu_engines.hpp"
#include "host/overlay/raylib_overlay.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace halvane {
namespace {

using test::FakeCall;
using test::MenuBuilder;
using test::numbers_in;

// Draws menu models with the raygui and the legacy engine onto a raylib table that logs calls
// instead of drawing, then checks the logged arguments. A typical test builds a MenuModel and
// hands it to the fixture's draw, which wraps the fixture's api in a new overlay; the test then
// reads the log back by call name and argument index. The log grows from draw to draw, so it has
// to be cleared before another engine or state is looked at. Logged strings carry their quotation
// marks, hence an expected text is quoted before it is compared.
std::string quoted(const char* s) {
    return std::string("\"") + s + "\"";
}

class Engines : public ::testing::Test {
protected:
    // The control set's style is reached through free functions and outlives a fixture. Without
    // the default style put back here, the exact colours compared below would depend on which test
    // ran before.
    void SetUp() override { gui::GuiLoadStyleDefault(); }

    // The view covers the whole window from 0, 0, so logged coordinates are plain window pixels.
    // The overlay lives for one draw only, while api keeps the log for the checks that follow.
    void draw(MenuEngine& engine, const MenuModel& model, int w = 640, int h = 480) {
        RaylibOverlay overlay(api, w, h, 240, 160, HostViewRect{0, 0, w, h, 0}, 3.78f, {}, 0);
        engine.draw(overlay, model);
    }

    // The logged DrawText of `text`; fails when there is none.
    FakeCall text_call(const char* text) {
        for (const FakeCall& c : api.calls_named("DrawText"))
            if (c.args[0] == quoted(text))
                return c;
        // ADD_FAILURE records the failure and carries on. The fatal FAIL cannot be used here,
        // because it returns without a value.
        ADD_FAILURE() << "no text " << text;
        return FakeCall{};
    }
    // Counterpart of text_call that reports no failure, for tests where a text has to be absent.
    // The whole string is compared, so a longer text that merely contains this one does not count.
    bool drew_text(const char* text) {
        for (const FakeCall& c : api.calls_named("DrawText"))
            if (c.args[0] == quoted(text))
                return true;
        return false;
    }
    // In draw order and with the quotes still on, so an expected list must spell them out as well.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const FakeCall& c : api.calls_named("DrawText"))
            out.push_back(c.args[0]);
        return out;
    }

    test::FakeRaylibApi api;
    RayguiMenuEngine raygui;
    LegacyMenuEngine legacy;
};

MenuModel three_sections() {
    MenuModel m = MenuBuilder().section("Video").section("Audio").section("Saves").build();
    m.open = 1;
    return m;
}

TEST_F(Engines, LayoutFollowsTheWindowHeight) {
    MenuModel m = three_sections();
    MenuLayout big = menu_layout(1920, 1080, m);
    // 1080 / 480 gives 2.25, and pw grows with it from 420 to 945. The two heights further down
    // reach the limits: 360 / 480 would be 0.75 but stays at 1, and 4000 / 480 would be above 8
    // but stops at 4.
    EXPECT_FLOAT_EQ(big.s, 2.25f);
    EXPECT_EQ(big.f, 36);
    EXPECT_EQ(big.p, 23);
    EXPECT_EQ(big.r, 50);
    EXPECT_EQ(big.pw, 945);
    EXPECT_FLOAT_EQ(menu_layout(640, 360, m).s, 1.0f);
    EXPECT_FLOAT_EQ(menu_layout(640, 4000, m).s, 4.0f);

    MenuLayout list = menu_layout(640, 480, m);
    EXPECT_EQ(list.t, 3);
    // Three sections give 3 * 22 + 2 * 10 = 86. The panel is centred, so it starts at (480 - 86) /
    // 2 = 197 and (640 - 420) / 2 = 110; the panel and accent tests below expect this same
    // rectangle.
    EXPECT_EQ(list.ph, 86);
    EXPECT_EQ(list.y, 197);
    EXPECT_EQ(list.pw, 420);
    EXPECT_EQ(list.x, 110);

    // A note on show takes up a row of its own, which raises the count from 3 to 4.
    m.note_frames = 5;
    EXPECT_EQ(menu_layout(640, 480, m).t, 4);
    EXPECT_EQ(menu_layout(300, 480, m).pw, 280); // the window's width less two gaps
}

TEST_F(Engines, BackdropAndPanelAlpha) {
    MenuModel m = three_sections();
    m.backdrop_dim = 0.5f;
    m.menu_alpha = 0.5f;
    // The casts give both list elements one type; from two different pointer types the compiler
    // could not deduce the list.
    for (MenuEngine* engine :
         {static_cast<MenuEngine*>(&raygui), static_cast<MenuEngine*>(&legacy)}) {
        api.clear_log();
        draw(*engine, m);
        const FakeCall first = api.calls_named("DrawRectangleRec").at(0);
        EXPECT_EQ(first.args[0], "Rectangle{0, 0, 640, 480}");
        // 0.5 * 255 is 127.5, and the alpha is cut to 127, not rounded up to 128.
        EXPECT_EQ(first.args[1], "Color{0, 0, 0, 127}");
    }
    // The control set's alpha on raygui, the panel's own alpha on the legacy engine.
    api.clear_log();
    draw(raygui, m);
    // Index 0 is the backdrop, so the raygui panel is the second plain rectangle. The legacy panel
    // is a rounded one and therefore the first call of its own kind.
    EXPECT_EQ(api.calls_named("DrawRectangleRec").at(1).args[0], "Rectangle{110, 197, 420, 86}");
    EXPECT_EQ(api.calls_named("DrawRectangleRec").at(1).args[1], "Color{18, 20, 30, 127}");
    api.clear_log();
    draw(legacy, m);
    EXPECT_EQ(api.calls_named("DrawRectangleRounded").at(0).args[0],
              "Rectangle{110, 197, 420, 86}");
    EXPECT_EQ(api.calls_named("DrawRectangleRounded").at(0).args[3], "Color{18, 20, 30, 127}");

    m.backdrop_dim = 0.0f;
    api.clear_log();
    draw(legacy, m);
    // A dim of 0 leaves the backdrop call out altogether; it does not draw a rectangle with alpha
    // 0. The legacy panel cannot disturb this count, since it is logged under the rounded call.
    EXPECT_EQ(api.count("DrawRectangleRec"), 0u);
}

TEST_F(Engines, AClosedMenuDrawsOnlyItsMessage) {
    MenuModel m = three_sections();
    m.open = 0;
    // Full dim on a closed menu: the check of the call names below shows that neither backdrop nor
    // panel appears, whatever backdrop_dim holds.
    m.backdrop_dim = 1.0f;
    menu_set_message(&m, "Saved", "slot 1");
    for (MenuEngine* engine :
         {static_cast<MenuEngine*>(&raygui), static_cast<MenuEngine*>(&legacy)}) {
        api.clear_log();
        draw(*engine, m);
        EXPECT_EQ(texts(), (std::vector<std::string>{"\"Saved\"", "\"slot 1\""}));
        for (const FakeCall& c : api.calls())
            EXPECT_TRUE(c.name == "DrawText" || c.name == "MeasureText") << c.text();
    }
    // The legacy engine centres the title at nint(16 s) and the detail 26 s lower.
    api.set_answer("MeasureText", 40);
    api.clear_log();
    draw(legacy, m, 1920, 1080);
    // At a scale of 2.25 the title starts at (1920 - 40) / 2 = 940 and 16 * 2.25 = 36. The detail
    // lies 26 * 2.25 = 58.5 lower, rounded to 59.
    EXPECT_EQ(text_call("Saved").number(1), 940);
    EXPECT_EQ(text_call("Saved").number(2), 36);
    EXPECT_EQ(text_call("Saved").number(3), 41);
    EXPECT_EQ(text_call("slot 1").number(2), 36 + 59);
    EXPECT_EQ(text_call("slot 1").number(3), 32);

    // The texts are still in the model; it is the frame count at 0 that hides the message.
    m.message_frames = 0;
    api.clear_log();
    draw(raygui, m);
    draw(legacy, m);
    EXPECT_TRUE(api.calls_named("DrawText").empty());
}

TEST_F(Engines, RayguiLeavesTheControlSetAsItFoundIt) {
    // Four kinds of enabled row, a disabled one, a note and a message take the engine through many
    // controls in a single draw, so a style change left behind by one of them shows up.
    MenuModel m = test::entered(MenuBuilder()
                                    .section("Video")
                                    .row(test::toggle_row(1))
                                    .row(test::disabled(test::int_row(0, 9, 1, 5)))
                                    .row(test::float_row(0, 1, 0.1f, 0.5f))
                                    .row(test::choice_row(3, 1))
                                    .row(test::action_row())
                                    .build());
    m.note_frames = 10;
    std::strcpy(m.note, "note");
    menu_set_message(&m, "t", "d");
    // This copy must be taken before the draw. Every property of every control is compared with it
    // afterwards, and a mismatch prints its control and property index.
    int before[gui::kGuiControls][gui::kGuiProperties];
    for (int c = 0; c < gui::kGuiControls; ++c)
        for (int p = 0; p < gui::kGuiProperties; ++p)
            before[c][p] = gui::GuiGetStyle(c, p);
    // The alpha is not part of the style table compared below, which is why a button is drawn at
    // the end: had 0.25 stayed in force, the button's colour would not end in 255.
    m.menu_alpha = 0.25f;
    draw(raygui, m);
    for (int c = 0; c < gui::kGuiControls; ++c)
        for (int p = 0; p < gui::kGuiProperties; ++p)
            EXPECT_EQ(gui::GuiGetStyle(c, p), before[c][p]) << c << " " << p;
    EXPECT_FALSE(gui::GuiIsLocked());
    EXPECT_EQ(gui::GuiGetState(), gui::STATE_NORMAL);
    // Alpha back at 1: a control drawn now is opaque.
    gui::GuiSetApi(&api);
    gui::GuiButton({0, 0, 5, 5}, nullptr);
    // The api belongs to this test's fixture, so it is taken out again before the fixture is
    // destroyed and the pointer would dangle.
    gui::GuiSetApi(nullptr);
    EXPECT_EQ(numbers_in(api.last("DrawRectangleRec").args[1]).back(), 255);
    // The log has not been cleared since the model was drawn, so the zero covers the engine's draw
    // and the button alike.
    EXPECT_EQ(api.count("IsMouseButtonPressed"), 0u);
}

TEST_F(Engines, RayguiDrawsADisabledRowGreyed) {
    MenuModel m = test::entered(MenuBuilder()
                                    .section("S")
                                    .row(test::int_row(0, 9, 1, 5))
                                    .row(test::disabled(test::int_row(0, 9, 1, 7)))
                                    .build());
    m.items[0].label = "on";
    m.items[1].label = "off";
    draw(raygui, m);
    // Argument 4 of DrawText is the colour. Label and value are separate calls, so each is checked
    // on its own, and in the disabled row both have to be grey.
    EXPECT_EQ(text_call("on").args[4], "Color{235, 235, 240, 255}");
    EXPECT_EQ(text_call("5").args[4], "Color{235, 235, 240, 255}");
    EXPECT_EQ(text_call("off").args[4], "Color{130, 130, 140, 255}");
    EXPECT_EQ(text_call("7").args[4], "Color{130, 130, 140, 255}");
}

TEST_F(Engines, HiddenRowsArePackedOnRayguiAndKeepASlotOnLegacy) {
    MenuModel m = test::entered(MenuBuilder()
                                    .section("S")
                                    .row(test::action_row())
                                    .row(test::hidden(test::action_row()))
                                    .row(test::action_row())
                                    .build());
    m.items[0].label = "first";
    m.items[1].label = "second";
    m.items[2].label = "third";
    const MenuLayout l = menu_layout(640, 480, m);
    EXPECT_EQ(l.ph, 4 * l.r + 2 * l.p); // the hidden row and the header counted
    draw(raygui, m);
    EXPECT_FALSE(drew_text("second"));
    // Raygui closes the gap, so "third" lies one row of 22 pixels below "first". Legacy leaves the
    // hidden row's space empty, which makes it 44.
    EXPECT_EQ(text_call("third").number(2) - text_call("first").number(2), l.r);
    api.clear_log();
    draw(legacy, m);
    EXPECT_FALSE(drew_text("second"));
    EXPECT_EQ(text_call("third").number(2) - text_call("first").number(2), 2 * l.r);
}

TEST_F(Engines, RowsWithoutARangeOrOptionsDrawNoControl) {
    // 5 to 5 is an empty range, 2 to 1 a reversed one, and the choice has no options.
    MenuModel m = test::entered(MenuBuilder()
                                    .section("S")
                                    .row(test::int_row(5, 5, 1, 3))
                                    .row(test::choice_row(0, 0))
                                    .row(test::float_row(2, 1, 1, 1.5f))
                                    .build());
    m.items[0].label = "int";
    m.items[1].label = "choice";
    m.items[2].label = "float";
    draw(raygui, m);
    EXPECT_TRUE(drew_text("int"));
    EXPECT_TRUE(drew_text("choice"));
    EXPECT_TRUE(drew_text("float"));
    // Counting the texts also catches value texts: raygui drops them for such rows, while legacy
    // still prints the Int's 3, although it lies outside 5 to 5.
    EXPECT_EQ(texts().size(), 4u) << "the labels and the title only"; // plus the title
    api.clear_log();
    draw(legacy, m);
    EXPECT_TRUE(drew_text("3"));    // the Int keeps its value text
    EXPECT_TRUE(drew_text("1.50")); // so does the Float
    EXPECT_FALSE(drew_text("one"));
}

TEST_F(Engines, RowsOfEveryKindOnBothEngines) {
    MenuModel m = test::entered(MenuBuilder()
                                    .section("S")
                                    .row(test::toggle_row(1))
                                    .row(test::float_row(0, 2, 0.1f, 0.25f))
                                    .row(test::choice_row(3, 2))
                                    .row(test::action_row())
                                    .build());
    m.items[3].label = "go";
    draw(raygui, m);
    // choice_row(3, 2) has three options with the third one chosen, counted from 0, so its text is
    // "three" and raygui adds the position 3/3. The legacy list below does not ask for that
    // position.
    for (const char* t : {"On", "0.25", "three", "3/3", "go"})
        EXPECT_TRUE(drew_text(t)) << t;
    api.clear_log();
    draw(legacy, m);
    for (const char* t : {"On", "0.25", "three", "go"})
        EXPECT_TRUE(drew_text(t)) << t;
    m.items[2].value = 3; // no such option
    api.clear_log();
    draw(legacy, m);
    EXPECT_FALSE(drew_text("three"));
}

TEST_F(Engines, ASectionOutOfRangeHasNoTitle) {
    MenuModel m = three_sections();
    // 9 is below the section_count of 12, so a check against that count alone would let it
    // through. The index also has to be held against the table's own size before a name is read.
    m.in_section = 1;
    m.current_section = 9;
    m.section_count = 12; // written by game code, beyond the table
    for (MenuEngine* engine :
         {static_cast<MenuEngine*>(&raygui), static_cast<MenuEngine*>(&legacy)}) {
        api.clear_log();
        draw(*engine, m);
        EXPECT_TRUE(api.calls_named("DrawText").empty());
    }
    m = three_sections();
    m.in_section = 1;
    m.current_section = 1;
    // Here the index is valid but the name is null, and no DrawText may come of it.
    m.sections[1] = nullptr;
    for (MenuEngine* engine :
         {static_cast<MenuEngine*>(&raygui), static_cast<MenuEngine*>(&legacy)}) {
        api.clear_log();
        draw(*engine, m);
        EXPECT_TRUE(api.calls_named("DrawText").empty());
    }
    // With a name in place the same model does draw its title, so the empty logs above are due to
    // the null name.
    m.sections[1] = "Audio";
    api.clear_log();
    draw(raygui, m);
    EXPECT_TRUE(drew_text("Audio"));
}

TEST_F(Engines, UnterminatedTextsStopAtTheirField) {
    MenuModel m = three_sections();
    // memset fills each field to its last byte and leaves no terminating zero. The expected
    // strings are exactly as long as the fields, so a lost last character fails as surely as text
    // read from beyond the end.
    std::memset(m.note, 'n', sizeof m.note);
    m.note_frames = 3;
    std::memset(m.message_title, 't', sizeof m.message_title);
    std::memset(m.message_detail, 'd', sizeof m.message_detail);
    m.message_frames = 3;
    for (MenuEngine* engine :
         {static_cast<MenuEngine*>(&raygui), static_cast<MenuEngine*>(&legacy)}) {
        api.clear_log();
        draw(*engine, m);
        EXPECT_TRUE(drew_text(std::string(sizeof m.note, 'n').c_str()));
        EXPECT_TRUE(drew_text(std::string(sizeof m.message_title, 't').c_str()));
        EXPECT_TRUE(drew_text(std::string(sizeof m.message_detail, 'd').c_str()));
    }
}

TEST_F(Engines, SectionListAccentAndLegacyPointer) {
    MenuModel m = three_sections();
    m.current_section = 2;
    draw(raygui, m);
    // The accent beside the third button: x + p / 4, first row top + 2 r.
    const FakeCall accent = api.last("DrawRectangleRounded");
    // In numbers: 110 + 10 / 4 = 112.5 across, and 197 + 10 = 207 plus two rows of 22 down,
    // because current_section 2 is the third row.
    EXPECT_EQ(numbers_in(accent.args[0]), (std::vector<float>{112.5f, 207 + 44, 3.96f, 22}));
    EXPECT_EQ(accent.args[3], "Color{60, 90, 160, 255}");

    api.clear_log();
    MenuPointer pointer{50, 60, 1, 1, 0, 1};
    RaylibOverlay overlay(api, 640, 480, 240, 160, HostViewRect{}, 1.0f, HostInsets{}, 0);
    // Called directly because the fixture's draw passes no pointer. The dot is the last rounded
    // rectangle in the log, so it lies over the panel, and its 10x10 box is centred on 50, 60.
    legacy.draw(overlay, m, &pointer);
    const FakeCall dot = api.last("DrawRectangleRounded");
    EXPECT_EQ(numbers_in(dot.args[0]), (std::vector<float>{45, 55, 10, 10}));
    EXPECT_EQ(dot.args[3], "Color{255, 255, 255, 120}");
}

} // namespace
} // namespace halvane
